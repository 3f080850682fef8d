#include "TableCheck.h"

#include <algorithm>
#include <utility>

#include "Catalog.h"
#include "DataPage.h"
#include "IndexCheck.h"
#include "PageClaims.h"
#include "TableWalk.h"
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
  // Jet moves a row at most once or twice; the bound stops a loop.
  constexpr int kMaxMoves = 16;
  std::uint32_t pointer = raw_pointer;
  for (int moves = 0; moves <= kMaxMoves; ++moves) {
    const RowPointer at = RowPointer::FromRaw(pointer);
    pager.CheckPageNumber(at.page, sys::Tr("a row pointer"));
    const Page page = pager.ReadTyped(at.page, page_type::kData, sys::Tr("a row"));
    const RowSlot slot = DataPage(page, pager.format()).Slot(at.row);
    const auto bytes = page.view().Slice(slot.start, slot.end - slot.start);
    // The row's own slot is live; the slot its data moved to is marked
    // deleted, without the overflow flag.
    const bool data_here = moves == 0 ? !slot.deleted() && !slot.overflow() : slot.deleted() && !slot.overflow();
    if (data_here) return {bytes.begin(), bytes.end()};
    const bool leads_on = slot.overflow() && !(moves == 0 && slot.deleted()) && bytes.size() >= 4;
    if (!leads_on) {
      throw Error(Error::Code::kDamaged, Tr("row %1 of page %2 holds no row", at.row, at.page));
    }
    pointer = GetU32(bytes.data());
  }
  throw Error(Error::Code::kDamaged, Tr("the row in slot %1 of page %2 was moved in a loop",
                                        RowPointer::FromRaw(raw_pointer).row, RowPointer::FromRaw(raw_pointer).page));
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
                       PageClaims* claims, CheckReport& report) {
  std::optional<TableDef> def;
  try {
    def = TableDef::Load(pager, definition_page);
  } catch (const Error& e) {
    report.Add(name, ProblemKind::kDefinition, definition_page, Tr("its definition cannot be read: %1", e.message()));
    return 0;
  }
  TableWalk walk(pager, name, *def, claims, report);
  const LiveRows& rows = walk.Run();
  const TableCheckContext context{pager, name, *def, rows};
  CheckIndexes(context, report);
  return static_cast<std::int64_t>(rows.size());
}

}  // namespace jet
