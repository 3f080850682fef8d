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

TableCheckResult CheckTable(const Pager& pager, const std::string& table_name) {
  const Catalog catalog = Catalog::Read(pager);
  const CatalogEntry* entry = catalog.FindTableLike(table_name);
  if (entry == nullptr || !entry->is_table()) {
    throw Error(Error::Code::kTableNotFound, Tr("no table named %1 in the catalog", table_name));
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
  TableWalk walk(pager, name, *def, claims, report);
  const RowSet& rows = walk.Run();
  const TableCheckContext context{pager, name, *def, rows, table.system};
  CheckIndexes(context, report);
  return static_cast<std::int64_t>(rows.size());
}

}  // namespace jet
