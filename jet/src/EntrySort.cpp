#include "EntrySort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

namespace jet {

namespace {

std::uint64_t BigEndian8(const std::uint8_t* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

// The order of the bytes, eight at a time: the sort compares most entries
// within their first few bytes, where a call to memcmp costs more than the
// comparison.
bool Less(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t x = BigEndian8(a.data() + i);
    const std::uint64_t y = BigEndian8(b.data() + i);
    if (x != y) return x < y;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

}  // namespace

// The entries of one pass: bytes in one arena, each entry its place there.
class EntrySort::Pass {
 public:
  explicit Pass(std::size_t budget) : budget_(budget) {}

  // Takes the entry unless it lies outside (lower, upper); the upper bound
  // comes down as the budget forces entries out.
  void Offer(std::span<const std::uint8_t> entry, const std::vector<std::uint8_t>* lower) {
    if (lower != nullptr && !Less(*lower, entry)) return;
    if (upper_ && !Less(entry, *upper_)) return;
    items_.push_back({static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(entry.size())});
    arena_.insert(arena_.end(), entry.begin(), entry.end());
    if (arena_.size() + items_.size() * sizeof(Item) >= budget_) KeepLowerHalf();
  }

  bool cut() const { return upper_.has_value(); }

  // Hands the entries on in order; returns the last, or nothing when none.
  std::optional<std::vector<std::uint8_t>> Drain(const EntryVisit& sink) {
    std::sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) { return Less(view(a), view(b)); });
    Replay(sink);
    if (items_.empty()) return std::nullopt;
    const auto last = view(items_.back());
    return std::vector<std::uint8_t>(last.begin(), last.end());
  }

  // Once drained: the same entries, in the same order.
  void Replay(const EntryVisit& sink) const {
    for (const Item& item : items_) sink(view(item));
  }

 private:
  // Eight bytes an entry beside its own: the arena stays below the budget,
  // which SortEntries keeps below 4 GiB.
  struct Item {
    std::uint32_t offset;
    std::uint32_t size;
  };
  std::span<const std::uint8_t> view(const Item& item) const { return {arena_.data() + item.offset, item.size}; }

  // The smallest entry dropped becomes the bound: it and all above wait for
  // a later pass. One entry is always kept, so that each pass gets on.
  void KeepLowerHalf() {
    const std::size_t keep = std::max<std::size_t>(1, items_.size() / 2);
    if (keep == items_.size()) return;
    const auto middle = items_.begin() + static_cast<std::ptrdiff_t>(keep);
    std::nth_element(items_.begin(), middle, items_.end(),
                     [this](const Item& a, const Item& b) { return Less(view(a), view(b)); });
    const auto bound = view(*middle);
    upper_.emplace(bound.begin(), bound.end());
    // Moved down in place, in the order they lie, so that the arena never
    // needs a second copy.
    items_.resize(keep);
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.offset < b.offset; });
    std::size_t end = 0;
    for (Item& item : items_) {
      std::memmove(arena_.data() + end, arena_.data() + item.offset, item.size);
      item.offset = static_cast<std::uint32_t>(end);
      end += item.size;
    }
    arena_.resize(end);
  }

  std::size_t budget_;
  std::vector<std::uint8_t> arena_;
  std::vector<Item> items_;
  std::optional<std::vector<std::uint8_t>> upper_;
};

// The arena stays below 4 GiB, as its offsets need.
EntrySort::EntrySort(std::size_t budget) : budget_(std::min<std::size_t>(budget, std::size_t{1} << 30)) {}

EntrySort::~EntrySort() = default;

std::size_t EntrySort::Run(const EntrySource& source, const EntryVisit& sink) {
  kept_.reset();
  std::optional<std::vector<std::uint8_t>> last;
  for (std::size_t passes = 1;; ++passes) {
    auto pass = std::make_unique<Pass>(budget_);
    source([&](std::span<const std::uint8_t> entry) { pass->Offer(entry, last ? &*last : nullptr); });
    if (auto drained = pass->Drain(sink)) last = std::move(drained);
    if (!pass->cut()) {
      if (passes == 1) kept_ = std::move(pass);
      return passes;
    }
  }
}

void EntrySort::Again(const EntrySource& source, const EntryVisit& sink) {
  if (kept_) {
    kept_->Replay(sink);
  } else {
    Run(source, sink);
  }
}

std::size_t SortEntries(const EntrySource& source, const EntryVisit& sink, std::size_t budget) {
  return EntrySort(budget).Run(source, sink);
}

}  // namespace jet
