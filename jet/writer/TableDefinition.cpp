/*
 * Turns a finished TableLayout and the facts gathered while its rows were written (row count, last
 * autonumber, usage map pointers, index roots) into one table definition block, then stores it
 * over a chain of pages. Serialize builds the whole block in memory. WriteTableDefinition cuts it
 * into pages, writing the first at the page the caller gives and allocating each further page only
 * while bytes remain.
 */
#include "TableDefinition.h"

#include <algorithm>
#include <array>

#include "Text.h"
#include "jet/Error.h"

namespace jet::writer {

namespace td = layout::tdef;

namespace {

// The prefix counts bytes of the UTF-16 form, not characters: "Id" gives prefix 4, then 4 bytes.
void AppendName(ByteVector& out, const std::string& name) {
  const ByteVector encoded = Utf16Bytes(Utf8ToUtf16(name));
  AppendU16(out, static_cast<std::uint32_t>(encoded.size()));
  out.insert(out.end(), encoded.begin(), encoded.end());
}

void AppendColumn(ByteVector& out, const TableLayout& layout, const ColumnLayout& c) {
  std::array<std::uint8_t, kFormat.column_size> e{};
  namespace col = td::column;
  e[kFormat.column_type] = static_cast<std::uint8_t>(c.code);
  PutU32(e.data() + col::kMagic, td::kMagic);
  PutU16(e.data() + kFormat.column_number, c.number);
  PutU16(e.data() + kFormat.column_var_index, c.var_index);
  PutU16(e.data() + col::kNumberAgain, layout.system ? 0 : c.number);
  // Access names the sort order on every column, not only on text; the
  // version byte after it stays 0, "General - Legacy", as IndexKey.cpp builds keys.
  PutU16(e.data() + col::kSortOrder, layout::header::kSortOrderGeneral);
  e[kFormat.column_flags] = c.flags;
  e[col::kExtFlags] = c.ext_flags;
  PutU16(e.data() + kFormat.column_fixed_offset, c.fixed_offset);
  // Long value columns state length 0, since their data lives on memo pages and not in the row.
  PutU16(e.data() + kFormat.column_length, c.is_long_value() ? 0 : c.length);
  out.insert(out.end(), e.begin(), e.end());
}

void AppendRealIndex(ByteVector& out, const IndexLayout& index, const IndexFacts& facts) {
  AppendU32(out, td::kIndexMagic);
  // Every entry has exactly kMaxIndexColumns slots. An index on 2 columns fills 2 of them and
  // writes 0xffff with a 0 flag byte in the rest.
  for (std::size_t i = 0; i < td::kMaxIndexColumns; ++i) {
    if (i < index.columns.size()) {
      AppendU16(out, index.columns[i]);
      out.push_back(td::kIndexColumnAscending);
    } else {
      AppendU16(out, 0xffff);
      out.push_back(0);
    }
  }
  AppendU32(out, facts.usage_map);
  AppendU32(out, facts.root_page);
  AppendU32(out, 0);
  out.push_back(index.flags);
  out.insert(out.end(), 5, 0);
}

// Logical index `number` points to real index `number`, so both lists pair one to one in the same
// order.
void AppendLogicalIndex(ByteVector& out, std::uint32_t number, const IndexLayout& index) {
  AppendU32(out, td::kMagic);
  AppendU32(out, number);
  AppendU32(out, number);  // the real index behind it
  out.push_back(0);         // no related table
  AppendU32(out, 0xffffffffu);
  AppendU32(out, 0);
  out.push_back(td::kNoCascade);
  out.push_back(td::kNoCascade);
  out.push_back(index.logical_type);
  out.insert(out.end(), 4, 0);
}

ByteVector Serialize(const TableLayout& layout, const TableFacts& facts) {
  // Starts zero-filled at the fixed header's size, so header fields left unset stay 0 and each
  // section below is appended after the header.
  ByteVector out(kFormat.tdef_block_end, 0);
  out[0] = page_type::kTableDef;
  out[1] = 0x01;
  PutU32(out.data() + td::kMagicOffset, td::kMagic);
  PutU32(out.data() + kFormat.tdef_row_count, facts.row_count);
  PutU32(out.data() + kFormat.tdef_autonumber, facts.last_auto_number);
  out[td::kAutoNumberFlagOffset] = 0x01;
  out[kFormat.tdef_table_type] = layout.system ? table_type::kSystem : table_type::kUser;
  const auto columns = static_cast<std::uint32_t>(layout.columns.size());
  const auto indexes = static_cast<std::uint32_t>(layout.indexes.size());
  // Both column counts are equal, and so are both index counts, because each logical index here
  // has its own real index.
  PutU16(out.data() + kFormat.tdef_max_columns, columns);
  PutU16(out.data() + kFormat.tdef_var_column_count, layout.var_count);
  PutU16(out.data() + kFormat.tdef_column_count, columns);
  PutU32(out.data() + kFormat.tdef_index_count, indexes);
  PutU32(out.data() + kFormat.tdef_real_index_count, indexes);
  PutU32(out.data() + kFormat.tdef_owned_pages, facts.owned_map);
  PutU32(out.data() + kFormat.tdef_free_pages, facts.free_map);

  for (std::uint32_t i = 0; i < indexes; ++i) {
    AppendU32(out, 0);
    AppendU32(out, facts.row_count);
    AppendU32(out, 0);
  }
  // Readers walk these sections in this order, so the order must not change.
  for (const auto& c : layout.columns) AppendColumn(out, layout, c);
  for (const auto& c : layout.columns) AppendName(out, c.name);
  for (std::uint32_t i = 0; i < indexes; ++i) AppendRealIndex(out, layout.indexes[i], facts.indexes[i]);
  for (std::uint32_t i = 0; i < indexes; ++i) AppendLogicalIndex(out, i, layout.indexes[i]);
  for (const auto& index : layout.indexes) AppendName(out, index.name);
  for (const auto& lv : facts.long_values) {
    AppendU16(out, lv.column);
    AppendU32(out, lv.owned_map);
    AppendU32(out, lv.free_map);
  }
  AppendU16(out, td::kEndMarker);
  // The length counts the first page's header too.
  PutU32(out.data() + kFormat.tdef_length, static_cast<std::uint32_t>(out.size()));
  return out;
}

}  // namespace

void WriteTableDefinition(PageStore& store, std::uint32_t first_page, const TableLayout& layout,
                          const TableFacts& facts) {
  // Serialize reads facts.indexes by layout index position, so a mismatch is rejected before any
  // page is written.
  if (facts.indexes.size() != layout.indexes.size()) throw InvalidArgument(sys::Tr("index facts missing"));
  const ByteVector def = Serialize(layout, facts);
  std::array<std::uint8_t, layout::kPageSize> page{};
  std::size_t at = 0;
  std::uint32_t current = first_page;
  while (true) {
    page.fill(0);
    std::size_t room = layout::kPageSize;
    std::size_t put = 0;
    if (at == 0) {
      // The block already begins with the first page's header, so it is copied from offset 0.
      put = std::min(def.size(), room);
      std::copy_n(def.begin(), put, page.begin());
    } else {
      page[0] = page_type::kTableDef;
      page[1] = 0x01;
      room -= table_def::kContinuationHeader;
      put = std::min(def.size() - at, room);
      std::copy_n(def.begin() + static_cast<std::ptrdiff_t>(at), put,
                  page.begin() + table_def::kContinuationHeader);
    }
    // This counts header bytes plus copied bytes. The free-space figure takes 8 more off and stops
    // at 0 instead of wrapping.
    const std::size_t used = layout::kPageSize - room + put;
    PutU16(page.data() + td::kFreeSpaceOffset,
            static_cast<std::uint32_t>(layout::kPageSize - used >= 8 ? layout::kPageSize - used - 8 : 0));
    at += put;
    // A next page is allocated only while bytes remain, so the last page stores 0 as its next
    // page. A block one byte longer than a page puts that byte on a second page, after its header.
    const std::uint32_t next = at < def.size() ? store.Allocate() : 0;
    PutU32(page.data() + kFormat.tdef_next_page, next);
    store.Write(current, page.data());
    if (next == 0) break;
    current = next;
  }
}

}  // namespace jet::writer
