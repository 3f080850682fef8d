#include "RowSet.h"

#include <algorithm>

namespace jet {

RowSet::RowSet(std::uint32_t page_count) : entry_of_page_(page_count, kNone) {}

bool RowSet::Add(std::uint32_t raw_pointer) {
  const std::uint32_t page = raw_pointer >> 8;
  const std::uint32_t row = raw_pointer & 0xffu;
  if (page >= entry_of_page_.size()) entry_of_page_.resize(std::size_t{page} + 1, kNone);
  std::uint32_t& entry = entry_of_page_[page];
  if (entry == kNone) {
    entry = static_cast<std::uint32_t>(pages_.size());
    pages_.push_back(PageRows{page});
  }
  std::uint64_t& word = pages_[entry].bits[row / 64u];
  const std::uint64_t bit = std::uint64_t{1} << (row % 64u);
  if ((word & bit) != 0) return true;
  word |= bit;
  ++size_;
  return false;
}

void RowSet::Finish() {
  const auto by_page = [](const PageRows& a, const PageRows& b) { return a.page < b.page; };
  if (!std::is_sorted(pages_.begin(), pages_.end(), by_page)) {
    std::sort(pages_.begin(), pages_.end(), by_page);
    for (std::size_t e = 0; e < pages_.size(); ++e) entry_of_page_[pages_[e].page] = static_cast<std::uint32_t>(e);
  }
  std::uint32_t before = 0;
  for (PageRows& rows : pages_) {
    rows.before = before;
    for (std::uint64_t word : rows.bits) before += static_cast<std::uint32_t>(std::popcount(word));
  }
}

std::size_t RowSet::Find(std::uint32_t raw_pointer) const {
  const std::uint32_t page = raw_pointer >> 8;
  if (page >= entry_of_page_.size() || entry_of_page_[page] == kNone) return npos;
  const PageRows& rows = pages_[entry_of_page_[page]];
  const std::uint32_t row = raw_pointer & 0xffu;
  const std::uint64_t bit = std::uint64_t{1} << (row % 64u);
  if ((rows.bits[row / 64u] & bit) == 0) return npos;
  std::size_t position = rows.before;
  for (std::uint32_t word = 0; word < row / 64u; ++word) position += static_cast<std::size_t>(std::popcount(rows.bits[word]));
  return position + static_cast<std::size_t>(std::popcount(rows.bits[row / 64u] & (bit - 1)));
}

std::size_t RowSet::EntryOf(std::size_t position) const {
  // The last page whose rows start at or before `position`.
  auto it = std::upper_bound(pages_.begin(), pages_.end(), position,
                             [](std::size_t p, const PageRows& rows) { return p < rows.before; });
  return static_cast<std::size_t>(it - pages_.begin()) - 1;
}

std::uint32_t RowSet::At(std::size_t position) const {
  std::uint32_t found = 0;
  ForEach(
      [&found](std::size_t, std::uint32_t pointer) {
        found = pointer;
        return false;
      },
      position);
  return found;
}

}  // namespace jet
