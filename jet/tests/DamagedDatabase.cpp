/*
 * Keeps a database's bytes in a vector that tests edit in place, and rebuilds an in-memory file,
 * header and pager from them whenever the engine's view is needed, so lookups always see the
 * latest edits. Lookups go through the catalog and the table definition as the engine does, and
 * hand back page numbers and offsets within a page. At turns these into indexes into the vector,
 * and the U16, U32, SetU16 and SetU32 helpers read and write little-endian values through it. Any
 * lookup that reloads makes a pager handed out earlier invalid. Lookups that find nothing throw
 * std::logic_error.
 */
#include "DamagedDatabase.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "Row.h"
#include "Text.h"

namespace jet::test {

namespace {
constexpr char kPath[] = "damaged.mdb";
}  // namespace

// Loading here makes header_, format() and page_size() usable from the start, and rejects an
// encoded file at once.
DamagedDatabase::DamagedDatabase(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) { Reload(); }

void DamagedDatabase::Reload() {
  // The pager is built over *file_, so it is released before the file, and both are released
  // before the bytes are put again.
  pager_.reset();
  file_.reset();
  env_.Put(kPath, bytes_);
  file_ = env_.Open(kPath, sys::Access::kReadOnly);
  header_ = ReadHeader(*file_);
  if (header_.encoding_key != 0) throw std::logic_error("an encoded database cannot be damaged byte by byte");
  pager_ = std::make_unique<Pager>(*file_, *header_.format, PageCodec(), header_.page_count);
}

// Every call rebuilds the pager, so a reference from an earlier call must not be kept past the
// next lookup.
const Pager& DamagedDatabase::pager() {
  Reload();
  return *pager_;
}

std::uint32_t DamagedDatabase::TablePage(const std::string& table) {
  const Catalog catalog = Catalog::Read(pager());
  const CatalogEntry* entry = catalog.FindTableLike(table);
  if (entry == nullptr) throw std::logic_error("no table " + table);
  return entry->table_page();
}

TableDef DamagedDatabase::Table(const std::string& table) {
  // pager() reads the bytes afresh: once the page is known, not while it is looked up.
  const std::uint32_t page = TablePage(table);
  return TableDef::Load(pager(), page);
}

std::vector<std::uint32_t> DamagedDatabase::DataPages(const std::string& table) {
  const TableDef def = Table(table);
  std::vector<std::uint32_t> pages;
  // Table has just reloaded, so pager_ is used directly rather than reloading again through
  // pager().
  ForEachDataPage(*pager_, def, [&](const Page& page, const DataPage&) { pages.push_back(page.number()); });
  return pages;
}

std::uint32_t DamagedDatabase::PageWithRows(const std::string& table, std::uint32_t rows) {
  const TableDef def = Table(table);
  std::uint32_t found = 0;
  ForEachDataPage(*pager_, def, [&](const Page& page, const DataPage& data) {
    std::uint32_t live = 0;
    // A slot counts as live when its deleted flag is clear: five slots with two flagged give
    // three.
    for (std::uint32_t r = 0; r < data.row_count(); ++r) live += (data.raw_slot(r) & row_flag::kDeleted) == 0;
    // The first page in map order with enough live rows is kept. Zero means none found yet, which
    // leads to the throw below.
    if (found == 0 && live >= rows) found = page.number();
  });
  if (found == 0) throw std::logic_error("no page of " + table + " with enough rows");
  return found;
}

// The page is not used: the slot table starts at the same offset on every data page, with two
// bytes per row. Row 3's slot is at data_row_table + 6.
std::uint32_t DamagedDatabase::SlotOffset(std::uint32_t, std::uint32_t row) {
  return format().data_row_table + 2 * row;
}

std::uint32_t DamagedDatabase::RowStart(std::uint32_t page, std::uint32_t row) {
  // The mask drops the flag bits that share the slot's 16 bits with the row's offset.
  return U16(page, SlotOffset(page, row)) & row_flag::kOffsetMask;
}

std::pair<std::uint32_t, std::uint32_t> DamagedDatabase::ValueAt(const std::string& table, std::uint32_t page,
                                                                 std::uint32_t row, const std::string& column) {
  const TableDef def = Table(table);
  const Page read = pager_->Read(page);
  const RowSlot slot = DataPage(read, format()).Slot(row);
  const auto bytes = read.view().Slice(slot.start, slot.end - slot.start);
  const RowReader reader(format(), def, bytes, page);
  const auto value = reader.Value(*def.FindColumn(column));
  if (!value) throw std::logic_error("a null value");
  // The value's offset in the page comes from the distance between its bytes and the start of the
  // page it was read from.
  return {static_cast<std::uint32_t>(value->data() - read.bytes().data()), static_cast<std::uint32_t>(value->size())};
}

std::pair<std::uint32_t, std::uint32_t> DamagedDatabase::FindRow(const std::string& table, const std::string& column,
                                                                 const std::string& text) {
  const TableDef def = Table(table);
  const Column* wanted = def.FindColumn(column);
  if (wanted == nullptr) throw std::logic_error("no column " + column);
  std::optional<std::pair<std::uint32_t, std::uint32_t>> found;
  ForEachDataPage(*pager_, def, [&](const Page& page, const DataPage& data) {
    for (std::uint32_t r = 0; r < data.row_count() && !found; ++r) {
      const RowSlot slot = data.Slot(r);
      // Deleted and moved rows are skipped, so only rows stored in place can match.
      if (slot.deleted() || slot.moved()) continue;
      const RowReader reader(format(), def, page.view().Slice(slot.start, slot.end - slot.start), page.number());
      const auto value = reader.Value(*wanted);
      if (value && DecodeText(*value, format().version) == text) found.emplace(page.number(), r);
    }
  });
  if (!found) throw std::logic_error("no row of " + table + " with " + column + " " + text);
  return *found;
}

void DamagedDatabase::ReplaceLast(std::pair<std::uint32_t, std::uint32_t> page_and_offset, std::uint32_t length,
                                  char from, char to) {
  const auto [page, offset] = page_and_offset;
  // Counts down from length - 1 to 0, so the byte nearest the value's end is changed. A length of
  // 0 takes no step and throws.
  for (std::uint32_t i = length; i-- > 0;) {
    if (At(page, offset + i) != static_cast<std::uint8_t>(from)) continue;
    At(page, offset + i) = static_cast<std::uint8_t>(to);
    return;
  }
  throw std::logic_error(std::string("no character ") + from + " in the value");
}

std::pair<std::uint32_t, std::uint32_t> DamagedDatabase::ColumnEntry(const std::string& table,
                                                                     const std::string& column) {
  const TableDef def = Table(table);
  const auto& columns = def.columns();
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name == column; });
  if (it == columns.end()) throw std::logic_error("no column " + column);
  // Column entries follow the definition's fixed block and one counter per real index. With 2 real
  // indexes, the third column is at tdef_block_end + 2 * real_index_counter_size + 2 *
  // column_size.
  const std::size_t offset = format().tdef_block_end + def.real_indexes().size() * format().real_index_counter_size +
                             static_cast<std::size_t>(it - columns.begin()) * format().column_size;
  // Locate maps that offset in the whole definition to the page that holds it and the offset
  // within that page.
  const TableDef::Location at = def.Locate(offset, format().column_size);
  return {at.page, at.offset};
}

std::uint8_t& DamagedDatabase::At(std::uint32_t page, std::uint32_t offset) {
  // Using at() makes an offset past the end of the bytes throw std::out_of_range rather than read
  // outside them.
  return bytes_.at(static_cast<std::size_t>(page) * page_size() + offset);
}
std::uint16_t DamagedDatabase::U16(std::uint32_t page, std::uint32_t offset) {
  return static_cast<std::uint16_t>(At(page, offset) | At(page, offset + 1) << 8);
}
std::uint32_t DamagedDatabase::U32(std::uint32_t page, std::uint32_t offset) {
  return U16(page, offset) | static_cast<std::uint32_t>(U16(page, offset + 2)) << 16;
}
void DamagedDatabase::SetU16(std::uint32_t page, std::uint32_t offset, std::uint32_t value) {
  // The low byte goes first and bits above 16 are dropped, matching how U16 reads it back.
  At(page, offset) = static_cast<std::uint8_t>(value);
  At(page, offset + 1) = static_cast<std::uint8_t>(value >> 8);
}
void DamagedDatabase::SetU32(std::uint32_t page, std::uint32_t offset, std::uint32_t value) {
  SetU16(page, offset, value);
  SetU16(page, offset + 2, value >> 16);
}

}  // namespace jet::test
