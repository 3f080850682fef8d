#pragma once

// The check of one table, shared by the whole-file check (jet/Check.h) and by
// whoever must know a table is sound before trusting it (an undo, after
// writing back what a clear deleted).

#include <cstdint>
#include <string>
#include <vector>

#include "jet/Check.h"
#include "Pager.h"
#include "TableDef.h"

namespace jet {

class PageClaims;

// The live rows of a table, each named by where its row offset table slot
// is (page and row, packed as in an index entry: RowPointer), in ascending
// order. A moved row is named by its first slot, as the indexes name it.
// Four bytes a row: no value of the table is kept.
class LiveRows {
 public:
  void Add(std::uint32_t raw_pointer) { pointers_.push_back(raw_pointer); }
  // Call once all rows are added: pages are visited in ascending order, but
  // this keeps the order a promise whatever the map holds.
  void Finish();
  const std::vector<std::uint32_t>& pointers() const { return pointers_; }
  std::size_t size() const { return pointers_.size(); }
  // The position of `raw_pointer` in pointers(), or npos.
  std::size_t Find(std::uint32_t raw_pointer) const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  std::vector<std::uint32_t> pointers_;
};

// What the checks of one table's parts are given.
struct TableCheckContext {
  const Pager& pager;
  const std::string& name;  // as the catalog spells it
  const TableDef& def;
  const LiveRows& rows;
};

// The bytes of the live row whose slot `raw_pointer` names, following a
// moved row to where its data lies. Throws jet::Error (kDamaged) when the
// slot is deleted or the chain cannot be followed.
std::vector<std::uint8_t> ReadRowData(const Pager& pager, std::uint32_t raw_pointer);

struct TableCheckResult {
  CheckReport report;
  std::int64_t live_rows = 0;  // each row once, moved or not
};

// Checks the table `table_name` names (any letter case) in the database the
// pager reads: its definition, maps, data pages, rows, row count,
// autonumbers, long values and indexes. Pages other tables may claim too are
// not looked at (that needs the whole file). Throws jet::Error only when the
// catalog cannot be read or does not list the table.
TableCheckResult CheckTable(const Pager& pager, const std::string& table_name);

// The per-table walk behind both checks: the table whose definition starts at
// `definition_page`, named `name`. `claims`, when given, records the pages its
// maps list, so that pages claimed twice are found across tables. Returns the
// live rows counted.
std::int64_t WalkTable(const Pager& pager, const std::string& name, std::uint32_t definition_page,
                       PageClaims* claims, CheckReport& report);

}  // namespace jet
