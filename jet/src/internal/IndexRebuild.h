#pragma once

// The rebuild of one physical index of a table from its live rows, below the
// engine's change protocol: every tree page goes to a PageSink once, whole;
// the pages several fixes share (the definition, the index's usage map row,
// the map of free pages) are edited through PageEdits, which the caller
// flushes once at the end. Each key is built by the same code the index check
// compares with (KeyCoding.h), so that check and rebuild cannot disagree.
// Jet 4 only.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "EntrySort.h"
#include "PageEdits.h"
#include "PagePool.h"
#include "Pager.h"
#include "RowSet.h"
#include "TableDef.h"
#include "Transaction.h"
#include "system/Text.h"

namespace jet {

struct RebuiltIndex {
  std::uint32_t root = 0;
  std::uint64_t entries = 0;
  std::vector<std::uint32_t> pages;  // the new tree's, ascending
  std::uint32_t pages_taken = 0;     // that were free in the file
  std::uint32_t pages_freed = 0;     // of its own that it no longer needs
};

// The pages index `real_index` of `table` has now, ascending: those its usage
// map lists and those reachable from its root that are index pages (leaf or
// node) of the table. Throws jet::Error (kDamaged) when its map cannot be read.
std::vector<std::uint32_t> IndexPagesOf(const Pager& pager, const TableDef& table, std::size_t real_index);

class IndexRebuild {
 public:
  // `rows`: the table's live rows, as the table's walk found them. The
  // arguments must outlive the object.
  IndexRebuild(const Pager& pager, const TableDef& table, std::size_t real_index, const RowSet& rows,
               std::size_t sort_budget = kDefaultSortBudget);

  // Builds the index anew in the lowest pages of `pool` together with its own
  // pages (IndexPagesOf), which it adds there first: writes the tree's pages
  // to `sink`; in `edits`, its root and entry count in the definition, its
  // usage map listing exactly the new pages, the pages it took marked used in
  // the map of free pages and those of its own it no longer needs marked
  // free (they stay in `pool` for the next rebuild).
  // Returns why it will not, with nothing written and `pool` and `edits` as
  // they were: a key it cannot build, a row it cannot read, repeated keys in
  // a unique index, a page of its own that another index's tree reaches, too
  // few pages, a usage map the new pages do not fit, or a first pass whose
  // tree does not hold what the rows and the old tree say it must. Once
  // pages have gone to `sink`, a failure is thrown instead (jet::Error), so
  // that the caller's change is never committed.
  std::variant<RebuiltIndex, sys::Text> Run(PagePool& pool, PageEdits& edits, PageSink& sink);

  // The index's name for people: its first logical index's.
  std::string name() const;

 private:
  std::variant<RebuiltIndex, sys::Text> Rebuild(PagePool& pool, PageEdits& edits, PageSink& sink);
  std::optional<sys::Text> SharedPage(const std::vector<std::uint32_t>& own) const;

  const Pager& pager_;
  const TableDef& table_;
  std::size_t real_;
  const RowSet& rows_;
  std::size_t sort_budget_;
};

}  // namespace jet
