#pragma once

// Byte edits of pages that several fixes of one change touch (a table's
// definition, the data page holding a usage map's row, the map of free pages
// on page 1): each page is read once, edited in memory, and given to the
// sink once at the end, whole, so that every page of a change is written once.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "Pager.h"
#include "Transaction.h"

namespace jet {

class PageEdits {
 public:
  explicit PageEdits(const Pager& pager) : pager_(pager) {}

  // The page as edited so far.
  std::span<const std::uint8_t> Current(std::uint32_t page);
  void Write(std::uint32_t page, std::uint32_t offset, std::span<const std::uint8_t> bytes);
  void SetBit(std::uint32_t page, std::uint32_t offset, std::uint8_t mask);
  void ClearBit(std::uint32_t page, std::uint32_t offset, std::uint8_t mask);
  bool Holds(std::uint32_t page) const { return pages_.contains(page); }

  // Writes each page whose bytes changed to `sink`, whole, in ascending order.
  void Flush(PageSink& sink);

 private:
  struct Edited {
    Page original;
    std::vector<std::uint8_t> bytes;
  };
  Edited& Load(std::uint32_t page);

  const Pager& pager_;
  std::map<std::uint32_t, Edited> pages_;
};

}  // namespace jet
