#include "TableCheck.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "Catalog.h"
#include "DataPage.h"
#include "IndexCheck.h"
#include "PageClaims.h"
#include "TableWalk.h"
#include "UsageMap.h"

namespace jet {

using sys::Tr;

RowSet::RowSet(std::uint32_t page_count) : entry_of_page_(page_count, kNone) {}

bool RowSet::Add(std::uint32_t raw_pointer) {
  const std::uint32_t page = raw_pointer >> 8;
  const std::uint32_t row = raw_pointer & 0xffu;
  if (page >= entry_of_page_.size()) entry_of_page_.resize(std::size_t{page} + 1, kNone);
  std::uint32_t& entry = entry_of_page_[page];
  if (entry == kNone) {
    entry = static_cast<std::uint32_t>(pages_.size());
    pages_.push_back(PageRows{page});
  }
  std::uint64_t& word = pages_[entry].bits[row / 64u];
  const std::uint64_t bit = std::uint64_t{1} << (row % 64u);
  if ((word & bit) != 0) return true;
  word |= bit;
  ++size_;
  return false;
}

void RowSet::Finish() {
  const auto by_page = [](const PageRows& a, const PageRows& b) { return a.page < b.page; };
  if (!std::is_sorted(pages_.begin(), pages_.end(), by_page)) {
    std::sort(pages_.begin(), pages_.end(), by_page);
    for (std::size_t e = 0; e < pages_.size(); ++e) entry_of_page_[pages_[e].page] = static_cast<std::uint32_t>(e);
  }
  std::uint32_t before = 0;
  for (PageRows& rows : pages_) {
    rows.before = before;
    for (std::uint64_t word : rows.bits) before += static_cast<std::uint32_t>(std::popcount(word));
  }
}

std::size_t RowSet::Find(std::uint32_t raw_pointer) const {
  const std::uint32_t page = raw_pointer >> 8;
  if (page >= entry_of_page_.size() || entry_of_page_[page] == kNone) return npos;
  const PageRows& rows = pages_[entry_of_page_[page]];
  const std::uint32_t row = raw_pointer & 0xffu;
  const std::uint64_t bit = std::uint64_t{1} << (row % 64u);
  if ((rows.bits[row / 64u] & bit) == 0) return npos;
  std::size_t position = rows.before;
  for (std::uint32_t word = 0; word < row / 64u; ++word) position += static_cast<std::size_t>(std::popcount(rows.bits[word]));
  return position + static_cast<std::size_t>(std::popcount(rows.bits[row / 64u] & (bit - 1)));
}

std::size_t RowSet::EntryOf(std::size_t position) const {
  // The last page whose rows start at or before `position`.
  auto it = std::upper_bound(pages_.begin(), pages_.end(), position,
                             [](std::size_t p, const PageRows& rows) { return p < rows.before; });
  return static_cast<std::size_t>(it - pages_.begin()) - 1;
}

std::uint32_t RowSet::At(std::size_t position) const {
  std::uint32_t found = 0;
  ForEach(
      [&found](std::size_t, std::uint32_t pointer) {
        found = pointer;
        return false;
      },
      position);
  return found;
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
      throw Error(ErrorCode::kDamaged, Tr("row %1 of page %2 holds no row", at.row, at.page));
    }
    pointer = GetU32(bytes.data());
  }
  throw Error(ErrorCode::kDamaged, Tr("the row in slot %1 of page %2 was moved in a loop",
                                        RowPointer::FromRaw(raw_pointer).row, RowPointer::FromRaw(raw_pointer).page));
}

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
