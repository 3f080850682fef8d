#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PageBitmap.h"

namespace jet {

// Which table's map lists each page, across the tables of one check: a page
// listed twice is found when the second map lists it, and named with both.
// Two bytes a page (a table's number in the order claimed), not a byte of
// the page itself.
class PageClaims {
 public:
  explicit PageClaims(std::uint32_t pages) : owner_(pages, 0), accounted_(pages) {}

  // The name of the table whose definition starts on `definition_page`, for
  // texts naming a page's owner.
  void NameTable(std::uint32_t definition_page, std::string name);
  const std::string* NameOfTable(std::uint32_t definition_page) const;

  // Called as each page is claimed, to tell how far a check has come.
  void OnPage(std::function<void()> tick) { tick_ = std::move(tick); }

  // Numbers the table for the claims that follow; returns its number.
  std::uint16_t AddTable(std::string name);
  // Records that table `table` lists `page`; returns the name of the table
  // that listed it first, or nothing when none did.
  const std::string* Claim(std::uint16_t table, std::uint32_t page);
  // Pages claimed so far, each claim once: how far a check has come.
  std::uint64_t claims() const { return claims_; }
  bool claimed(std::uint32_t page) const { return page < owner_.size() && owner_[page] != 0; }
  // Which table claimed `page`, if one did.
  const std::string* ClaimedBy(std::uint32_t page) const;

  // Pages used by a table that no map lists: its definition, the pages
  // holding its maps and their bitmaps.
  void Account(std::uint32_t page) { accounted_.set(page); }
  bool accounted(std::uint32_t page) const { return accounted_.test(page) || claimed(page); }

 private:
  std::vector<std::uint16_t> owner_;  // 0: none; n: names_[n - 1]
  std::vector<std::string> names_;
  PageBitmap accounted_;
  std::function<void()> tick_;
  std::uint64_t claims_ = 0;
  std::vector<std::pair<std::uint32_t, std::string>> by_definition_;  // sorted by page
};

}  // namespace jet
