#include "ClearTable.h"

#include <algorithm>
#include <set>

#include "DataPage.h"
#include "IndexPage.h"

namespace jet {

namespace {

// Jet marks the rows it deletes with both flags. The slot a moved row's data
// went to carries the deleted flag alone (only its pointer reaches it), but
// other readers take the moved flag as the sign of a dead slot and list
// such slots as rows, so a cleared page gets both flags on every slot.
constexpr std::uint16_t kDeletedMark = row_flag::kDeleted | row_flag::kMoved;

bool Marked(std::uint16_t raw) { return (raw & kDeletedMark) == kDeletedMark; }

void CheckIndexRoot(const Pager& pager, const TableDef& table, std::uint32_t root) {
  pager.CheckPageNumber(root, sys::Tr("an index of the table at page %1", table.page()));
  const Page page = pager.Read(root);
  if (!IsIndexPage(page)) {
    throw Damaged(sys::Tr("index root page %1 is of type %2, not an index page", root, page.type()));
  }
  if (IndexPageOwner(page, pager.format()) != table.page()) {
    throw Damaged(sys::Tr("index root page %1 belongs to another table", root));
  }
}

bool HasLiveRow(const Pager& pager, const TableDef& table) {
  bool found = false;
  ForEachDataPage(pager, table, [&](const Page&, const DataPage& data) {
    for (std::uint32_t r = 0; r < data.row_count() && !found; ++r) {
      found = (data.raw_slot(r) & row_flag::kDeleted) == 0;
    }
  });
  return found;
}

// Deleting the rows another table's rows point at would break an enforced
// relationship. Cascading deletes would need index maintenance of single rows
// in the other table, which this engine does not do, so such a clear is
// refused while the other table has rows.
void CheckReferences(const Pager& pager, const Catalog& catalog, const TableDef& table,
                     const std::string& table_name) {
  std::set<std::uint32_t> checked;
  for (const LogicalIndex& index : table.logical_indexes()) {
    if (!index.referenced() || index.rel_table == table.page()) continue;
    if (!checked.insert(index.rel_table).second) continue;
    const TableDef other = TableDef::Load(pager, index.rel_table);
    if (!HasLiveRow(pager, other)) continue;
    const CatalogEntry* entry = catalog.FindTableByPage(index.rel_table);
    const sys::Text other_name = entry ? sys::Text::Verbatim(entry->name) : sys::Tr("page %1", index.rel_table);
    throw Error(ErrorCode::kRelationship,
                sys::Tr("cannot delete the rows of '%1': rows of table '%2' refer to them through an enforced "
                        "relationship",
                        table_name, other_name))
        .WithAdvice(sys::Tr("Rows of the table '%2' in %1 refer to the rows of '%3', so nothing was deleted. Contact "
                            "support.",
                            sys::Text(), other_name, table_name));
  }
}

// Counts the page's live rows, checking that each lies inside the page, and
// marks every slot not marked yet: one read of the page serves both.
std::int64_t ClearDataPage(const Page& page, const DataPage& data, PageSink& sink) {
  std::int64_t live = 0;
  std::uint32_t first = data.row_count();
  std::uint32_t last = 0;
  for (std::uint32_t r = 0; r < data.row_count(); ++r) {
    const std::uint16_t raw = data.raw_slot(r);
    if (!Marked(raw)) {
      first = std::min(first, r);
      last = r;
    }
    if ((raw & row_flag::kDeleted) != 0) continue;
    const RowSlot slot = data.Slot(r);
    if (slot.moved() && slot.end - slot.start < 4) {
      throw Damaged(sys::Tr("page %1: moved row %2 is too short to hold its pointer", page.number(), r));
    }
    ++live;
  }
  if (first == data.row_count()) return live;
  std::vector<std::uint8_t> table(2u * (last - first + 1));
  for (std::uint32_t r = first; r <= last; ++r) {
    const auto raw = static_cast<std::uint16_t>(data.raw_slot(r) | kDeletedMark);
    PutU16(&table[2u * (r - first)], raw);
  }
  sink.Write(page, data.slot_offset(first), table);
  return live;
}

void EmptyIndexRoot(const Pager& pager, std::uint32_t root, PageSink& sink) {
  const Format& f = pager.format();
  const Page page = pager.Read(root);
  // Header and entry mask only; the old entries beyond stay as unused bytes.
  std::vector<std::uint8_t> head(page.bytes().begin(), page.bytes().begin() + static_cast<std::ptrdiff_t>(f.index_first_entry));
  head[0] = page_type::kIndexLeaf;
  PutU16(&head[f.index_free_space], static_cast<std::uint16_t>(f.page_size - f.index_first_entry));
  PutU32(&head[f.index_prev_page], 0);
  PutU32(&head[f.index_next_page], 0);
  PutU32(&head[f.index_tail_page], 0);
  PutU16(&head[f.index_prefix_length], 0);
  std::fill(head.begin() + static_cast<std::ptrdiff_t>(f.index_entry_mask), head.end(), std::uint8_t{0});
  sink.Write(page, 0, head);
}

}  // namespace

std::int64_t ClearTable(const Pager& pager, const Catalog& catalog, const TableDef& table,
                        const std::string& table_name, PageSink& sink) {
  CheckReferences(pager, catalog, table, table_name);
  std::vector<std::uint32_t> roots;
  for (const RealIndex& index : table.real_indexes()) {
    CheckIndexRoot(pager, table, index.root_page);
    if (std::find(roots.begin(), roots.end(), index.root_page) == roots.end()) roots.push_back(index.root_page);
  }
  std::vector<TableDef::Location> counters{table.Locate(table.row_count_offset(), 4)};
  for (const RealIndex& index : table.real_indexes()) {
    counters.push_back(table.Locate(index.entry_count_offset, 4));
  }

  std::int64_t rows = 0;
  ForEachDataPage(pager, table,
                  [&](const Page& page, const DataPage& data) { rows += ClearDataPage(page, data, sink); });
  if (rows == 0 && table.row_count() == 0) return 0;

  for (std::uint32_t root : roots) EmptyIndexRoot(pager, root, sink);
  const std::uint8_t zero[4] = {0, 0, 0, 0};
  for (const TableDef::Location& at : counters) sink.Write(at.page, at.offset, zero);
  return rows;
}

}  // namespace jet
