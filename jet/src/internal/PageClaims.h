#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PageBitmap.h"

namespace jet {

// Which table's map lists each page, across the tables of one check: a page
// listed twice is found when the second map lists it, and named with both.
// Two bytes a page (a table's number in the order claimed), not a byte of
// the page itself.
class PageClaims {
 public:
  explicit PageClaims(std::uint32_t pages) : owner_(pages, 0) {}

  // Numbers the table for the claims that follow; returns its number.
  std::uint16_t AddTable(std::string name);
  // Records that table `table` lists `page`; returns the name of the table
  // that listed it first, or nothing when none did.
  const std::string* Claim(std::uint16_t table, std::uint32_t page);
  bool claimed(std::uint32_t page) const { return page < owner_.size() && owner_[page] != 0; }

 private:
  std::vector<std::uint16_t> owner_;  // 0: none; n: names_[n - 1]
  std::vector<std::string> names_;
};

}  // namespace jet
