#include "TableCheck.h"

#include <algorithm>
#include <utility>

#include "Catalog.h"
#include "DataPage.h"
#include "IndexCheck.h"
#include "PageClaims.h"
#include "UsageMap.h"

namespace jet {

using sys::Tr;

void LiveRows::Finish() {
  if (!std::is_sorted(pointers_.begin(), pointers_.end())) std::sort(pointers_.begin(), pointers_.end());
}

std::size_t LiveRows::Find(std::uint32_t raw_pointer) const {
  auto it = std::lower_bound(pointers_.begin(), pointers_.end(), raw_pointer);
  if (it == pointers_.end() || *it != raw_pointer) return npos;
  return static_cast<std::size_t>(it - pointers_.begin());
}

std::vector<std::uint8_t> ReadRowData(const Pager& pager, std::uint32_t raw_pointer) {
  return ReadRowAt(pager, raw_pointer, "a row");
}

TableCheckResult CheckTable(const Pager& pager, const std::string& table_name) {
  const Catalog catalog = Catalog::Read(pager);
  const CatalogEntry* entry = catalog.FindTableLike(table_name);
  if (entry == nullptr || !entry->is_table()) {
    throw Error(Error::Code::kTableNotFound, Tr("no table named %1 in the catalog", table_name));
  }
  TableCheckResult result;
  result.live_rows = WalkTable(pager, entry->name, entry->table_page(), nullptr, result.report);
  return result;
}

std::int64_t WalkTable(const Pager& pager, const std::string& name, std::uint32_t definition_page,
                       PageClaims* /*claims*/, CheckReport& report) {
  std::optional<TableDef> def;
  try {
    def = TableDef::Load(pager, definition_page);
  } catch (const Error& e) {
    report.Add(name, ProblemKind::kDefinition, definition_page, e.message());
    return 0;
  }
  LiveRows rows;
  try {
    ForEachDataPage(pager, *def, [&](const Page& page, const DataPage& data) {
      for (std::uint32_t r = 0; r < data.row_count(); ++r) {
        if ((data.raw_slot(r) & row_flag::kDeleted) != 0) continue;
        rows.Add(page.number() << 8 | r);
      }
    });
  } catch (const Error& e) {
    report.Add(name, ProblemKind::kUsageMap, std::nullopt, e.message());
  }
  rows.Finish();
  const TableCheckContext context{pager, name, *def, rows};
  CheckIndexes(context, report);
  return static_cast<std::int64_t>(rows.size());
}

}  // namespace jet
