/*
 * TableBuilder streams one table's rows into pages. AddRow assigns the autonumber, builds every
 * index key, encodes the row (sending memo data to per-column LongValueWriters), places it on the
 * row pages, and gives each key plus its row pointer to that index's EntrySorter. Finish runs
 * once: it flushes the pages, builds the index trees, stores a usage map for each page set as rows
 * on pages owned by no table, and writes the table definition from the facts gathered. A later
 * AddRow throws.
 */
#include "TableBuilder.h"

#include <algorithm>

#include "IndexKey.h"
#include "TableDefinition.h"
#include "UsageMapWriter.h"
#include "jet/Error.h"

namespace jet::writer {

TableBuilder::TableBuilder(PageStore& store, sys::Env& env, const std::string& scratch_near, TableLayout layout,
                           std::uint32_t tdef_page, std::size_t index_memory_budget)
    : store_(store),
      layout_(std::move(layout)),
      tdef_page_(tdef_page),
      encoder_(layout_),
      rows_(store, OwnerTable(tdef_page)) {
  // There is one writer per long value column, keyed by column number. StoreLongValue uses at(),
  // so any other column throws.
  for (std::uint16_t column : layout_.long_value_columns) {
    long_values_.emplace(column, std::make_unique<LongValueWriter>(store));
  }
  for (std::size_t i = 0; i < layout_.indexes.size(); ++i) {
    // Sorters follow the order of layout_.indexes, so entry i always goes to index i.
    index_entries_.push_back(std::make_unique<EntrySorter>(env, scratch_near, index_memory_budget));
  }
}

std::int64_t TableBuilder::AssignAutoNumber(std::vector<Value>& row) {
  // Returns 0 for a table without an autonumber column.
  if (layout_.auto_number_column < 0) return 0;
  Value& cell = row[static_cast<std::size_t>(layout_.auto_number_column)];
  if (cell.is_null()) {
    // Checked before incrementing, so a generated number never exceeds INT32_MAX.
    if (last_auto_number_ >= INT32_MAX) throw TooLarge(sys::Tr("table %1: autonumbers exhausted", layout_.name));
    cell.SetInt(last_auto_number_ + 1);
  }
  const auto* given = cell.get<std::int64_t>();
  if (given == nullptr || *given < 1 || *given > INT32_MAX) {
    throw InvalidArgument(sys::Tr("table %1: autonumber must be a positive Long", layout_.name));
  }
  // A given number only raises the counter. With last 5, a given 3 leaves it at 5 and the next
  // null gets 6; a given 10 makes the next one 11.
  last_auto_number_ = std::max(last_auto_number_, *given);
  return *given;
}

ByteVector TableBuilder::StoreLongValue(std::uint16_t column, const ByteVector& data) {
  return long_values_.at(column)->Store(data);
}

std::int64_t TableBuilder::AddRow(std::vector<Value> row) {
  if (finished_) throw InvalidArgument(sys::Tr("table %1 is already finished", layout_.name));
  if (row.size() != layout_.columns.size()) {
    throw InvalidArgument(
        sys::Tr("table %1: row has %2 values for %3 columns", layout_.name, row.size(), layout_.columns.size()));
  }
  if (row_count_ == UINT32_MAX) throw TooLarge(sys::Tr("table %1: too many rows", layout_.name));
  // If any later step throws, the catch restores this value, so a failed row does not use up an
  // autonumber.
  const std::int64_t previous_auto = last_auto_number_;
  const std::int64_t auto_number = AssignAutoNumber(row);
  ByteVector keys;
  std::vector<ByteVector> entries;
  try {
    // Keys first: they check what an index can hold before anything is written.
    for (const auto& index : layout_.indexes) {
      keys.clear();
      for (std::uint16_t c : index.columns) {
        // Only a required index refuses a null. Other indexes encode the null as a key part.
        if ((index.flags & layout::tdef::kIndexRequired) != 0 && row[c].is_null()) {
          throw InvalidArgument(sys::Tr("table %1, index %2: column %3 needs a value", layout_.name, index.name,
                                        layout_.columns[c].name));
        }
        AppendKeyPart(keys, layout_.columns[c], row[c]);
      }
      // The entry must leave room for the row pointer appended later.
      if (keys.size() + layout::index::kRowPointerSize > kMaxEntrySize) {
        throw InvalidArgument(sys::Tr("index entry too long"));
      }
      entries.push_back(keys);
    }
    const ByteVector encoded =
        encoder_.Encode(row, [this](std::uint16_t c, const ByteVector& d) { return StoreLongValue(c, d); });
    const RowId id = rows_.Add(encoded);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The pointer can only be added now, because the page and row are known only after
      // rows_.Add.
      AppendRowPointer(entries[i], id.page, id.row);
      index_entries_[i]->Add(entries[i]);
    }
  } catch (...) {
    last_auto_number_ = previous_auto;
    throw;
  }
  // The count rises only after the row and all its entries are in.
  ++row_count_;
  return auto_number;
}

void TableBuilder::Finish() {
  // A repeated call does nothing.
  if (finished_) return;
  finished_ = true;
  // Flushing first closes the last pages, so pages_with_free_space reads the saved last free
  // space.
  rows_.Flush();
  for (auto& [column, writer] : long_values_) writer->Flush();

  TableFacts facts;
  facts.row_count = row_count_;
  facts.last_auto_number = static_cast<std::uint32_t>(last_auto_number_);
  std::vector<IndexTree> trees;
  for (std::size_t i = 0; i < index_entries_.size(); ++i) {
    const IndexLayout& index = layout_.indexes[i];
    try {
      trees.push_back(WriteIndexTree(store_, tdef_page_, *index_entries_[i],
                                     (index.flags & layout::tdef::kIndexUnique) != 0));
    } catch (const Error& e) {
      if (e.code() != ErrorCode::kInvalidArgument) throw;
      // The tree's reason is reworded with the table and index names. Other errors pass up
      // unchanged.
      throw InvalidArgument(sys::Tr("table %1, index %2: %3", layout_.name, index.name, ReasonOf(e)));
    }
  }
  index_entries_.clear();

  // The maps live as rows of pages owned by no table.
  RowPageWriter maps(store_, OwnerTable(0));
  auto AddMap = [this, &maps](std::vector<std::uint32_t> pages) {
    // Each page list is sorted before its map row is built.
    std::sort(pages.begin(), pages.end());
    // The map row's packed id is page << 8 | row. For example, page 40, row 3 gives 10243.
    return maps.Add(BuildUsageMapRow(store_, pages)).packed();
  };
  facts.owned_map = AddMap(rows_.pages());
  facts.free_map = AddMap(rows_.pages_with_free_space());
  for (const auto& tree : trees) facts.indexes.push_back({tree.root, AddMap(tree.pages)});
  for (const auto& [column, writer] : long_values_) {
    LongValueFacts lv;
    lv.column = column;
    lv.owned_map = AddMap(writer->pages());
    lv.free_map = AddMap(writer->pages_with_free_space());
    facts.long_values.push_back(lv);
  }
  // The map page is written before the definition that points at its rows.
  maps.Flush();
  WriteTableDefinition(store_, tdef_page_, layout_, facts);
}

}  // namespace jet::writer
