#include "IndexBuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <queue>

#include "jet/Error.h"
#include "writer/Jet4Layout.h"

namespace jet::writer {

namespace ix = layout::index;

// ------------------------------------------------------------ sorting

namespace {

bool Less(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn) {
  const int c = std::memcmp(a, b, std::min(an, bn));
  return c < 0 || (c == 0 && an < bn);
}

// Reads back one sorted run: entries stored as a 2-byte length and the bytes.
class RunReader {
 public:
  explicit RunReader(ScratchFile& file) : file_(file) { file_.StartReading(); }

  bool Next() {
    std::array<std::uint8_t, 2> size{};
    if (!ReadExactly(size.data(), size.size(), true)) return false;
    current_.resize(GetU16(size.data()));
    ReadExactly(current_.data(), current_.size(), false);
    return true;
  }
  const ByteVector& current() const { return current_; }

 private:
  bool ReadExactly(std::uint8_t* out, std::size_t n, bool end_allowed) {
    std::size_t got = 0;
    while (got < n) {
      if (pos_ == end_) {
        end_ = file_.Read(buffer_);
        pos_ = 0;
        if (end_ == 0) {
          if (got == 0 && end_allowed) return false;
          throw Error(Error::Code::kIo, sys::Tr("sort run ends early"));
        }
      }
      const std::size_t take = std::min(n - got, end_ - pos_);
      std::memcpy(out + got, buffer_.data() + pos_, take);
      pos_ += take;
      got += take;
    }
    return true;
  }

  ScratchFile& file_;
  std::array<std::uint8_t, 1 << 16> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  ByteVector current_;
};

}  // namespace

EntrySorter::EntrySorter(sys::Env& env, std::string scratch_near, std::size_t memory_budget)
    : env_(env), scratch_near_(std::move(scratch_near)), budget_(memory_budget) {}

EntrySorter::~EntrySorter() = default;

void EntrySorter::Add(const ByteVector& entry) {
  if (entry.size() > kMaxEntrySize) throw InvalidArgument(sys::Tr("index entry too long"));
  items_.push_back({static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(entry.size())});
  arena_.insert(arena_.end(), entry.begin(), entry.end());
  ++count_;
  if (arena_.size() + items_.size() * sizeof(Item) >= budget_) Spill();
}

void EntrySorter::SortMemory() {
  const std::uint8_t* base = arena_.data();
  std::sort(items_.begin(), items_.end(), [base](const Item& a, const Item& b) {
    return Less(base + a.offset, a.size, base + b.offset, b.size);
  });
}

void EntrySorter::Spill() {
  SortMemory();
  auto run = std::make_unique<ScratchFile>(env_, scratch_near_);
  ByteVector chunk;
  chunk.reserve(1 << 16);
  for (const Item& item : items_) {
    AppendU16(chunk, item.size);
    const std::uint8_t* at = arena_.data() + item.offset;
    chunk.insert(chunk.end(), at, at + item.size);
    if (chunk.size() >= (1 << 16) - 4) {
      run->Append(chunk);
      chunk.clear();
    }
  }
  run->Append(chunk);
  runs_.push_back(std::move(run));
  items_.clear();
  arena_.clear();
}

void EntrySorter::Drain(const std::function<void(const ByteVector&)>& sink) {
  if (runs_.empty()) {
    SortMemory();
    ByteVector entry;
    for (const Item& item : items_) {
      const std::uint8_t* at = arena_.data() + item.offset;
      entry.assign(at, at + item.size);
      sink(entry);
    }
    items_.clear();
    arena_.clear();
    return;
  }
  if (!items_.empty()) Spill();
  arena_.shrink_to_fit();
  items_.shrink_to_fit();
  std::vector<std::unique_ptr<RunReader>> readers;
  for (auto& run : runs_) readers.push_back(std::make_unique<RunReader>(*run));
  auto later = [&readers](std::size_t a, std::size_t b) {
    const ByteVector& x = readers[a]->current();
    const ByteVector& y = readers[b]->current();
    return Less(y.data(), y.size(), x.data(), x.size());
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (readers[i]->Next()) heap.push(i);
  }
  while (!heap.empty()) {
    const std::size_t i = heap.top();
    heap.pop();
    sink(readers[i]->current());
    if (readers[i]->Next()) heap.push(i);
  }
  readers.clear();
  runs_.clear();
}

// ------------------------------------------------------------ tree pages

namespace {

std::size_t CommonPrefix(const ByteVector& a, const ByteVector& b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

struct BuiltPage {
  std::uint32_t page;
  ByteVector last;  // the greatest entry below this page, without child pointer
};

// Writes the pages of one level, left to right, each linked to its
// neighbours. The entries of a page share a common prefix, stored once.
// A finished page waits in memory until the next one has a number, so that
// it can point to it.
class LevelWriter {
 public:
  LevelWriter(PageStore& store, std::uint32_t tdef_page, bool leaf)
      : store_(store), tdef_page_(tdef_page), leaf_(leaf) {}

  // Leaf level: one entry per row, in order.
  void AddLeafEntry(const ByteVector& entry) {
    if (!fits(entry)) ClosePage(0, entries_.back());
    place(entry);
  }

  // Node level: one child page, in order. The last child of a node page is
  // not among its entries; the page header names it as the tail.
  void AddChild(const BuiltPage& child) {
    if (pending_) {
      ByteVector entry = NodeEntry(*pending_);
      if (fits(entry)) {
        place(entry);
      } else {
        ClosePage(pending_->page, pending_->last);
      }
    }
    pending_ = child;
  }

  std::vector<BuiltPage> Finish() {
    if (pending_) {
      if (entries_.empty()) {
        place(NodeEntry(*pending_));
        ClosePage(0, pending_->last);
      } else {
        ClosePage(pending_->page, pending_->last);
      }
      pending_.reset();
    } else if (!entries_.empty() || built_.empty()) {
      ClosePage(0, entries_.empty() ? ByteVector{} : entries_.back());
    }
    WriteHeld(0);
    return std::move(built_);
  }

 private:
  static ByteVector NodeEntry(const BuiltPage& child) {
    ByteVector entry = child.last;
    AppendBE(entry, child.page, 4);
    return entry;
  }

  bool fits(const ByteVector& entry) const {
    if (entries_.empty()) return entry.size() <= ix::kEntrySpace;
    const std::size_t prefix = std::min(prefix_, CommonPrefix(entries_.front(), entry));
    return total_size_ + entry.size() - entries_.size() * prefix <= ix::kEntrySpace;
  }

  void place(const ByteVector& entry) {
    prefix_ = entries_.empty() ? entry.size() : std::min(prefix_, CommonPrefix(entries_.front(), entry));
    total_size_ += entry.size();
    entries_.push_back(entry);
  }

  void ClosePage(std::uint32_t tail_page, const ByteVector& last) {
    const std::uint32_t page = store_.Allocate();
    WriteHeld(page);
    render(tail_page);
    held_ = true;
    held_page_ = page;
    built_.push_back({page, last});
    entries_.clear();
    total_size_ = 0;
    prefix_ = 0;
  }

  // Lays the current entries out in the held page buffer.
  void render(std::uint32_t tail_page) {
    buffer_.fill(0);
    buffer_[0] = leaf_ ? page_type::kIndexLeaf : page_type::kIndexNode;
    buffer_[1] = 0x01;
    PutU32(buffer_.data() + kFormat.index_owner, tdef_page_);
    PutU32(buffer_.data() + kFormat.index_prev_page, built_.empty() ? 0 : built_.back().page);
    PutU32(buffer_.data() + kFormat.index_tail_page, tail_page);
    const std::size_t prefix = entries_.size() > 1 ? prefix_ : 0;
    PutU16(buffer_.data() + kFormat.index_prefix_length, static_cast<std::uint32_t>(prefix));
    std::size_t at = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const ByteVector& e = entries_[i];
      const std::size_t skip = i == 0 ? 0 : prefix;
      std::memcpy(buffer_.data() + kFormat.index_first_entry + at, e.data() + skip, e.size() - skip);
      at += e.size() - skip;
      buffer_[kFormat.index_entry_mask + at / 8] |= static_cast<std::uint8_t>(1u << (at % 8));
    }
    PutU16(buffer_.data() + kFormat.index_free_space, static_cast<std::uint32_t>(ix::kEntrySpace - at));
  }

  void WriteHeld(std::uint32_t next_page) {
    if (!held_) return;
    PutU32(buffer_.data() + kFormat.index_next_page, next_page);
    store_.Write(held_page_, buffer_.data());
    held_ = false;
  }

  PageStore& store_;
  std::uint32_t tdef_page_;
  bool leaf_;
  std::vector<ByteVector> entries_;
  std::size_t prefix_ = 0;
  std::size_t total_size_ = 0;
  std::optional<BuiltPage> pending_;
  std::array<std::uint8_t, layout::kPageSize> buffer_{};
  bool held_ = false;
  std::uint32_t held_page_ = 0;
  std::vector<BuiltPage> built_;
};

}  // namespace

IndexTree WriteIndexTree(PageStore& store, std::uint32_t tdef_page, EntrySorter& entries, bool unique) {
  IndexTree tree;
  LevelWriter leaves(store, tdef_page, true);
  ByteVector previous;
  entries.Drain([&](const ByteVector& entry) {
    const std::size_t key_size = entry.size() - ix::kRowPointerSize;
    // Rows whose key columns are all null may repeat (every part is a
    // lone null flag then).
    const bool all_null = std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(key_size),
                                     [](std::uint8_t b) { return b == ix::kKeyNullAscending; });
    if (unique && !all_null) {
      if (!previous.empty() && previous.size() == key_size &&
          std::equal(previous.begin(), previous.end(), entry.begin())) {
        throw InvalidArgument(sys::Tr("duplicate value in a unique index"));
      }
      previous.assign(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(key_size));
    }
    leaves.AddLeafEntry(entry);
  });
  std::vector<BuiltPage> level = leaves.Finish();
  for (const auto& p : level) tree.pages.push_back(p.page);
  while (level.size() > 1) {
    LevelWriter nodes(store, tdef_page, false);
    for (const auto& child : level) nodes.AddChild(child);
    level = nodes.Finish();
    for (const auto& p : level) tree.pages.push_back(p.page);
  }
  tree.root = level.front().page;
  return tree;
}

}  // namespace jet::writer
