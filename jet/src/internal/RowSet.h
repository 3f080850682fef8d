#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>
#include <vector>

namespace jet {

// Rows of a table (its live rows, or where moved rows' data lies), each
// named by where its row offset table slot is (page and row, packed as in an
// index entry: RowPointer), in ascending order. Held as a bit for each row
// slot of the pages that hold rows, so that the memory it takes is bounded by
// the file's pages, not by its rows: a check of a file of tens of millions of
// rows must still fit in a few MiB.
class RowSet {
 public:
  // `page_count` sizes it up front; rows past it make it grow.
  explicit RowSet(std::uint32_t page_count = 0);

  // Adds the row; returns whether it was there already (it counts once).
  bool Add(std::uint32_t raw_pointer);
  // Call once all rows are added, before rows are looked up by position:
  // pages are visited in ascending order, but this keeps the order a promise
  // whatever the map holds.
  void Finish();
  std::size_t size() const { return size_; }
  // The position of `raw_pointer` among the rows in ascending order, or npos.
  std::size_t Find(std::uint32_t raw_pointer) const;
  // The row at `position` (less than size()).
  std::uint32_t At(std::size_t position) const;
  // Calls `visit(position, raw_pointer)` for each row in ascending order,
  // from the row at `first` on, until `visit` returns false (when it
  // returns bool) or the rows end.
  template <typename Visit>
  void ForEach(Visit&& visit, std::size_t first = 0) const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;
  struct PageRows {
    std::uint32_t page = 0;
    std::uint32_t before = 0;  // rows on the pages before this one, once finished
    std::uint64_t bits[4] = {0, 0, 0, 0};
  };
  std::size_t EntryOf(std::size_t position) const;

  std::vector<std::uint32_t> entry_of_page_;  // index into pages_, or kNone
  // Grown a block at a time: a vector's doubling would hold twice the pages
  // of a large table for a moment.
  std::deque<PageRows> pages_;
  std::size_t size_ = 0;
};

template <typename Visit>
void RowSet::ForEach(Visit&& visit, std::size_t first) const {
  if (first >= size_) return;
  std::size_t position = first;
  for (std::size_t e = EntryOf(first); e < pages_.size(); ++e) {
    const PageRows& rows = pages_[e];
    std::size_t skip = position - rows.before;  // rows of this page before `first`
    for (std::uint32_t word = 0; word < 4; ++word) {
      std::uint64_t bits = rows.bits[word];
      while (bits != 0) {
        const auto bit = static_cast<std::uint32_t>(std::countr_zero(bits));
        bits &= bits - 1;
        if (skip > 0) {
          --skip;
          continue;
        }
        const std::uint32_t pointer = rows.page << 8 | (word * 64u + bit);
        if constexpr (std::is_same_v<decltype(visit(position, pointer)), bool>) {
          if (!visit(position, pointer)) return;
        } else {
          visit(position, pointer);
        }
        ++position;
      }
    }
  }
}

}  // namespace jet
