/*
 * Loads a table definition from its chain of pages into one byte buffer, then decodes it section
 * by section: the fixed block of counts and map pointers, physical index counters, columns, column
 * names, physical index descriptions, logical indexes, their names, and the long-value map list.
 * Each section starts where the previous one ended, so the order of the loops in Parse cannot
 * change. Offsets within a section come from the Format of the file. Locate maps a buffer offset
 * back to the page and in-page offset it was copied from.
 */
#include "TableDef.h"

#include <algorithm>
#include <set>

#include "Text.h"

namespace jet {

namespace {

// A definition never needs more: 255 columns with long names and 32 indexes
// fit in a few pages. The bound stops a cyclic or endless page chain.
constexpr std::size_t kMaxDefinitionPages = 64;

// A cursor over the definition's bytes for its variable-length names, each preceded by a length of
// one or two bytes as the format says.
class Reader {
 public:
  Reader(const Bytes& bytes, std::size_t offset) : bytes_(bytes), offset_(offset) {}
  std::size_t offset() const { return offset_; }
  void Skip(std::size_t n) {
    bytes_.Check(offset_, n);
    offset_ += n;
  }
  std::string Name(const Format& format) {
    std::size_t length = format.name_length_size == 1 ? bytes_.U8(offset_) : bytes_.U16(offset_);
    offset_ += format.name_length_size;
    auto raw = bytes_.Slice(offset_, length);
    offset_ += length;
    return DecodeText(raw, format.version);
  }

 private:
  const Bytes& bytes_;
  std::size_t offset_;
};

}  // namespace

TableDef TableDef::Load(const Pager& pager, std::uint32_t page) {
  const Format& format = pager.format();
  TableDef def;
  def.page_size_ = format.page_size;
  std::set<std::uint32_t> seen;
  std::uint32_t next = page;
  while (true) {
    pager.CheckPageNumber(next, sys::Tr("a table definition"));
    // A page seen before means a loop; a 65th distinct page means a chain too long. Either way at
    // most 64 pages are ever read.
    if (!seen.insert(next).second || seen.size() > kMaxDefinitionPages) {
      throw Damaged(sys::Tr("the table definition at page %1 continues in a loop or without end", page));
    }
    Page current = pager.ReadTyped(next, page_type::kTableDef, sys::Tr("a table definition"));
    def.pages_.push_back(next);
    const auto& b = current.bytes();
    // The first page is kept whole, so its buffer offsets equal its page offsets; each later page
    // adds only what follows its header, making the buffer read as one long page.
    const std::size_t from = def.bytes_.empty() ? 0 : table_def::kContinuationHeader;
    def.bytes_.insert(def.bytes_.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.end());
    // A next-page number of 0 ends the chain.
    next = current.U32(format.tdef_next_page);
    if (next == 0) break;
  }
  def.Parse(format);
  return def;
}

void TableDef::Parse(const Format& format) {
  const Bytes b(bytes_, "table definition at page", page());
  // The count's offset is kept next to its value, so its place in the buffer is known later.
  row_count_offset_ = format.tdef_row_count;
  row_count_ = b.U32(format.tdef_row_count);
  table_type_ = b.U8(format.tdef_table_type);
  var_column_count_ = b.U16(format.tdef_var_column_count);
  const std::uint16_t column_count = b.U16(format.tdef_column_count);
  const std::uint32_t index_count = b.U32(format.tdef_index_count);
  const std::uint32_t real_index_count = b.U32(format.tdef_real_index_count);
  owned_pages_map_ = b.U32(format.tdef_owned_pages);
  free_pages_map_ = b.U32(format.tdef_free_pages);
  last_autonumber_ = b.U32(format.tdef_autonumber);

  // Each count is checked against the bytes it needs before anything is kept,
  // so a huge count from a hostile file fails instead of allocating.
  std::size_t at = format.tdef_block_end;
  b.Check(at, static_cast<std::size_t>(real_index_count) * format.real_index_counter_size);
  for (std::uint32_t i = 0; i < real_index_count; ++i) {
    RealIndex index;
    // As with the row count, the offset of each entry count is kept along with the count.
    index.entry_count_offset = at + format.real_index_counter_entries;
    index.entry_count = b.U32(index.entry_count_offset);
    real_indexes_.push_back(index);
    at += format.real_index_counter_size;
  }

  b.Check(at, static_cast<std::size_t>(column_count) * format.column_size);
  for (std::uint16_t i = 0; i < column_count; ++i) {
    Column c;
    c.type = b.U8(at + format.column_type);
    c.number = b.U16(at + format.column_number);
    c.var_index = b.U16(at + format.column_var_index);
    c.flags = b.U8(at + format.column_flags);
    c.fixed_offset = b.U16(at + format.column_fixed_offset);
    c.length = b.U16(at + format.column_length);
    c.sort_order.locale = b.U16(at + format.column_sort_order);
    // A sort order is two bytes in some formats and four in others; only the four-byte form has
    // the last two fields.
    if (format.column_sort_order_size == 4) {
      c.sort_order.unknown = b.U8(at + format.column_sort_order + 2);
      c.sort_order.version = b.U8(at + format.column_sort_order + 3);
    }
    columns_.push_back(c);
    at += format.column_size;
  }
  // Names follow all the column descriptors, in the same order as the columns.
  Reader names(b, at);
  for (Column& c : columns_) c.name = names.Name(format);
  at = names.offset();

  b.Check(at, static_cast<std::size_t>(real_index_count) * format.real_index_size);
  for (RealIndex& index : real_indexes_) {
    // Each description has kMaxColumns slots of three bytes: a column number, then a flags byte.
    // Empty slots are dropped, so columns lists only the used ones, in slot order.
    for (std::size_t i = 0; i < real_index::kMaxColumns; ++i) {
      const std::size_t slot = at + format.real_index_columns + 3 * i;
      const std::uint16_t number = b.U16(slot);
      if (number == real_index::kNoColumn) continue;
      index.columns.push_back({number, (b.U8(slot + 2) & real_index::kColumnAscending) != 0});
    }
    index.flags = b.U8(at + format.real_index_flags);
    index.root_offset = at + format.real_index_root;
    index.root_page = b.U32(index.root_offset);
    // The index's usage map pointer sits in the four bytes just before its root page field.
    index.used_pages_map = b.U32(at + format.real_index_root - 4);
    at += format.real_index_size;
  }

  b.Check(at, static_cast<std::size_t>(index_count) * format.logical_index_size);
  for (std::uint32_t i = 0; i < index_count; ++i) {
    LogicalIndex index;
    index.real = b.U32(at + format.logical_index_real);
    index.type = b.U8(at + format.logical_index_type);
    index.rel_role = b.U8(at + format.logical_index_rel_role);
    index.rel_table = b.U32(at + format.logical_index_rel_table);
    index.cascade_deletes = b.U8(at + format.logical_index_cascade_deletes) != 0;
    // Checked here so that later code can index real_indexes_ by index.real without going out of
    // range.
    if (index.real >= real_index_count) {
      throw Damaged(sys::Tr("%1: logical index %2 names physical index %3 of %4", b.what(), i, index.real,
                            real_index_count));
    }
    logical_indexes_.push_back(index);
    at += format.logical_index_size;
  }
  Reader index_names(b, at);
  for (LogicalIndex& index : logical_indexes_) index.name = index_names.Name(format);
  // The declared length, capped at the buffer's size.
  const std::size_t end = std::min<std::size_t>(b.U32(format.tdef_length), b.size());
  // The length, counted as the bytes are kept here, ends what follows.
  const Bytes defined(b.data().first(std::max(end, index_names.offset())), "table definition at page", page());
  ParseLongValueMaps(defined, index_names.offset());
}

void TableDef::ParseLongValueMaps(const Bytes& b, std::size_t at) {
  // Column number, owned pages, free pages; a column number of 0xffff ends
  // the list. Definitions that end before it list none.
  constexpr std::uint16_t kEnd = 0xffff;
  constexpr std::size_t kEntrySize = 10;
  // Entries are ten bytes: a two-byte column number, then the owned-pages and free-pages map
  // pointers of four bytes each. An entry cut short by the end of the bytes ends the list.
  while (at + 2 <= b.size()) {
    const std::uint16_t column = b.U16(at);
    if (column == kEnd || at + kEntrySize > b.size()) return;
    long_value_maps_.push_back({column, b.U32(at + 2), b.U32(at + 6)});
    at += kEntrySize;
  }
}

// Compares with SameName and returns the first match, or null.
const Column* TableDef::FindColumn(std::string_view name) const {
  auto it = std::find_if(columns_.begin(), columns_.end(),
                         [&](const Column& c) { return SameName(c.name, name); });
  return it == columns_.end() ? nullptr : &*it;
}

// The first column with that number, or null.
const Column* TableDef::ColumnByNumber(std::uint16_t number) const {
  auto it = std::find_if(columns_.begin(), columns_.end(), [&](const Column& c) { return c.number == number; });
  return it == columns_.end() ? nullptr : &*it;
}

// The field must lie on one page, so it can be rewritten in place there.
TableDef::Location TableDef::Locate(std::size_t offset, std::size_t length) const {
  // The first page holds page_size bytes of the definition, each continuation
  // page_size - 8 more.
  std::size_t page_index = 0;
  std::size_t in_page = offset;
  std::size_t capacity = page_size_;
  // With a page size of 4096, offset 5000 passes the first page's 4096 bytes, leaving 904 on the
  // second page.
  while (in_page >= capacity) {
    in_page -= capacity;
    capacity = page_size_ - table_def::kContinuationHeader;
    ++page_index;
  }
  // Continuation pages start their share after the header: offset 904 lies at byte 912 of the
  // second page.
  const std::size_t start = page_index == 0 ? in_page : in_page + table_def::kContinuationHeader;
  // A field running past the page's end, or past the last page of the chain, cannot be located.
  if (page_index >= pages_.size() || start + length > page_size_) {
    throw Damaged(sys::Tr("table definition at page %1: a field at offset %2 straddles its pages", page(), offset));
  }
  return {pages_[page_index], static_cast<std::uint32_t>(start)};
}

}  // namespace jet
