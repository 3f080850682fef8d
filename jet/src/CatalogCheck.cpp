/*
 * Checks the catalog against Jet's own expectations, beyond what the table walks check. The
 * required containers must exist under their fixed ids and names. Each row of MSysRelationships
 * must name tables the catalog holds and, for local tables, columns their definitions hold.
 * RelationshipCheck walks the relationship rows the same way Catalog::Read walks the catalog and
 * checks both sides of each row. Definitions caches each named table's definition, so a table that
 * many relationships name is loaded once. Rows or definitions that cannot be read are skipped
 * rather than reported here.
 */
#include "CatalogCheck.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DataPage.h"
#include "MovedRow.h"
#include "jet/Error.h"
#include "Row.h"
#include "TableCheck.h"
#include "TableDef.h"
#include "Text.h"

namespace jet {

using sys::Tr;

namespace {

constexpr char kCatalogTable[] = "MSysObjects";
constexpr char kRelationshipsTable[] = "MSysRelationships";

// Prints eight uppercase hex digits after 0x, so id 26 becomes 0x0000001A; the 16-byte buffer
// holds those ten characters plus the terminator.
std::string Hex(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(id));
  return text;
}

// A linear scan that returns the first entry with that id, or null.
const CatalogEntry* FindById(const Catalog& catalog, std::int64_t id) {
  for (const CatalogEntry& entry : catalog.entries()) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// A local or linked table of that name; a query is no side of a relationship.
const CatalogEntry* FindTable(const Catalog& catalog, std::string_view name) {
  for (const CatalogEntry& entry : catalog.entries()) {
    if ((entry.is_table() || entry.is_linked()) && SameName(entry.name, name)) return &entry;
  }
  return nullptr;
}

// The columns of MSysRelationships that name one side of a relationship.
struct RelationshipEnd {
  const Column* table;
  const Column* column;
};

// The definitions of the local tables relationships name, each read once.
class Definitions {
 public:
  explicit Definitions(const Pager& pager) : pager_(pager) {}

  // Nothing when the definition cannot be read: its table's walk says why.
  const TableDef* Of(const CatalogEntry& table) {
    // The cache is a list keyed by definition page. A page whose load failed is cached as an empty
    // optional, so it is tried only once and yields null on every later call.
    for (const auto& [page, def] : read_) {
      if (page == table.table_page()) return def ? &*def : nullptr;
    }
    std::optional<TableDef> def;
    try {
      // A page of 0 or one past the file's last page is not loaded at all and is cached as having
      // no definition.
      if (table.table_page() != 0 && table.table_page() < pager_.page_count()) {
        def = TableDef::Load(pager_, table.table_page());
      }
    } catch (const Error& e) {
      // Only damage is swallowed here; any other error propagates before anything is cached.
      if (!IsDamage(e)) throw;
    }
    read_.emplace_back(table.table_page(), std::move(def));
    // The pointer refers into read_, and a later call that adds an entry may move the elements;
    // CheckRow uses the pointer only before its next call.
    return read_.back().second ? &*read_.back().second : nullptr;
  }

 private:
  const Pager& pager_;
  std::vector<std::pair<std::uint32_t, std::optional<TableDef>>> read_;
};

class RelationshipCheck {
 public:
  // Columns that MSysRelationships lacks are left as null pointers. The first side names the
  // referencing table and column, the second the referenced ones.
  RelationshipCheck(const Pager& pager, const Catalog& catalog, const TableDef& def, CheckReport& report)
      : pager_(pager),
        catalog_(catalog),
        def_(def),
        report_(report),
        definitions_(pager),
        name_(def.FindColumn("szRelationship")),
        sides_{{{def.FindColumn("szObject"), def.FindColumn("szColumn")},
                {def.FindColumn("szReferencedObject"), def.FindColumn("szReferencedColumn")}}} {}

  void Run() {
    ForEachDataPage(pager_, def_, [&](const Page& page, const DataPage& data) {
      for (std::uint32_t r = 0; r < data.row_count(); ++r) {
        // Slots flagged as deleted hold no relationship.
        if ((data.raw_slot(r) & row_flag::kDeleted) != 0) continue;
        try {
          WithRowData(pager_, def_.page(), page, data, r, [&](std::span<const std::uint8_t> bytes, std::uint32_t on) {
            CheckRow(RowReader(pager_.format(), def_, bytes, on), page.number());
          });
        } catch (const MovedRowProblem&) {
          // A row that cannot be read is the table walk's to name.
        } catch (const Error& e) {
          // Damage in one row skips just that row; any other error ends the whole check.
          if (!IsDamage(e)) throw;
        }
      }
    });
  }

 private:
  // Yields an empty string for an absent column or a null value, so the messages still format.
  std::string TextOf(const RowReader& row, const Column* column) const {
    if (column == nullptr) return {};
    const auto value = row.Value(*column);
    return value ? DecodeText(*value, pager_.format().version) : std::string();
  }

  void CheckRow(const RowReader& row, std::uint32_t page) {
    const std::string relationship = TextOf(row, name_);
    for (const RelationshipEnd& side : sides_) {
      // A side whose table column the relationships table lacks cannot be checked and is skipped.
      if (side.table == nullptr) continue;
      const std::string table_name = TextOf(row, side.table);
      const CatalogEntry* table = FindTable(catalog_, table_name);
      if (table == nullptr) {
        report_.Add(kRelationshipsTable, ProblemKind::kCatalog, page,
                    Tr("relationship %1 names table %2, which the list of tables does not hold", relationship,
                       table_name));
        continue;
      }
      // A linked table's columns are in another file.
      if (!table->is_table() || side.column == nullptr) continue;
      const TableDef* def = definitions_.Of(*table);
      const std::string column_name = TextOf(row, side.column);
      // When the table's definition could not be read, def is null and no column finding is made;
      // the table's own walk reports the damage.
      if (def != nullptr && def->FindColumn(column_name) == nullptr) {
        report_.Add(kRelationshipsTable, ProblemKind::kCatalog, page,
                    Tr("relationship %1 names column %2 of table %3, which has no such column", relationship,
                       column_name, table->name));
      }
    }
  }

  const Pager& pager_;
  const Catalog& catalog_;
  const TableDef& def_;
  CheckReport& report_;
  Definitions definitions_;
  const Column* name_;
  std::array<RelationshipEnd, 2> sides_;
};

}  // namespace

void CheckContainers(const Catalog& catalog, CheckReport& report) {
  namespace cat = layout::catalog;
  // Each container is looked up by its fixed id first, then its name is compared. A missing id and
  // a wrong name are separate findings, and neither is tied to a page.
  constexpr std::pair<std::int32_t, const char*> kRequired[] = {
      {cat::kTablesContainer, "Tables"},
      {cat::kDatabasesContainer, "Databases"},
      {cat::kRelationshipsContainer, "Relationships"},
  };
  for (const auto& [id, name] : kRequired) {
    const CatalogEntry* entry = FindById(catalog, id);
    const auto hex = Hex(static_cast<std::uint32_t>(id));
    if (entry == nullptr) {
      report.Add(kCatalogTable, ProblemKind::kCatalog, std::nullopt,
                 Tr("it lacks Jet's container %1 (id %2), without which Jet cannot open the file", name, hex));
    } else if (!SameName(entry->name, name)) {
      report.Add(kCatalogTable, ProblemKind::kCatalog, std::nullopt,
                 Tr("Jet's container with id %1 is named %2 instead of %3, so Jet cannot find it", hex, entry->name,
                    name));
    }
  }
}

void CheckRelationships(const Pager& pager, const Catalog& catalog, CheckReport& report) {
  const CatalogEntry* entry = FindTable(catalog, kRelationshipsTable);
  // Nothing is checked when the relationships table is absent or is not a local table.
  if (entry == nullptr || !entry->is_table()) return;
  try {
    const TableDef def = TableDef::Load(pager, entry->table_page());
    RelationshipCheck(pager, catalog, def, report).Run();
  } catch (const Error& e) {
    // A table that cannot be read is its walk's to name.
    if (!IsDamage(e)) throw;
  }
}

}  // namespace jet
