#include "TableCheck.h"

#include <utility>

#include "Catalog.h"
#include "DataPage.h"
#include "IndexCheck.h"
#include "PageClaims.h"
#include "TableWalk.h"
#include "UsageMap.h"

namespace jet {

using sys::Tr;

namespace {

// The column types of Jet 3 and Jet 4 (0x0e is none); Access 2007 added
// 0x12 to 0x14 to files of its own, which the engine does not open.
bool IsJetColumnType(std::uint8_t type) { return (type >= 0x01 && type <= 0x0d) || (type >= 0x0f && type <= 0x11); }

// Whether every column is of a type Jet has; each that is not is a problem
// of the definition, and what the engine made of its values would be a guess.
bool CheckColumnTypes(const std::string& name, const TableDef& def, CheckReport& report) {
  bool known = true;
  for (const Column& column : def.columns()) {
    if (IsJetColumnType(column.type)) continue;
    report.Add(name, ProblemKind::kDefinition, def.page(),
               Tr("column %1 is of type %2, which Jet does not have: Jet cannot read the table, and its indexes "
                  "were not checked",
                  column.name, column.type));
    known = false;
  }
  return known;
}

}  // namespace

TableCheckResult CheckTable(const Pager& pager, const std::string& table_name) {
  const Catalog catalog = Catalog::Read(pager);
  const CatalogEntry* entry = catalog.FindTableLike(table_name);
  if (entry == nullptr || !entry->is_table()) {
    throw Error(ErrorCode::kTableNotFound, Tr("no table named %1 in the catalog", table_name));
  }
  TableCheckResult result;
  result.live_rows = WalkTable(pager, {entry->name, entry->table_page(), entry->is_system()}, nullptr, result.report);
  return result;
}

std::int64_t WalkTable(const Pager& pager, const TableToWalk& table, PageClaims* claims, CheckReport& report) {
  const std::string& name = table.name;
  const std::uint32_t definition_page = table.definition_page;
  std::optional<TableDef> def;
  try {
    def = TableDef::Load(pager, definition_page);
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    report.Add(name, ProblemKind::kDefinition, definition_page, Tr("its definition cannot be read: %1", e.message()));
    return 0;
  }
  const bool types_known = CheckColumnTypes(name, *def, report);
  TableWalk walk(pager, name, *def, claims, report);
  const RowSet& rows = walk.Run();
  const TableCheckContext context{pager, name, *def, rows, table.system};
  if (types_known) CheckIndexes(context, report);
  return static_cast<std::int64_t>(rows.size());
}

}  // namespace jet
