/*
 * Walks one table through its usage maps and checks that every listed page belongs where the map
 * says. Each data page's row offset table and rows are read, moved rows and memo or OLE values are
 * followed, and every problem goes to a CheckReport instead of ending the walk. Run calls Maps for
 * the order of the maps and CheckMap for each; pages go through CheckMappedPage, and data pages
 * through CheckDataPage, CheckSlots, CheckLiveRow, CheckRowData and CheckLongValue. Bitmaps filled
 * by earlier maps are read by later checks; the live rows found are returned for the index check;
 * when PageClaims is given, every page this table uses is recorded against it.
 */
#include "TableWalk.h"

#include <algorithm>
#include <unordered_set>

#include "IndexPage.h"
#include "MovedRow.h"
#include "UsageMap.h"

namespace jet {

using sys::Tr;
using sys::TrC;
using sys::TrN;

// An indirect map's row lists, four bytes each from kIndirectPages on, the pages that hold its
// bitmap. Each of them that is nonzero and inside the file is recorded as in use. A map of any
// other kind, or an empty row, adds nothing.
void AccountBitmapPages(const Pager& pager, std::uint32_t map_pointer, PageClaims& claims) {
  const std::vector<std::uint8_t> row = ReadRowAt(pager, map_pointer, sys::Tr("a usage map"));
  if (row.empty() || row[0] != usage_map::kIndirect) return;
  for (std::size_t at = usage_map::kIndirectPages; at + 4 <= row.size(); at += 4) {
    const std::uint32_t page = GetU32(row.data() + at);
    if (page != 0 && page < pager.page_count()) claims.Account(page);
  }
}

// A data page whose owner field holds the shared long-value marker rather than a table's
// definition page.
bool HoldsLongValues(const Page& page, const Format& format) {
  return page.type() == page_type::kData && page.U32(format.data_owner) == kLongValueOwner;
}

// long_value_parts_left_ caps the parts of long values followed across the whole table at 256 per
// page of the file, so values that share parts repeatedly cannot keep the walk going without end.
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
  // With claims, the table gets an id for later Claim calls, and its definition pages are recorded
  // as in use.
  if (claims_ != nullptr) {
    claim_id_ = claims_->AddTable(name);
    for (std::uint32_t page : def_.pages()) claims_->Account(page);
  }
  // Ranges are kept only for Long columns flagged as autonumber; other autonumber types are not
  // tracked.
  for (const Column& column : def_.columns()) {
    const bool incrementing = (column.flags & column_flag::kAutoNumber) != 0 &&
                              static_cast<ColumnCode>(column.type) == ColumnCode::kLong;
    if (incrementing) autonumbers_.push_back({&column, std::nullopt, std::nullopt});
  }
}

void TableWalk::Add(ProblemKind kind, std::optional<std::uint32_t> page, sys::Text what, Remedy remedy) {
  report_.Add(name_, kind, page, std::move(what), remedy);
}

// Finish runs before anything reads rows_, and the counts are checked only once every data page
// has been walked.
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
  // Each long-value column adds two maps; a column number matching no column names the map by its
  // number.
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
    // The index number travels with the map, so a mismatch can offer a rebuild of that index.
    maps.push_back({MapKind::kIndex, def_.real_indexes()[i].used_pages_map, Tr("pages of index %1", index_name), 0,
                    static_cast<std::uint32_t>(i)});
  }
  maps.push_back({MapKind::kData, def_.owned_pages_map(), TrC("map", "data pages")});
  // Last, because CheckMappedPage tests its pages against data_pages_, which only the data map
  // fills.
  maps.push_back({MapKind::kFreeSpace, def_.free_pages_map(), Tr("pages with free space")});
  return maps;
}

void TableWalk::CheckMap(const MapSpec& map) {
  // The map pointer is a row pointer: page and row of the row holding the map.
  const RowPointer at = RowPointer::FromRaw(map.pointer);
  // Jet leaves out the maps it has no use for (a memo column's pages with
  // free space, mostly) by pointing at page 0, which holds no rows.
  if (at.page == 0) return;
  // The column's bitmap exists before its map is walked, so LongValuePart can tell a value's page
  // was not listed; a second map for the same column reuses it.
  if (map.kind == MapKind::kLongValue && LongValuePages(map.column) == nullptr) {
    long_value_pages_.emplace_back(map.column, PageBitmap(pager_.page_count()));
  }
  // The page holding the map's row is itself in use.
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
  // A page that fails the test is reported and neither checked further nor claimed.
  if (auto wrong = Mismatch(map, page)) {
    // A page that is no index page of this table is none of this index's:
    // its map, rebuilt with the index, lists only the pages the index uses.
    const Remedy remedy = map.kind == MapKind::kIndex ? Remedy{Remedy::Kind::kRebuildIndex, map.index} : Remedy{};
    // Data, index and long-value maps claim their pages, so a wrong page there is an owner
    // problem; in a free-space map it is a fault of the map.
    Add(map.kind == MapKind::kData || map.kind == MapKind::kIndex || map.kind == MapKind::kLongValue
            ? ProblemKind::kPageOwner
            : ProblemKind::kUsageMap,
        number, Tr("listed among its %1, but %2", map.lists, *wrong), remedy);
    return;
  }
  switch (map.kind) {
    case MapKind::kData:
      // Set before the page is checked, so a damaged data page still counts as listed when the
      // free-space map is compared.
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
      // Returns before claiming: the page was claimed once already as a data page, and claiming it
      // again would report it as listed twice.
      return;
    case MapKind::kLongValueFreeSpace:
    case MapKind::kIndex:
      break;
  }
  // Pages with free space of long values are not claimed either.
  if (map.kind == MapKind::kLongValueFreeSpace || claims_ == nullptr) return;
  // Claim gives the name of the table that claimed the page first, when there was one.
  if (const std::string* first = claims_->Claim(claim_id_, number)) {
    Add(ProblemKind::kPageOwner, number,
        *first == name_ ? Tr("listed twice among the maps of this table")
                        : Tr("listed both by this table and by table %1", *first));
  }
}

// Null when the page fits the map. Data and index pages must carry this table's definition page as
// owner; long-value pages only need the shared long-value marker.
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

// A linear search over the few long-value columns; null when the column has no map.
PageBitmap* TableWalk::LongValuePages(std::uint16_t column) {
  for (auto& [number, pages] : long_value_pages_) {
    if (number == column) return &pages;
  }
  return nullptr;
}

// Names the owner as well as the shown code can: by table name when claims knows the definition
// page, then by the long-value marker, else by page number.
sys::Text TableWalk::BelongsTo(std::uint32_t definition_page) const {
  if (claims_ != nullptr) {
    if (const std::string* owner = claims_->NameOfTable(definition_page)) return Tr("it belongs to table %1", *owner);
  }
  if (definition_page == kLongValueOwner) return Tr("it holds memo and OLE values");
  return Tr("it belongs to the table whose definition is on page %1", definition_page);
}

// ---- rows

namespace {

// A page holds at most this many rows: a row pointer has one byte for the row.
constexpr std::uint32_t kMaxRowsPerPage = 255;

namespace lv = layout::longvalue;

bool IsLongValue(const Column& column) {
  const auto code = static_cast<ColumnCode>(column.type);
  return code == ColumnCode::kMemo || code == ColumnCode::kOle;
}

// Jet 4 text is UTF-16, two bytes a character, unless it starts with the
// mark of the compressed form.
bool IsOddPlainText(const Column& column, std::span<const std::uint8_t> value) {
  // A five-byte Jet 4 text value without the compressed mark is reported, since half a UTF-16
  // character cannot be stored.
  const bool compressed = value.size() >= 2 && value[0] == compressed_text::kMark0 && value[1] == compressed_text::kMark1;
  return static_cast<ColumnCode>(column.type) == ColumnCode::kText && value.size() % 2 != 0 && !compressed;
}

// The walk has followed as many parts of long values as the file can hold.
class PartsUsedUp {};

// Thrown inside CheckLongValue and LongValuePart and caught in CheckLongValue, so each bad value
// yields exactly one problem.
class LongValueProblem {
 public:
  explicit LongValueProblem(sys::Text what) : what_(std::move(what)) {}
  const sys::Text& what() const { return what_; }

 private:
  sys::Text what_;
};

}  // namespace

// A row offset table that does not fit the page ends the check of that page, reported against it.
void TableWalk::CheckDataPage(const Page& page) {
  std::optional<DataPage> data;
  try {
    data.emplace(page, format_);
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    Add(ProblemKind::kDataPage, page.number(), Tr("its row offset table does not fit the page: %1", e.message()));
    return;
  }
  CheckSlots(page, *data);
}

void TableWalk::CheckSlots(const Page& page, const DataPage& data) {
  // Where the row offset table ends: no row may start before it.
  const std::uint32_t table_end = data.slot_offset(data.row_count());
  const std::uint32_t page_size = format_.page_size;
  // Reported, yet the slots are still read; the second loop below stops at row 255, so page << 8 |
  // r keeps the row within its byte.
  if (data.row_count() > kMaxRowsPerPage) {
    Add(ProblemKind::kDataPage, page.number(),
        Tr("its row offset table holds %1 rows, more than a page can (%2)", data.row_count(), kMaxRowsPerPage));
  }
  // Rows lie from the end of the page down, each ending where the one before
  // it starts: after a row that lies elsewhere, where a row ends is unknown.
  constexpr std::uint32_t kOutside = 0;
  constexpr std::uint32_t kEndUnknown = 0xffffffffu;
  std::uint32_t previous = page_size;
  bool previous_known = true;
  std::uint32_t lowest = page_size;
  std::vector<std::uint32_t> ends(data.row_count(), kOutside);
  for (std::uint32_t r = 0; r < data.row_count(); ++r) {
    const std::uint32_t start = data.raw_slot(r) & row_flag::kOffsetMask;
    // A row starting outside keeps its end kOutside and is skipped below; the row after it gets an
    // unknown end.
    if (start < table_end || start > page_size) {
      Add(ProblemKind::kDataPage, page.number(),
          Tr("row %1 starts at byte %2, outside the page's row area (bytes %3 to %4)", r, start, table_end,
             page_size));
      previous_known = false;
      continue;
    }
    // With a page of 4096: row 0 starts at 4000 and ends at 4096, row 1 starts at 3900, row 2 at
    // 3950 overlaps and is skipped, and row 3, starting at 3800, gets an unknown end, because
    // previous_known is false after the overlap.
    if (start > previous) {
      Add(ProblemKind::kDataPage, page.number(), Tr("row %1 overlaps the row before it", r));
      previous_known = false;
      continue;
    }
    ends[r] = previous_known ? previous : kEndUnknown;
    previous = start;
    previous_known = true;
    // The lowest valid start bounds the free area: invalid starts never reach here, so lowest is
    // never below table_end.
    lowest = std::min(lowest, start);
  }
  const std::uint32_t free_space = page.U16(format_.data_free_space);
  // With the table ending at 40 and the lowest row at 3800, at most 3760 bytes can be free.
  if (free_space > lowest - table_end) {
    Add(ProblemKind::kDataPage, page.number(),
        Tr("it counts %1 bytes as free, but only %2 lie between its row offset table and its rows", free_space,
           lowest - table_end));
  }
  for (std::uint32_t r = 0; r < data.row_count() && r <= kMaxRowsPerPage; ++r) {
    // Deleted rows and rows outside the page are not live, so they are neither counted nor read.
    if (ends[r] == kOutside || (data.raw_slot(r) & row_flag::kDeleted) != 0) continue;
    if (ends[r] == kEndUnknown) {
      // Counted as live, so the row count still holds, but its data is not checked.
      rows_.Add(page.number() << 8 | r);  // a row, but of bytes no one can tell
      continue;
    }
    RowSlot slot;
    slot.raw = data.raw_slot(r);
    slot.start = slot.raw & row_flag::kOffsetMask;
    slot.end = ends[r];
    CheckLiveRow(page, slot, r);
  }
}

void TableWalk::CheckLiveRow(const Page& page, const RowSlot& slot, std::uint32_t row) {
  const auto bytes = page.view().Slice(slot.start, slot.end - slot.start);
  rows_.Add(page.number() << 8 | row);
  // A moved row's bytes hold a pointer to where its data lies; the data is checked under that page
  // and row, not this slot's.
  if (!slot.moved()) {
    CheckRowData(page.number(), row, bytes);
    return;
  }
  if (auto moved = FollowMoved(page.number(), row, bytes)) {
    const RowPointer at = RowPointer::FromRaw(GetU32(bytes.data()));
    CheckRowData(at.page, at.row, *moved);
  }
}

std::optional<std::vector<std::uint8_t>> TableWalk::FollowMoved(std::uint32_t page, std::uint32_t row,
                                                                std::span<const std::uint8_t> bytes) {
  try {
    // Pages are read through cache_, shared with the long-value lookups.
    const MovedRowData data = FollowMovedRow(format_, pager_.page_count(), def_.page(), page, row, bytes,
                                             [this](std::uint32_t number) { return cache_.Get(number); });
    // A true from Add is taken as the target having been reached already by another moved row.
    if (moved_to_.Add(data.pointer)) {
      Add(ProblemKind::kMovedRow, RowPointer::FromRaw(data.pointer).page,
          Tr("row %1 holds the data of two moved rows", RowPointer::FromRaw(data.pointer).row));
    }
    const auto found = data.bytes();
    return std::vector<std::uint8_t>(found.begin(), found.end());
  } catch (const MovedRowProblem& problem) {
    Add(ProblemKind::kMovedRow, page, problem.what());
    return std::nullopt;
  }
}

// Any damage met while reading the row ends that row only, reported as one problem.
void TableWalk::CheckRowData(std::uint32_t page, std::uint32_t row, std::span<const std::uint8_t> bytes) {
  try {
    const RowReader reader(format_, def_, bytes, page);
    // Reports a stored count of variable-length columns that the reader found impossible, then
    // reads the row with the count its columns take.
    if (const auto stored = reader.impossible_var_count()) {
      Add(ProblemKind::kRow, page,
          Tr("row %1 counts %2 variable-length columns, which cannot be: it was read with the %3 its columns take",
             row, *stored, reader.var_count()));
    }
    for (const Column& column : def_.columns()) {
      const auto value = reader.Value(column);
      if (!value) continue;
      if (IsLongValue(column)) {
        CheckLongValue(page, row, column, *value);
      } else if (format_.version == JetVersion::kJet4 && IsOddPlainText(column, *value)) {
        Add(ProblemKind::kRow, page,
            Tr("row %1, column %2: its text is %3 bytes long, an odd number, which Jet 4 never stores: the mark "
               "of its compressed form may have been overwritten",
               row, column.name, value->size()));
      }
    }
    // Each autonumber column's lowest and highest values widen row by row: after 5, -3 and 9 the
    // range is -3 to 9.
    for (AutoNumberRange& range : autonumbers_) {
      const auto value = ReadInteger(reader, range.column);
      if (!value) continue;
      range.low = std::min(range.low.value_or(*value), *value);
      range.high = std::max(range.high.value_or(*value), *value);
    }
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    Add(ProblemKind::kRow, page, Tr("row %1 cannot be read: %2", row, e.message()));
  }
}

std::vector<std::uint8_t> TableWalk::LongValuePart(const Column& column, std::uint32_t pointer) {
  // The budget is spent before any check, so bad pointers use it up too; once it reaches zero
  // every later part throws PartsUsedUp.
  if (long_value_parts_left_ == 0) throw PartsUsedUp();
  --long_value_parts_left_;
  const RowPointer at = RowPointer::FromRaw(pointer);
  // Page 0 holds no rows, and pages past the end cannot be read.
  if (at.page == 0 || at.page >= pager_.page_count()) {
    throw LongValueProblem(Tr("it points at page %1, which lies outside the file", at.page));
  }
  const Page& page = cache_.Get(at.page);
  if (!HoldsLongValues(page, format_)) {
    throw LongValueProblem(Tr("it points at page %1, which holds no memo or OLE values", at.page));
  }
  // Checked only for columns whose map was walked; a column without one skips this test.
  if (const PageBitmap* listed = LongValuePages(column.number); listed != nullptr && !listed->test(at.page)) {
    throw LongValueProblem(Tr("it lies on page %1, which the column's map of long-value pages does not list", at.page));
  }
  // Jet lists the long-value pages of its own tables' columns, not always
  // those of a user's: a page a value lies on is in use either way.
  if (claims_ != nullptr) claims_->Account(at.page);
  try {
    // Damage found while reading the slot becomes a long-value problem, reported against the row
    // that points here.
    const RowSlot slot = DataPage(page, format_).Slot(at.row);
    if (slot.deleted()) throw LongValueProblem(Tr("it points at row %1 of page %2, which is deleted", at.row, at.page));
    const auto bytes = page.view().Slice(slot.start, slot.end - slot.start);
    return {bytes.begin(), bytes.end()};
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    throw LongValueProblem(Tr("it points at row %1 of page %2: %3", at.row, at.page, e.message()));
  }
}

void TableWalk::CheckLongValue(std::uint32_t page, std::uint32_t row, const Column& column,
                               std::span<const std::uint8_t> field) {
  try {
    if (field.size() < lv::kFieldSize) throw LongValueProblem(Tr("its stored field is cut short"));
    // The first four bytes hold the value's length in their low 24 bits and its kind in the top
    // byte; the next four hold a pointer to its first part.
    const std::uint32_t head = GetU32(field.data());
    const std::uint32_t length = head & 0xffffffu;
    const auto kind = static_cast<std::uint8_t>(head >> 24);
    const std::uint32_t pointer = GetU32(field.data() + 4);
    std::uint64_t found = 0;
    if (kind == lv::kInline) {
      // An inline value follows its field header, so its length is whatever bytes remain.
      found = field.size() - lv::kFieldSize;
    } else if (kind == lv::kSingleRow) {
      found = LongValuePart(column, pointer).size();
    } else if (kind == lv::kChain) {
      // Each part names the next; every part carries some of the value, so a
      // chain has at most as many parts as the value has bytes.
      std::unordered_set<std::uint32_t> seen;
      for (std::uint32_t next = pointer; next != 0;) {
        if (!seen.insert(next).second) throw LongValueProblem(Tr("its chain of parts loops"));
        const std::vector<std::uint8_t> part = LongValuePart(column, next);
        // A part of kChainPointerSize bytes or less would carry no data, so the limit on chain
        // length would not hold.
        if (part.size() <= lv::kChainPointerSize) throw LongValueProblem(Tr("a part of its chain holds nothing"));
        found += part.size() - lv::kChainPointerSize;
        // Stops once too many bytes are found: with a length of 100 and parts carrying 60 bytes
        // each, the walk stops at 120 and reports 100 against 120.
        if (found > length) break;
        next = GetU32(part.data());
      }
    } else {
      throw LongValueProblem(Tr("it is of kind %1, which Jet does not write", kind));
    }
    if (found != length) throw LongValueProblem(Tr("it says it holds %1 bytes, but holds %2", length, found));
  } catch (const LongValueProblem& problem) {
    Add(ProblemKind::kLongValue, page, Tr("row %1, column %2: %3", row, column.name, problem.what()));
  } catch (const PartsUsedUp&) {
    // Noted once per table; the values left unchecked are not reported one by one.
    if (!long_values_cut_short_) {
      report_.Note(Tr("note: table %1: the memo and OLE values share parts so often that not all were followed",
                      name_));
    }
    long_values_cut_short_ = true;
  }
}

// The highest value over the autonumber columns that hold no negative value; empty when none has
// any.
std::optional<std::int64_t> TableWalk::highest_autonumber() const {
  std::optional<std::int64_t> highest;
  for (const AutoNumberRange& range : autonumbers_) {
    if (!range.high || *range.low < 0) continue;
    highest = std::max(highest.value_or(*range.high), *range.high);
  }
  return highest;
}

void TableWalk::CheckCounts() {
  const auto live = static_cast<std::int64_t>(rows_.size());
  // Jet keeps the counts of its own tables loosely: Access's files hold
  // system tables with a few rows more than their definition counts.
  if (def_.table_type() != table_type::kSystem && live != def_.row_count()) {
    Add(ProblemKind::kRowCount, def_.page(),
        Tr("its definition counts %1, but %2", TrN("%1 row", "%1 rows", def_.row_count(), def_.row_count()),
           TrN("%1 row is stored", "%1 rows are stored", live, live)),
        {Remedy::Kind::kRowCount});
  }
  for (const AutoNumberRange& range : autonumbers_) {
    // Random autonumbers take negative values too; the counter says nothing
    // about them.
    if (!range.high || *range.low < 0) continue;
    // A value above the stored counter is reported: with 120 stored and the counter at 100, new
    // rows would again get numbers up to 120.
    if (*range.high > def_.last_autonumber()) {
      Add(ProblemKind::kAutoNumber, def_.page(),
          Tr("column %1 holds the number %2, above the autonumber counter's %3: new rows would repeat numbers",
             range.column->name, *range.high, def_.last_autonumber()),
          {Remedy::Kind::kAutoNumber});
    }
  }
}

}  // namespace jet
