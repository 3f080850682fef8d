#pragma once

// Pages a change may lay new contents in without growing the file: pages the
// file's map of free pages marks free that no table uses, and pages a change
// takes back (an index's old pages). Handed out lowest first.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "Catalog.h"
#include "Pager.h"

namespace jet {

class PagePool {
 public:
  PagePool() = default;
  explicit PagePool(const std::vector<std::uint32_t>& pages) : pages_(pages.begin(), pages.end()) {}

  std::size_t size() const { return pages_.size(); }
  bool Contains(std::uint32_t page) const { return pages_.contains(page); }
  // The lowest page, taken out; nothing when none is left.
  std::optional<std::uint32_t> Take();
  void Add(std::uint32_t page) { pages_.insert(page); }

 private:
  std::set<std::uint32_t> pages_;
};

// The pages inside the file (below its page count) that the map of free
// pages on page 1 marks free and that no table's maps list, nor hold its
// definition, its maps' rows or their bitmap pages, in ascending order.
// Throws jet::Error (kDamaged) when a map cannot be read.
std::vector<std::uint32_t> FreePagesOf(const Pager& pager, const Catalog& catalog);

}  // namespace jet
