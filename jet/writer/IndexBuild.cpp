/*
 * Sorts index entries outside memory and turns them into a tree. EntrySorter keeps entries in one
 * byte arena plus a table of (offset, size) items, and sorts and spills them to a scratch-file run
 * whenever that memory reaches the budget. Drain either sorts in memory when nothing was spilled,
 * or spills what remains and merges every run through a heap of RunReaders. WriteIndexTree sends
 * the sorted stream to IndexTreeWriter, whose pages come from the store, and checks uniqueness
 * against the previous key. Drain empties the sorter.
 */
#include "IndexBuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>

#include "jet/Error.h"
#include "writer/Jet4Layout.h"

namespace jet::writer {

namespace ix = layout::index;

// ------------------------------------------------------------ sorting

namespace {

// Byte-wise order in which a proper prefix comes first: "ab" sorts before "abc", and "abc" before
// "abd".
bool Less(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn) {
  const int c = std::memcmp(a, b, std::min(an, bn));
  return c < 0 || (c == 0 && an < bn);
}

// Reads back one sorted run: entries stored as a 2-byte length and the bytes.
class RunReader {
 public:
  explicit RunReader(ScratchFile& file) : file_(file) { file_.StartReading(); }

  // Returns false only when the run ends cleanly between records; a length with no bytes behind it
  // throws kIo.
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
      // Refills the 64 KiB buffer when it runs dry, so a record that straddles two reads is copied
      // in pieces.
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
  // The budget counts the arena bytes and the item table together; with 8-byte items, a 1 MiB
  // budget is reached after 65536 entries of 8 bytes each.
  if (arena_.size() + items_.size() * sizeof(Item) >= budget_) Spill();
}

void EntrySorter::SortMemory() {
  const std::uint8_t* base = arena_.data();
  // The sort is not stable, but entries that compare equal are identical bytes, so their order
  // does not matter.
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
    // The buffer is flushed just short of 64 KiB to keep it bounded; records can span two appends
    // because RunReader reads the run as a plain byte stream.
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
  // Spilling what remains puts every entry in a run, so the merge is the only path; shrink_to_fit
  // then frees the arena before each reader takes its own 64 KiB buffer.
  if (!items_.empty()) Spill();
  arena_.shrink_to_fit();
  items_.shrink_to_fit();
  std::vector<std::unique_ptr<RunReader>> readers;
  for (auto& run : runs_) readers.push_back(std::make_unique<RunReader>(*run));
  // std::priority_queue puts its largest element on top, so the comparator is reversed to keep the
  // reader with the smallest current entry on top; ties between runs come out in either order.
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
  // The readers refer to the scratch files, so they are destroyed before runs_.
  readers.clear();
  runs_.clear();
}

// ------------------------------------------------------------ tree pages

namespace {

// The tree's pages come next in the file.
class StoreOutput : public TreePageOutput {
 public:
  explicit StoreOutput(PageStore& store) : store_(store) {}
  std::uint32_t Allocate() override { return store_.Allocate(); }
  void Write(std::uint32_t page, std::span<const std::uint8_t> image) override { store_.Write(page, image.data()); }

 private:
  PageStore& store_;
};

}  // namespace

IndexTree WriteIndexTree(PageStore& store, std::uint32_t tdef_page, EntrySorter& entries, bool unique) {
  StoreOutput output(store);
  IndexTreeWriter tree(kFormat, output, tdef_page);
  ByteVector previous;
  entries.Drain([&](const ByteVector& entry) {
    // The key is the entry without its trailing 4-byte row pointer (3-byte page, 1-byte row).
    const std::size_t key_size = entry.size() - ix::kRowPointerSize;
    // Rows whose key columns are all null may repeat (every part is a
    // lone null flag then).
    const bool all_null = std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(key_size),
                                     [](std::uint8_t b) { return b == ix::kKeyNullAscending; });
    // Only the last non-null key is kept, so the check relies on equal keys arriving next to each
    // other; all-null keys neither fail it nor replace the previous key.
    if (unique && !all_null) {
      // previous.empty() covers the first key; the size test stops a shorter key from matching
      // only the start of a longer one.
      if (!previous.empty() && previous.size() == key_size &&
          std::equal(previous.begin(), previous.end(), entry.begin())) {
        throw InvalidArgument(sys::Tr("duplicate value in a unique index"));
      }
      previous.assign(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(key_size));
    }
    tree.Add(entry);
  });
  const BuiltTree built = tree.Finish();
  return {built.root, built.pages};
}

}  // namespace jet::writer
