#include "TableWalk.h"

#include <algorithm>

#include "IndexPage.h"
#include "UsageMap.h"

namespace jet {

using sys::Tr;
using sys::TrC;

void AccountBitmapPages(const Pager& pager, std::uint32_t map_pointer, PageClaims& claims) {
  const std::vector<std::uint8_t> row = ReadRowAt(pager, map_pointer, sys::Tr("a usage map"));
  if (row.empty() || row[0] != usage_map::kIndirect) return;
  for (std::size_t at = usage_map::kIndirectPages; at + 4 <= row.size(); at += 4) {
    const std::uint32_t page = GetU32(row.data() + at);
    if (page != 0 && page < pager.page_count()) claims.Account(page);
  }
}

bool HoldsLongValues(const Page& page, const Format& format) {
  return page.type() == page_type::kData && page.U32(format.data_owner) == kLongValueOwner;
}

TableWalk::TableWalk(const Pager& pager, const std::string& name, const TableDef& def, PageClaims* claims,
                     CheckReport& report)
    : pager_(pager),
      format_(pager.format()),
      name_(name),
      def_(def),
      claims_(claims),
      report_(report),
      cache_(pager),
      data_pages_(pager.page_count()),
      rows_(pager.page_count()),
      long_value_parts_left_(std::uint64_t{pager.page_count()} * 256) {
  if (claims_ != nullptr) {
    claim_id_ = claims_->AddTable(name);
    for (std::uint32_t page : def_.pages()) claims_->Account(page);
  }
  for (const Column& column : def_.columns()) {
    const bool incrementing = (column.flags & column_flag::kAutoNumber) != 0 &&
                              static_cast<ColumnCode>(column.type) == ColumnCode::kLong;
    if (incrementing) autonumbers_.push_back({&column, std::nullopt, std::nullopt});
  }
}

void TableWalk::Add(ProblemKind kind, std::optional<std::uint32_t> page, sys::Text what) {
  report_.Add(name_, kind, page, std::move(what));
}

const RowSet& TableWalk::Run() {
  for (const MapSpec& map : Maps()) CheckMap(map);
  rows_.Finish();
  CheckCounts();
  moved_to_ = RowSet();  // the indexes' check needs its memory more
  return rows_;
}

// Long-value pages first, so that a row's long values can be looked up in
// them; the data pages' rows are checked as their map lists them, before the
// map of pages with free space, which may list only data pages.
std::vector<TableWalk::MapSpec> TableWalk::Maps() const {
  std::vector<MapSpec> maps;
  for (const LongValueMaps& lv : def_.long_value_maps()) {
    std::string column_name = std::to_string(lv.column);
    for (const Column& column : def_.columns()) {
      if (column.number == lv.column) column_name = column.name;
    }
    maps.push_back({MapKind::kLongValue, lv.owned_pages_map, Tr("long-value pages of column %1", column_name),
                    lv.column});
    maps.push_back({MapKind::kLongValueFreeSpace, lv.free_pages_map,
                    Tr("long-value pages with free space of column %1", column_name), lv.column});
  }
  for (std::size_t i = 0; i < def_.real_indexes().size(); ++i) {
    // Named after the first logical index kept in it.
    std::string index_name = std::to_string(i);
    for (const LogicalIndex& logical : def_.logical_indexes()) {
      if (logical.real == i) {
        index_name = logical.name;
        break;
      }
    }
    maps.push_back({MapKind::kIndex, def_.real_indexes()[i].used_pages_map, Tr("pages of index %1", index_name)});
  }
  maps.push_back({MapKind::kData, def_.owned_pages_map(), TrC("map", "data pages")});
  maps.push_back({MapKind::kFreeSpace, def_.free_pages_map(), Tr("pages with free space")});
  return maps;
}

void TableWalk::CheckMap(const MapSpec& map) {
  const RowPointer at = RowPointer::FromRaw(map.pointer);
  // Jet leaves out the maps it has no use for (a memo column's pages with
  // free space, mostly) by pointing at page 0, which holds no rows.
  if (at.page == 0) return;
  if (map.kind == MapKind::kLongValue && LongValuePages(map.column) == nullptr) {
    long_value_pages_.emplace_back(map.column, PageBitmap(pager_.page_count()));
  }
  if (claims_ != nullptr && at.page < pager_.page_count()) claims_->Account(at.page);
  try {
    if (claims_ != nullptr) AccountBitmapPages(pager_, map.pointer, *claims_);
    ForEachMappedPage(pager_, map.pointer, [&](std::uint32_t number) { CheckMappedPage(map, number); });
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    Add(ProblemKind::kUsageMap, at.page, Tr("its map of %1 cannot be read: %2", map.lists, e.message()));
  }
}

void TableWalk::CheckMappedPage(const MapSpec& map, std::uint32_t number) {
  const Page page = pager_.Read(number);
  if (auto wrong = Mismatch(map, page)) {
    Add(map.kind == MapKind::kData || map.kind == MapKind::kIndex || map.kind == MapKind::kLongValue
            ? ProblemKind::kPageOwner
            : ProblemKind::kUsageMap,
        number, Tr("listed among its %1, but %2", map.lists, *wrong));
    return;
  }
  switch (map.kind) {
    case MapKind::kData:
      data_pages_.set(number);
      try {
        CheckDataPage(page);
      } catch (const Error& e) {
        if (!IsDamage(e)) throw;
        // What the walk of the page did not foresee ends the page, not the map.
        Add(ProblemKind::kDataPage, number, e.message());
      }
      break;
    case MapKind::kLongValue:
      LongValuePages(map.column)->set(number);
      break;
    case MapKind::kFreeSpace:
      if (!data_pages_.test(number)) {
        Add(ProblemKind::kUsageMap, number, Tr("listed among its %1, but not among its data pages", map.lists));
      }
      return;
    case MapKind::kLongValueFreeSpace:
    case MapKind::kIndex:
      break;
  }
  if (map.kind == MapKind::kLongValueFreeSpace || claims_ == nullptr) return;
  if (const std::string* first = claims_->Claim(claim_id_, number)) {
    Add(ProblemKind::kPageOwner, number,
        *first == name_ ? Tr("listed twice among the maps of this table")
                        : Tr("listed both by this table and by table %1", *first));
  }
}

std::optional<sys::Text> TableWalk::Mismatch(const MapSpec& map, const Page& page) const {
  switch (map.kind) {
    case MapKind::kData:
    case MapKind::kFreeSpace: {
      if (page.type() != page_type::kData) return Tr("it is not a data page (page type %1)", page.type());
      const std::uint32_t owner = page.U32(format_.data_owner);
      if (owner != def_.page()) return BelongsTo(owner);
      return std::nullopt;
    }
    case MapKind::kIndex: {
      if (!IsIndexPage(page)) return Tr("it is not an index page (page type %1)", page.type());
      const std::uint32_t owner = IndexPageOwner(page, format_);
      if (owner != def_.page()) return BelongsTo(owner);
      return std::nullopt;
    }
    case MapKind::kLongValue:
    case MapKind::kLongValueFreeSpace:
      if (!HoldsLongValues(page, format_)) return Tr("it holds no memo or OLE values (page type %1)", page.type());
      return std::nullopt;
  }
  return std::nullopt;
}

PageBitmap* TableWalk::LongValuePages(std::uint16_t column) {
  for (auto& [number, pages] : long_value_pages_) {
    if (number == column) return &pages;
  }
  return nullptr;
}

sys::Text TableWalk::BelongsTo(std::uint32_t definition_page) const {
  if (claims_ != nullptr) {
    if (const std::string* owner = claims_->NameOfTable(definition_page)) return Tr("it belongs to table %1", *owner);
  }
  if (definition_page == kLongValueOwner) return Tr("it holds memo and OLE values");
  return Tr("it belongs to the table whose definition is on page %1", definition_page);
}

}  // namespace jet
