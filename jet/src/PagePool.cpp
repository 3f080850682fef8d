/*
 * Finds the pages listed in the file's free-pages map that nothing else uses, and hands them out
 * one at a time. FreePagesOf first marks the fixed pages and the free map's own pages. It then
 * marks, for the catalog and every table, the definition pages, the usage maps and the pages those
 * maps list. Listed pages left unmarked are returned as free.
 */
#include "PagePool.h"

#include "DataPage.h"
#include "PageBitmap.h"
#include "TableDef.h"
#include "UsageMap.h"

namespace jet {

namespace {

// Marks what a map takes beyond the pages it lists: the page holding its row
// and, for a map of bitmap pages, those pages.
void MarkMapItself(const Pager& pager, std::uint32_t map_pointer, PageBitmap& used) {
  used.set(RowPointer::FromRaw(map_pointer).page);
  const std::vector<std::uint8_t> row = ReadRowAt(pager, map_pointer, sys::Tr("a usage map"));
  // An inline map takes no pages beyond its row. An indirect row lists bitmap page numbers, where
  // 0 and numbers past the page count are skipped.
  if (row.empty() || row[0] != usage_map::kIndirect) return;
  for (std::size_t at = usage_map::kIndirectPages; at + 4 <= row.size(); at += 4) {
    const std::uint32_t page = GetU32(row.data() + at);
    if (page != 0 && page < pager.page_count()) used.set(page);
  }
}

void MarkMap(const Pager& pager, std::uint32_t map_pointer, PageBitmap& used) {
  // A pointer of 0 means there is no such map.
  if (map_pointer == 0) return;
  MarkMapItself(pager, map_pointer, used);
  ForEachMappedPage(pager, map_pointer, [&used](std::uint32_t page) { used.set(page); });
}

void MarkTable(const Pager& pager, std::uint32_t definition_page, PageBitmap& used) {
  const TableDef def = TableDef::Load(pager, definition_page);
  for (std::uint32_t page : def.pages()) used.set(page);
  MarkMap(pager, def.owned_pages_map(), used);
  MarkMap(pager, def.free_pages_map(), used);
  for (const RealIndex& index : def.real_indexes()) MarkMap(pager, index.used_pages_map, used);
  for (const LongValueMaps& lv : def.long_value_maps()) {
    MarkMap(pager, lv.owned_pages_map, used);
    MarkMap(pager, lv.free_pages_map, used);
  }
}

}  // namespace

std::optional<std::uint32_t> PagePool::Take() {
  if (pages_.empty()) return std::nullopt;
  // The page at pages_.begin() is handed out and erased, so each page is taken only once.
  const std::uint32_t page = *pages_.begin();
  pages_.erase(pages_.begin());
  return page;
}

std::vector<std::uint32_t> FreePagesOf(const Pager& pager, const Catalog& catalog) {
  PageBitmap used(pager.page_count());
  // Pages 0 through kCatalog are always counted as in use.
  for (std::uint32_t page = 0; page <= fixed_page::kCatalog; ++page) used.set(page);
  MarkMapItself(pager, kFreePagesMap, used);
  MarkTable(pager, Catalog::kCatalogPage, used);
  for (const CatalogEntry& entry : catalog.entries()) {
    // The catalog table is already marked above. Every other table's page number is checked before
    // its definition is loaded.
    if (entry.is_table() && entry.table_page() != Catalog::kCatalogPage) {
      pager.CheckPageNumber(entry.table_page(), sys::Tr("the list of tables"));
      MarkTable(pager, entry.table_page(), used);
    }
  }
  std::vector<std::uint32_t> free;
  ForEachMappedPage(pager, kFreePagesMap, [&](std::uint32_t page) {
    if (!used.test(page)) free.push_back(page);
  }, PastTheEnd::kFree);
  return free;
}

}  // namespace jet
