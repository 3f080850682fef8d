#pragma once

// The check of one table, shared by the whole-file check (jet/Check.h) and by
// whoever must know a table is sound before trusting it (an undo, after
// writing back what a clear deleted).

#include <cstdint>
#include <string>

#include "jet/Check.h"
#include "Pager.h"
#include "RowSet.h"
#include "TableDef.h"

namespace jet {

class PageClaims;

// What the checks of one table's parts are given.
struct TableCheckContext {
  const Pager& pager;
  const std::string& name;  // as the catalog spells it
  const TableDef& def;
  const RowSet& rows;
  bool system = false;  // one of Jet's own tables
};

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

// A table to walk, as the catalog lists it.
struct TableToWalk {
  std::string name;                  // as the catalog spells it
  std::uint32_t definition_page = 0;
  bool system = false;               // as the catalog marks it
};

// The per-table walk behind both checks. `claims`, when given, records the
// pages its maps list, so that pages claimed twice are found across tables.
// Returns the live rows counted.
std::int64_t WalkTable(const Pager& pager, const TableToWalk& table, PageClaims* claims, CheckReport& report);

}  // namespace jet
