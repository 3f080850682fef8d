/*
 * Reads the catalog table (MSysObjects), whose definition sits on a fixed page, into a list of
 * entries that hold each object's id, parent id, name, type and flags, and answers lookups on that
 * list. Read loads the table definition and finds its columns by name. It then walks every data
 * page, skips deleted slots and decodes each live row, with WithRowData handing over the bytes of
 * rows that were moved. The lookups scan the entries in the order they were read, so the first
 * match wins.
 */
#include "Catalog.h"

#include "DataPage.h"
#include "MovedRow.h"
#include "Row.h"
#include "TableDef.h"
#include "Text.h"
#include "UsageMap.h"

namespace jet {

namespace {

// Compares only the first four characters, under SameName's rules, so a name shorter than four
// characters never counts as MSys.
bool StartsWithMSys(std::string_view name) {
  return name.size() >= 4 && SameName(name.substr(0, 4), "MSys");
}

struct CatalogColumns {
  const Column* id;
  const Column* parent_id;
  const Column* name;
  const Column* type;
  const Column* flags;
};

// Read has already made sure the Id, Name and Type columns exist; ParentId and Flags may be null
// pointers and are passed to ReadInteger as they are. Any integer that comes back empty becomes 0,
// and the name stays empty when the row holds no value for it.
CatalogEntry ReadEntry(const Format& format, const TableDef& def, const CatalogColumns& columns,
                       std::span<const std::uint8_t> bytes, std::uint32_t page) {
  RowReader row(format, def, bytes, page);
  CatalogEntry entry;
  entry.id = ReadInteger(row, columns.id).value_or(0);
  entry.parent_id = ReadInteger(row, columns.parent_id).value_or(0);
  entry.type = ReadInteger(row, columns.type).value_or(0);
  entry.flags = static_cast<std::uint32_t>(ReadInteger(row, columns.flags).value_or(0));
  if (auto name = row.Value(*columns.name)) entry.name = DecodeText(*name, format.version);
  return entry;
}

}  // namespace

bool CatalogEntry::is_system() const {
  // Either test alone makes an entry a system object: a set flag bit in kSystemObjectFlags, or a
  // name that begins with MSys.
  return (flags & kSystemObjectFlags) != 0 || StartsWithMSys(name);
}

Catalog Catalog::Read(const Pager& pager) {
  const Format& format = pager.format();
  const TableDef def = TableDef::Load(pager, kCatalogPage);
  const CatalogColumns columns{def.FindColumn("Id"), def.FindColumn("ParentId"), def.FindColumn("Name"),
                               def.FindColumn("Type"), def.FindColumn("Flags")};
  // Without these three columns no entry can be identified or typed, so the whole read fails as
  // damage; a missing ParentId or Flags column is tolerated.
  if (columns.id == nullptr || columns.name == nullptr || columns.type == nullptr) {
    throw Damaged(sys::Tr("the catalog (MSysObjects) lacks its Id, Name or Type column"));
  }
  Catalog catalog;
  ForEachDataPage(pager, def, [&](const Page& page, const DataPage& data) {
    for (std::uint32_t r = 0; r < data.row_count(); ++r) {
      if ((data.raw_slot(r) & row_flag::kDeleted) != 0) continue;
      try {
        WithRowData(pager, kCatalogPage, page, data, r, [&](std::span<const std::uint8_t> bytes, std::uint32_t on) {
          catalog.entries_.push_back(ReadEntry(format, def, columns, bytes, on));
        });
      } catch (const MovedRowProblem& problem) {
        throw Damaged(sys::Tr("the catalog (MSysObjects), page %1: %2", page.number(), problem.what()));
      }
    }
  });
  return catalog;
}

// Queries and linked tables match as well, so a caller can tell "no such name" apart from "not a
// local table".
const CatalogEntry* Catalog::FindTableLike(std::string_view name) const {
  for (const CatalogEntry& e : entries_) {
    if ((e.is_table() || e.is_linked() || e.is_query()) && SameName(e.name, name)) return &e;
  }
  return nullptr;
}

// Only local tables match; linked entries and queries are passed over even when the page numbers
// are equal.
const CatalogEntry* Catalog::FindTableByPage(std::uint32_t page) const {
  for (const CatalogEntry& e : entries_) {
    if (e.is_table() && e.table_page() == page) return &e;
  }
  return nullptr;
}

}  // namespace jet
