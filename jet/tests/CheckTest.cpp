// tarvex-jet check: sound files say "ok", each kind of damage is found with
// its table and kind, and the file is never changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Catalog.h"
#include "CheckOpen.h"
#include "ClearRecord.h"
#include "Header.h"
#include "Pager.h"
#include "TableDef.h"
#include "DamagedDatabase.h"
#include "Journal.h"
#include "ReadThrough.h"
#include "Sharing.h"
#include "TableCheck.h"
#include "RepairExpectations.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "system/Env.h"
#include "tool/SampleDatabase.h"

namespace jet {
namespace {

// The one file name every in-memory check uses; JournalPath and ClearRecordPath derive the names
// of the files beside it from it, so the tests below look for those by this name too.
constexpr char kDb[] = "Client.mdb";
// Fixtures read from the Access fixture folder: cases on them go through test::Unavailable and are
// skipped, not failed, where the fixture cannot be had.
const test::TestDatabase kAccessOverflowV1997{"overflowTestV1997", "overflowTestV1997.mdb", "Table1", 7, true};
const test::TestDatabase kAccessTestV1997{"testV1997", "testV1997.mdb", "Table1", 0, true};
// Access-made, with relationships from Table1 to Table2 and Table3.
const test::TestDatabase kAccessIndexV2000{"indexTestV2000", "indexTestV2000.mdb", "Table1", 0, true};

// Prints the remedy's kind as its enum number and its index, so that a failed expectation can show
// a remedy without a printer for Remedy.
std::string Describe(const Remedy& remedy) {
  return "remedy " + std::to_string(static_cast<int>(remedy.kind)) + " index " + std::to_string(remedy.index);
}

// One line for each problem the report shows, with its table, kind, page when it has one, and
// remedy, then one line for each note. Problems counted past CheckReport::kShownPerKind of a kind
// are not printed.
std::string Describe(const CheckReport& report) {
  std::string text;
  for (const Problem& p : report.shown()) {
    text += "  [" + p.table + "] kind " + std::to_string(static_cast<int>(p.kind)) +
            (p.page ? " page " + std::to_string(*p.page) : "") + ", " + Describe(p.remedy) + ": " +
            p.what.English() + "\n";
  }
  for (const sys::Text& note : report.notes()) text += "  " + note.English() + "\n";
  return text;
}

// Looks only at shown problems: where more than CheckReport::kShownPerKind problems of a kind are
// found, one of that kind in a table met later is not seen here.
bool Found(const CheckReport& report, const std::string& table, ProblemKind kind) {
  for (const Problem& p : report.shown()) {
    if (p.table == table && p.kind == kind) return true;
  }
  return false;
}

// Checks kDb inside the MemEnv, so nothing on disk is read or written; default options check every
// table.
CheckResult CheckInMemory(sys::MemEnv& env, const CheckOptions& options = {}) {
  return CheckDatabase(kDb, options, &env);
}

// ------------------------------------------------------------ sound files

void ExpectSound(const test::fs::path& file) {
  // The bytes before the check, compared with the bytes after it: a check must leave the file as
  // it was, byte for byte.
  const std::vector<std::uint8_t> before = test::ReadFile(file);
  const CheckResult result = CheckDatabase(file.string());
  EXPECT_TRUE(result.report.ok()) << file << ":\n" << Describe(result.report);
  EXPECT_EQ(test::ReadFile(file), before) << file << " changed";
  // At least one table must have been checked, so that a check that looked at nothing cannot pass
  // as sound.
  EXPECT_GT(result.summary.tables_checked, 0u);
}

TEST(CheckSound, EveryAccessFixture) {
  const auto dir = test::FixtureDir();
  // Skipped, not failed, where the shared Access fixtures are not beside the source tree.
  if (dir.empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
  for (const std::string& name : test::FixtureNames()) ExpectSound(dir / name);
}

TEST(CheckSound, WriterMadeDatabasesBeforeAndAfterAClearAndItsUndo) {
  // Each writer-made database is checked as written, after a clear of its table, and after that
  // clear is undone; all three must be sound.
  for (const test::TestDatabase* db : {&test::kWriterClient, &test::kWriterHotel}) {
    SCOPED_TRACE(db->label);
    test::TempFolder dir;
    const auto file = dir.path() / "Client.mdb";
    test::WriteFile(file, test::ReadDatabase(*db));
    ExpectSound(file);
    const CheckResult before = CheckDatabase(file.string());
    // Taken before the clear, so it counts only what the writer itself left.
    EXPECT_EQ(before.summary.unused_pages, 0u) << "the writer leaves no page unused";
    auto database = Database::Open(file.string());
    // Execute returns the number of rows the clear deleted, which must be every row the test
    // database holds.
    EXPECT_EQ(database->Execute(test::ClearSql(*db)), db->rows);
    ExpectSound(file);
    // After a clear the summary names the record an undo would read.
    EXPECT_FALSE(CheckDatabase(file.string()).summary.undo_record.empty());
    database->UndoLastClear();
    ExpectSound(file);
    // The undo must bring back exactly as many live rows as there were before the clear.
    EXPECT_EQ(CheckDatabase(file.string()).summary.live_rows, before.summary.live_rows);
  }
}

TEST(CheckSound, CountsEachMovedRowOnce) {
  const auto dir = test::FixtureDir();
  if (dir.empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
  // Table1 of each holds 7 rows, some of them moved to other pages.
  for (const char* name : {"overflowTestV2000.mdb", "overflowTestV1997.mdb"}) {
    // The options ask for Table1 alone; seven live rows means each moved row was counted once, not
    // once at its slot and again where its data lies.
    const CheckResult result = CheckDatabase((dir / name).string(), {{"Table1"}, {}});
    EXPECT_TRUE(result.report.ok()) << name << ":\n" << Describe(result.report);
    EXPECT_EQ(result.summary.live_rows, 7) << name;
  }
}

// A copy of `source` in which every text column, in Jet's own tables too,
// sorts in an order the engine does not know (Chinese PRC, 2052).
void WithUnknownSortOrders(const std::string& source, const std::string& copy) {
  // The whole file in memory: the sort orders are written into these bytes, never into `source`,
  // which is only read.
  std::vector<std::uint8_t> bytes = test::ReadFile(source);
  {
    // Opened read-only inside the block, so it is closed before the copy is written.
    const auto file = sys::Env::Default()->Open(source, sys::Access::kReadOnly);
    const HeaderInfo header = ReadHeader(*file);
    const Pager pager(*file, *header.format, PageCodec(header.encoding_key), header.page_count);
    const Format& f = pager.format();
    const Catalog catalog = Catalog::Read(pager);
    for (const CatalogEntry& entry : catalog.entries()) {
      if (!entry.is_table()) continue;
      const TableDef def = TableDef::Load(pager, entry.table_page());
      for (std::size_t i = 0; i < def.columns().size(); ++i) {
        // Only text columns change; memo and other columns keep their sort order fields.
        if (def.columns()[i].type != static_cast<std::uint8_t>(ColumnCode::kText)) continue;
        // A column's entry lies after the definition's fixed block and one counter for each real
        // index, at its place among the columns: with two real indexes, the sort order of column 3
        // lies at tdef_block_end + 2 * real_index_counter_size + 3 * column_size +
        // column_sort_order.
        const std::size_t offset =
            f.tdef_block_end + def.real_indexes().size() * f.real_index_counter_size + i * f.column_size + f.column_sort_order;
        // A definition may span several pages, so Locate turns the offset inside the definition
        // into a page and an offset on it.
        const TableDef::Location at = def.Locate(offset, 2);
        // The page number times the page size gives the page's start in the file.
        PutU16(&bytes[static_cast<std::size_t>(at.page) * f.page_size + at.offset], 2052);
      }
    }
  }
  test::WriteFile(copy, bytes);
}

TEST(CheckSound, NotesKeysNotComparedOnlyForUserTables) {
  const auto dir = test::FixtureDir();
  if (dir.empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
  test::TempFolder folder;
  const std::string file = folder.File("chinese.mdb");
  WithUnknownSortOrders((dir / "testV1997.mdb").string(), file);
  // Each system table has an index over text.
  for (const CheckOptions& options : {CheckOptions{}, CheckOptions{{"MSysObjects", "Table1"}, {}}}) {
    // Checked once over every table and once over one system table and Table1 asked for by name:
    // in both, Table1 must get a note and no system table may.
    const CheckResult result = CheckDatabase(file, options);
    EXPECT_TRUE(result.report.ok()) << Describe(result.report);
    bool user_table_noted = false;
    for (const sys::Text& note : result.report.notes()) {
      // rfind with position 0 is a starts-with test: no note may begin with "MSys".
      EXPECT_NE(note.English().rfind("MSys", 0), 0u) << note.English();
      // A note for Table1's index shows its keys were not compared because of the unknown order,
      // rather than being passed over in silence.
      user_table_noted = user_table_noted || note.English().rfind("Table1: index ", 0) == 0;
    }
    EXPECT_TRUE(user_table_noted) << Describe(result.report);
  }
}

TEST(CheckSound, RelationshipsMayNameLinkedTables) {
  // Skipped with the reason Unavailable gives where the Access fixture is absent.
  if (const std::string why = test::Unavailable(kAccessIndexV2000); !why.empty()) GTEST_SKIP() << why;
  test::DamagedDatabase d(test::ReadDatabase(kAccessIndexV2000));
  // Table2, which relationships name, becomes a table linked from another
  // file, whose columns this file cannot know.
  const auto [page, row] = d.FindRow("MSysObjects", "Name", "Table2");
  // Type is a two-byte value; the assert below makes sure SetU16 covers the whole of it.
  const auto [offset, length] = d.ValueAt("MSysObjects", page, row, "Type");
  ASSERT_EQ(length, 2u);
  // Table2 now reads as a linked table, whose columns the relationships' column names cannot be
  // checked against.
  d.SetU16(page, offset, static_cast<std::uint32_t>(object_type::kLinkedJet));
  sys::MemEnv env;
  env.Put(kDb, d.bytes());
  const CheckResult result = CheckInMemory(env);
  // Relationships that name a linked table must not be reported as catalog damage.
  EXPECT_FALSE(Found(result.report, "MSysRelationships", ProblemKind::kCatalog)) << Describe(result.report);
}

// ---------------------------------------------------------- damaged files

struct DamageCase {
  // Used as the test's name by PrintTo and by the name generator of INSTANTIATE_TEST_SUITE_P, so
  // it must be unique and made of letters, digits and underscores.
  const char* name;
  // The sound database the damage is made in; a case whose database is unavailable is skipped.
  const test::TestDatabase* db;
  // The named change of bytes, on the sound file.
  std::function<void(test::DamagedDatabase&)> change;
  const char* table;  // where the problem is reported; "" for the file
  ProblemKind kind;
  // The remedy the check names for each problem of that table and kind:
  // none, but where the rows alone say how to put it right.
  Remedy remedy;
  // The one problem found: the rest of the file reads as it did.
  bool alone = false;
  // What no note may say, where a note would hide the damage.
  const char* never_noted = nullptr;
};

// The default Remedy: cases with it must leave at least one problem without a remedy, so that a
// repair refuses.
constexpr Remedy kNoRemedy{};
// Named for every problem of a stored row count that disagrees with the rows.
constexpr Remedy kFixRowCount{Remedy::Kind::kRowCount};
constexpr Remedy kRaiseAutoNumber{Remedy::Kind::kAutoNumber};
// Told apart by page in the report's remedies, unlike the other kinds.
constexpr Remedy kMarkUsed{Remedy::Kind::kMarkPageUsed};
// `index` is the real index's place in the table's definition; RebuildIndex(0) names the first.
constexpr Remedy RebuildIndex(std::uint32_t index) { return {Remedy::Kind::kRebuildIndex, index}; }

// gtest prints a parameter through PrintTo: failures then name the case instead of dumping its
// std::function.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// Short for the damaged file's format, which most changes below need for offsets.
const Format& F(test::DamagedDatabase& d) { return d.format(); }

// Stores `count` as the number of variable-length columns of the table's
// first row, which ends its page.
std::function<void(test::DamagedDatabase&)> VarColumnCount(const char* table, std::uint32_t count) {
  // Captures the table name by pointer, so `table` must outlive the returned change; the string
  // literals used do.
  return [table, count](test::DamagedDatabase& d) {
    const std::uint32_t page = d.DataPages(table).front();
    // The two bytes at the row's start are taken as the number of bits of its null mask, rounded
    // up to whole bytes: 10 give (10 + 7) / 8 = 2.
    const std::uint32_t mask = (d.U16(page, d.RowStart(page, 0)) + 7u) / 8u;
    // The first row ends its page, so its null mask is the page's last `mask` bytes and the count
    // of variable-length columns sits in the two bytes before them: with 4096-byte pages and a
    // 2-byte mask, at offset 4092.
    d.SetU16(page, d.page_size() - mask - 2, count);
  };
}

std::function<void(test::DamagedDatabase&)> ColumnType(const char* table, std::uint8_t type) {
  return [table, type](test::DamagedDatabase& d) {
    // The first column of an index, whose keys would otherwise be noted
    // as not compared.
    const TableDef def = d.Table(table);
    // front() on an empty vector would be undefined, so a table without an index fails here.
    ASSERT_FALSE(def.real_indexes().empty());
    const std::string column = def.ColumnByNumber(def.real_indexes().front().columns.front().number)->name;
    const auto [page, offset] = d.ColumnEntry(table, column);
    // column_type is the type byte's offset inside the column's entry in the definition.
    d.At(page, offset + F(d).column_type) = type;
  };
}

const std::vector<DamageCase>& DamageCases() {
  using test::DamagedDatabase;
  // Built once and shared by the parameterized suite and by CheckHeld, which makes each damage
  // again from the sound bytes.
  static const std::vector<DamageCase> cases{
      {"RowOffsetPastThePage", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const std::uint32_t page = d.DataPages("T_Room").front();
         // Eight bytes past the page's end, so the row's start lies outside the page.
         d.SetU16(page, d.SlotOffset(page, 0), d.page_size() + 8);
       },
       "T_Room", ProblemKind::kDataPage, kNoRemedy},
      {"TwoRowsOverlap", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const std::uint32_t page = d.PageWithRows("T_Room", 3);
         // The second row now starts four bytes into the first, so the two rows overlap.
         d.SetU16(page, d.SlotOffset(page, 1), d.RowStart(page, 0) + 4);
       },
       "T_Room", ProblemKind::kDataPage, kNoRemedy},
      {"PageListedByTwoTables", &test::kWriterClient,
       [](DamagedDatabase& d) {
         // T_Building's map of data pages, inline: its start page becomes
         // one of T_Room's, with only that page's bit set.
         const std::uint32_t room_page = d.DataPages("T_Room").front();
         const RowPointer map = RowPointer::FromRaw(d.Table("T_Building").owned_pages_map());
         const std::uint32_t start = d.RowStart(map.page, map.row);
         // Asserted, since the offsets written below hold only for an inline map.
         ASSERT_EQ(d.At(map.page, start), usage_map::kInline);
         d.SetU32(map.page, start + usage_map::kInlineStartPage, room_page);
         // Every bit cleared first, so that only the one set next remains.
         for (std::uint32_t i = 0; i < usage_map::kInlineBitmapSize; ++i) d.At(map.page, start + usage_map::kInlineBitmap + i) = 0;
         // Bit 0 of the first byte marks the start page itself: T_Building's map now lists one of
         // T_Room's data pages.
         d.At(map.page, start + usage_map::kInlineBitmap) = 1;
       },
       "T_Building", ProblemKind::kPageOwner, kNoRemedy},
      {"IndexMapListsADataPage", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const RowPointer map = RowPointer::FromRaw(d.Table("T_Room").real_indexes().front().used_pages_map);
         const std::uint32_t start = d.RowStart(map.page, map.row);
         ASSERT_EQ(d.At(map.page, start), usage_map::kInline);
         // The first page the inline bitmap counts from.
         const std::uint32_t first = d.U32(map.page, start + usage_map::kInlineStartPage);
         // The first page of rows or long values the map's bitmap can mark.
         std::uint32_t data_page = first;
         const auto pages = static_cast<std::uint32_t>(d.bytes().size() / d.page_size());
         while (data_page < pages && d.At(data_page, 0) != page_type::kData) ++data_page;
         // An inline bitmap reaches kInlineBitmapSize * 8 pages past its start; a data page beyond
         // that could not be marked in it.
         ASSERT_LT(data_page - first, usage_map::kInlineBitmapSize * 8);
         ASSERT_LT(data_page, pages);
         // Page n past the start is bit n % 8 of byte n / 8: 13 pages past the start sets bit 5 of
         // byte 1.
         d.At(map.page, start + usage_map::kInlineBitmap + (data_page - first) / 8) |=
             static_cast<std::uint8_t>(1u << ((data_page - first) % 8));
       },
       "T_Room", ProblemKind::kPageOwner, RebuildIndex(0)},
      {"DataPageOwnedByAnotherTable", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const std::uint32_t page = d.DataPages("T_Room").back();
         // The data page's owner field now names T_Building's definition page instead of T_Room's.
         d.SetU32(page, F(d).data_owner, d.TablePage("T_Building"));
       },
       "T_Room", ProblemKind::kPageOwner, kNoRemedy},
      {"LongValuePointsAtADataPage", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const std::uint32_t page = d.DataPages("T_Room").front();
         // The first remark kept on a page of long values.
         for (std::uint32_t row = 0;; ++row) {
           const auto [offset, length] = d.ValueAt("T_Room", page, row, "Remark");
           // Asserted, since the long-value reference read below is twelve bytes and shorter
           // values could not hold it.
           ASSERT_GE(length, 12u);
           if (d.At(page, offset + 3) == 0x80) continue;  // inline
           // Row 0 of the table's own data page, packed as page << 8 | row: the remark now points
           // at a page of rows instead of one of long values.
           d.SetU32(page, offset + 4, page << 8);
           return;
         }
       },
       "T_Room", ProblemKind::kLongValue, kNoRemedy},
      {"LongValueChainLoops", &test::kWriterClient,
       [](DamagedDatabase& d) {
         // The first remark long enough for a chain of parts: its first
         // part names itself as the next.
         for (std::uint32_t page : d.DataPages("T_Room")) {
           const std::uint32_t rows = d.U16(page, F(d).data_row_count);
           for (std::uint32_t row = 0; row < rows; ++row) {
             const auto [offset, length] = d.ValueAt("T_Room", page, row, "Remark");
             // Skips remarks too short for a long-value reference and those not of the chained
             // form.
             if (length < 12 || d.At(page, offset + 3) != 0x00) continue;
             const std::uint32_t first = d.U32(page, offset + 4);
             const RowPointer part = RowPointer::FromRaw(first);
             // The part's first four bytes are set to its own pointer, so following the chain
             // leads back to the same part again and again.
             d.SetU32(part.page, d.RowStart(part.page, part.row), first);
             return;
           }
         }
         // Reached only when no remark is chained; the test then stops at HasFatalFailure.
         FAIL() << "no chained remark";
       },
       "T_Room", ProblemKind::kLongValue, kNoRemedy},
      {"DefinitionChainLoops", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const std::uint32_t tdef = d.TablePage("T_Room");
         // The definition's next-page pointer names its own page, so a walk of the definition's
         // pages would loop.
         d.SetU32(tdef, F(d).tdef_next_page, tdef);
       },
       "T_Room", ProblemKind::kDefinition, kNoRemedy},
      {"MovedRowsPointAtEachOther", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const std::uint32_t page = d.PageWithRows("T_Room", 2);
         for (std::uint32_t row = 0; row < 2; ++row) {
           // Each slot gains the moved flag, keeping its offset.
           d.SetU16(page, d.SlotOffset(page, row), d.U16(page, d.SlotOffset(page, row)) | row_flag::kMoved);
           // Row 0 points at row 1 and row 1 at row 0 (1 - row), so following them never reaches
           // data.
           d.SetU32(page, d.RowStart(page, row), page << 8 | (1 - row));
         }
       },
       "T_Room", ProblemKind::kMovedRow, kNoRemedy},
      {"RowCountOneTooMany", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const std::uint32_t tdef = d.TablePage("T_Room");
         // One more than the rows stored; the check names the row-count remedy, which a repair may
         // apply.
         d.SetU32(tdef, F(d).tdef_row_count, d.U32(tdef, F(d).tdef_row_count) + 1);
       },
       "T_Room", ProblemKind::kRowCount, kFixRowCount},
      {"AutonumberCounterBelowTheNumbersInUse", &test::kWriterClient,
       [](DamagedDatabase& d) { d.SetU32(d.TablePage("T_Room"), F(d).tdef_autonumber, 1); },
       "T_Room", ProblemKind::kAutoNumber, kRaiseAutoNumber},
      {"UsedPageMarkedFree", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const std::uint32_t page = d.DataPages("T_Room").front();
         // The global map on page 1 marks pages not in use.
         const std::uint32_t start = d.RowStart(fixed_page::kGlobalUsageMap, 0);
         ASSERT_EQ(d.At(fixed_page::kGlobalUsageMap, start), usage_map::kInline);
         const std::uint32_t first = d.U32(fixed_page::kGlobalUsageMap, start + usage_map::kInlineStartPage);
         // Marks T_Room's data page, bit (page - first) % 8 of byte (page - first) / 8, so a page
         // in use reads as free.
         d.At(fixed_page::kGlobalUsageMap, start + usage_map::kInlineBitmap + (page - first) / 8) |=
             static_cast<std::uint8_t>(1u << ((page - first) % 8));
       },
       "T_Room", ProblemKind::kPageOwner, kMarkUsed},
      {"FileEndsInPartOfAPage", &test::kWriterClient,
       [](DamagedDatabase& d) { d.bytes().resize(d.bytes().size() + 100, 0); }, "", ProblemKind::kFile, kNoRemedy},
      // Jet 3 and Access's own moved rows.
      {"Jet3RowCountOneTooFew", &kAccessOverflowV1997,
       [](DamagedDatabase& d) {
         const std::uint32_t tdef = d.TablePage("Table1");
         d.SetU32(tdef, F(d).tdef_row_count, d.U32(tdef, F(d).tdef_row_count) - 1);
       },
       "Table1", ProblemKind::kRowCount, kFixRowCount},
      {"Jet3RowOffsetInsideTheRowTable", &kAccessOverflowV1997,
       [](DamagedDatabase& d) {
         const std::uint32_t page = d.PageWithRows("Table1", 1);
         // The slot's offset now names the start of the row offset table itself, inside the page's
         // header.
         d.SetU16(page, d.SlotOffset(page, 0), F(d).data_row_table);
       },
       "Table1", ProblemKind::kDataPage, kNoRemedy},
      {"MovedRowLeadsToADeletedRow", &test::kAccessOverflowV2000,
       [](DamagedDatabase& d) {
         // The slot a moved row's data went to is marked deleted alone;
         // both flags make it a row deleted for good.
         for (std::uint32_t page : d.DataPages("Table1")) {
           const std::uint32_t rows = d.U16(page, F(d).data_row_count);
           for (std::uint32_t row = 0; row < rows; ++row) {
             const std::uint16_t raw = d.U16(page, d.SlotOffset(page, row));
             // Only a slot that is moved and not also deleted is a live moved row.
             if ((raw & row_flag::kMoved) == 0 || (raw & row_flag::kDeleted) != 0) continue;
             // A moved row's first four bytes point at where its data lies.
             const RowPointer to = RowPointer::FromRaw(d.U32(page, raw & row_flag::kOffsetMask));
             // The slot the data lies in gains the moved flag as well.
             d.SetU16(to.page, d.SlotOffset(to.page, to.row),
                      d.U16(to.page, d.SlotOffset(to.page, to.row)) | row_flag::kMoved);
             return;
           }
         }
         FAIL() << "no moved row";
       },
       "Table1", ProblemKind::kMovedRow, kNoRemedy},
      {"TwoMovedRowsLeadToTheSameData", &test::kAccessOverflowV2000,
       [](DamagedDatabase& d) {
         std::optional<std::uint32_t> first_target;
         for (std::uint32_t page : d.DataPages("Table1")) {
           const std::uint32_t rows = d.U16(page, F(d).data_row_count);
           for (std::uint32_t row = 0; row < rows; ++row) {
             const std::uint16_t raw = d.U16(page, d.SlotOffset(page, row));
             if ((raw & row_flag::kMoved) == 0 || (raw & row_flag::kDeleted) != 0) continue;
             const std::uint32_t at = raw & row_flag::kOffsetMask;
             if (!first_target) {
               // The first moved row's target is kept, and the second moved row is made to point
               // at it.
               first_target = d.U32(page, at);
               continue;
             }
             // Two live rows now lead to one slot's data, which RowSet moved_to_ is there to find.
             d.SetU32(page, at, *first_target);
             return;
           }
         }
         FAIL() << "fewer than two moved rows";
       },
       "Table1", ProblemKind::kMovedRow, kNoRemedy},
      // What a reader fails on although every page is in place.
      {"ColumnOfNoJetType", &test::kWriterClient, ColumnType("T_Room", 0), "T_Room", ProblemKind::kDefinition,
       kNoRemedy, true, "column type"},
      {"Jet3ColumnOfAnAccess2016Type", &kAccessTestV1997, ColumnType("Table1", 0x13), "Table1",
       ProblemKind::kDefinition, kNoRemedy, true, "column type"},
      {"RelationshipNamesATableRenamedInTheCatalog", &kAccessIndexV2000,
       [](DamagedDatabase& d) {
         const auto [page, row] = d.FindRow("MSysObjects", "Name", "Table2");
         const auto [offset, length] = d.ValueAt("MSysObjects", page, row, "Name");
         // Table2's name in the catalog changes, so the relationships naming Table2 name a table
         // the catalog no longer lists.
         d.ReplaceLast({page, offset}, length, '2', '7');
       },
       "MSysRelationships", ProblemKind::kCatalog, kNoRemedy},
      {"RelationshipNamesAColumnItsTableLacks", &kAccessIndexV2000,
       [](DamagedDatabase& d) {
         const auto [page, row] = d.FindRow("MSysRelationships", "szColumn", "otherfk1");
         const auto [offset, length] = d.ValueAt("MSysRelationships", page, row, "szColumn");
         // The relationship's column no longer names a column of its table; `alone` below expects
         // no other problem.
         d.ReplaceLast({page, offset}, length, '1', '9');
       },
       "MSysRelationships", ProblemKind::kCatalog, kNoRemedy, true},
      {"DatabasesContainerRenamed", &test::kWriterClient,
       [](DamagedDatabase& d) {
         const auto [page, row] = d.FindRow("MSysObjects", "Name", "Databases");
         const auto [offset, length] = d.ValueAt("MSysObjects", page, row, "Name");
         d.ReplaceLast({page, offset}, length, 's', 'z');
       },
       "MSysObjects", ProblemKind::kCatalog, kNoRemedy},
      {"RelationshipsContainerWithAnotherId", &test::kAccessTestV2000,
       [](DamagedDatabase& d) {
         const auto [page, row] = d.FindRow("MSysObjects", "Name", "Relationships");
         const auto [offset, length] = d.ValueAt("MSysObjects", page, row, "Id");
         // Id is four bytes; SetU32 writes the whole of it.
         ASSERT_EQ(length, 4u);
         d.SetU32(page, offset, 0x0f000009);
       },
       "MSysObjects", ProblemKind::kCatalog, kNoRemedy},
      {"CompressedTextMarkOverwritten", &test::kWriterClient,
       [](DamagedDatabase& d) {
         // Room 10101: FF FE and five characters, one byte each.
         const auto [page, row] = d.FindRow("T_Room", "RoomNo", "10101");
         const auto [offset, length] = d.ValueAt("T_Room", page, row, "RoomNo");
         // Seven bytes: the two-byte mark and five one-byte characters.
         ASSERT_EQ(length, 7u);
         ASSERT_EQ(d.At(page, offset), compressed_text::kMark0);
         // The value no longer begins with the compressed-text mark.
         d.At(page, offset) = 0x00;
       },
       "T_Room", ProblemKind::kRow, kNoRemedy},
      // Jet 4 readers find a column's offset by its place in the definition,
      // whatever the row counts: so does the check, after saying so.
      {"VarColumnCountPastTheRow", &test::kWriterClient, VarColumnCount("T_Room", 0x0105), "T_Room",
       ProblemKind::kRow, kNoRemedy, true},
      {"VarColumnCountBelowTheRowsColumns", &test::kWriterClient, VarColumnCount("T_Room", 0), "T_Room",
       ProblemKind::kRow, kNoRemedy, true},
      {"AccessRowVarColumnCountPastTheRow", &test::kAccessTestV2000, VarColumnCount("Table1", 0x7fff), "Table1",
       ProblemKind::kRow, kNoRemedy, true},
  };
  // A static local: built on first call, then the same vector each time.
  return cases;
}

class CheckDamaged : public testing::TestWithParam<DamageCase> {};

TEST_P(CheckDamaged, IsFoundWithItsTableAndKindThenRepairedOrRefused) {
  const DamageCase& c = GetParam();
  // Skipped with the reason Unavailable gives where the case's database cannot be had.
  if (const std::string why = test::Unavailable(*c.db); !why.empty()) GTEST_SKIP() << why;
  test::DamagedDatabase damaged(test::ReadDatabase(*c.db));
  c.change(damaged);
  // An ASSERT or FAIL inside the change ends only that lambda, so the test stops here instead of
  // checking bytes changed halfway.
  if (HasFatalFailure()) return;
  sys::MemEnv env;
  env.Put(kDb, damaged.bytes());
  const CheckResult result = CheckInMemory(env);
  EXPECT_FALSE(result.report.ok());
  EXPECT_TRUE(Found(result.report, c.table, c.kind))
      << "expected kind " << static_cast<int>(c.kind) << " in [" << c.table << "], found:\n"
      << Describe(result.report);
  // For cases marked alone, the damage must be the only problem counted in the whole file.
  if (c.alone) {
    EXPECT_EQ(result.report.total(), 1u) << Describe(result.report);
  }
  for (const Problem& p : result.report.shown()) {
    // Only problems of the case's table and kind must carry its remedy; others the damage brings
    // about may carry other remedies.
    if (p.table != c.table || p.kind != c.kind) continue;
    EXPECT_TRUE(p.remedy == c.remedy) << "expected " << Describe(c.remedy) << ", found:\n" << Describe(result.report);
    if (c.remedy.kind == Remedy::Kind::kNone) continue;
    // The report keeps it for a repair, with the page to mark where it has one.
    const TableRemedy kept{c.table, c.remedy, c.remedy.kind == Remedy::Kind::kMarkPageUsed ? p.page.value_or(0) : 0};
    const auto& remedies = result.report.remedies();
    EXPECT_NE(std::find(remedies.begin(), remedies.end(), kept), remedies.end()) << Describe(result.report);
  }
  if (c.remedy.kind == Remedy::Kind::kNone) {
    // A problem without a remedy is what makes a repair refuse the file.
    EXPECT_GT(result.report.unremedied_total(), 0u) << "a repair would not know to refuse";
  }
  for (const sys::Text& note : result.report.notes()) {
    if (c.never_noted != nullptr) {
      EXPECT_EQ(note.English().find(c.never_noted), std::string::npos) << note.English();
    }
  }
  // The check must have left the file, and no journal or clear record beside it.
  EXPECT_EQ(env.Get(kDb), damaged.bytes());
  EXPECT_FALSE(env.Exists(JournalPath(kDb)));
  EXPECT_FALSE(env.Exists(ClearRecordPath(kDb)));

  // The repair: put right where the check names a remedy in a Jet 4 file,
  // refused with the file unchanged otherwise.
  const bool repairable = c.remedy != kNoRemedy && damaged.format().version == JetVersion::kJet4;
  test::ExpectRepair(damaged.bytes(), repairable ? test::RepairVerdict::kRepaired : test::RepairVerdict::kRefused);
}

// Each case runs under its own name, so a failure names the damage.
INSTANTIATE_TEST_SUITE_P(Cases, CheckDamaged, testing::ValuesIn(DamageCases()),
                         [](const testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

// One line for each kept remedy, with its table and page, for failure messages.
std::string Describe(const std::vector<TableRemedy>& remedies) {
  std::string text;
  for (const TableRemedy& r : remedies) {
    text += "  [" + r.table + "] " + Describe(r.remedy) + " page " + std::to_string(r.page) + "\n";
  }
  return text;
}

// Ten thousand rows deleted under their index entries: a problem for each
// entry, and a repair still needs to know only the row count and each index.
TEST(CheckDamagedThroughout, NamesEachRemedyOnce) {
  constexpr std::uint32_t kDeleted = 10000;
  test::TempFolder folder;
  const std::string made = folder.File("Rooms.mdb");
  // Five hundred more rooms than are deleted, so rows still remain after the deletion.
  writer::CreateRoomDatabase(made, writer::RoomDatabaseOptions{static_cast<int>(kDeleted) + 500, false});
  test::DamagedDatabase d(test::ReadFile(made));
  std::uint32_t deleted = 0;
  for (std::uint32_t page : d.DataPages("T_Room")) {
    const std::uint32_t rows = d.U16(page, F(d).data_row_count);
    // Flags each slot deleted in place, page by page, until ten thousand are flagged; the rows
    // stay under their index entries.
    for (std::uint32_t row = 0; row < rows && deleted < kDeleted; ++row, ++deleted) {
      const std::uint32_t slot = d.SlotOffset(page, row);
      d.SetU16(page, slot, d.U16(page, slot) | row_flag::kDeleted);
    }
  }
  // Asserted, since the table's data pages must have held enough rows.
  ASSERT_EQ(deleted, kDeleted);
  const std::size_t indexes = d.Table("T_Room").real_indexes().size();
  sys::MemEnv env;
  env.Put(kDb, d.bytes());

  const CheckReport report = CheckInMemory(env).report;

  // Each deleted row is still listed by each index: at least one problem for every row and index.
  EXPECT_GE(report.total(), std::uint64_t{kDeleted} * indexes);
  EXPECT_EQ(report.unremedied_total(), 0u) << Describe(report);
  // Remedies come once each, in the order first met: with two indexes, the row count, then rebuild
  // 0, then rebuild 1.
  std::vector<TableRemedy> expected{{"T_Room", kFixRowCount}};
  for (std::size_t i = 0; i < indexes; ++i) expected.push_back({"T_Room", RebuildIndex(static_cast<std::uint32_t>(i))});
  EXPECT_TRUE(report.remedies() == expected) << Describe(report.remedies());
}

// ------------------------------------------------- what lies beside the file

std::vector<std::uint8_t> Client() { return test::ReadDatabase(test::kWriterClient); }

// T_Room's stored row count set to 0 in the file, and beside it the sealed
// journal of that change, as a change that died after writing leaves them:
// the file alone counts no rows. Returns the file's bytes.
std::vector<std::uint8_t> RowCountChangeCutShort(sys::MemEnv& env) {
  test::DamagedDatabase d(env.Get(kDb));
  const std::uint32_t tdef = d.TablePage("T_Room");
  // The stored row count's offset in the whole file: the definition page's start plus its offset
  // on the page.
  const std::uint32_t at = tdef * d.page_size() + d.format().tdef_row_count;
  const auto count_at = d.bytes().begin() + static_cast<std::ptrdiff_t>(at);
  const std::vector<std::uint8_t> original(count_at, count_at + 4);
  const std::vector<std::uint8_t> zero(4, 0);
  {
    // Opened only to take the header page's checksum, which ties the journal to this file.
    auto database = env.Open(kDb, sys::Access::kReadOnly);
    JournalWriter journal(env, JournalPath(kDb), d.page_size(), d.bytes().size(),
                          HeaderPageChecksum(*database, d.page_size()));
    // The journal records the four bytes as they were and as they become.
    journal.Add(at, original, zero);
    // Sealed, so it is in force; the block then closes it before the file is changed.
    journal.Seal();
  }
  // The file as a change that died after writing would leave it: the journal still beside it, the
  // row count zero.
  d.SetU32(tdef, d.format().tdef_row_count, 0);
  env.Put(kDb, d.bytes());
  return d.bytes();
}

TEST(CheckBeside, ReadsThroughTheJournalOfAnInterruptedChangeWithoutTouchingEither) {
  sys::MemEnv env;
  env.Put(kDb, Client());
  const std::vector<std::uint8_t> file = RowCountChangeCutShort(env);
  const std::vector<std::uint8_t> journal = env.Get(JournalPath(kDb));

  // Read through the journal, the file is sound, yet the check leaves both the file and the
  // journal as they were.
  const CheckResult result = CheckInMemory(env);
  EXPECT_TRUE(result.report.ok()) << Describe(result.report);
  EXPECT_TRUE(result.summary.journal_applied);
  EXPECT_EQ(result.summary.journal, JournalPath(kDb));
  EXPECT_EQ(env.Get(kDb), file);
  EXPECT_EQ(env.Get(JournalPath(kDb)), journal);

  env.Remove(JournalPath(kDb));
  EXPECT_TRUE(Found(CheckInMemory(env).report, "T_Room", ProblemKind::kRowCount))
      << "without its journal the file is found as the change left it";
}

TEST(CheckBeside, AJournalOfAnotherFileIsAProblemAndChangesNothing) {
  sys::MemEnv env;
  env.Put(kDb, Client());
  {
    // A journal whose page size, file size and header checksum are not taken from Client.mdb.
    JournalWriter journal(env, JournalPath(kDb), 4096, 4096 * 3, 0);
    const std::vector<std::uint8_t> a(4, 1), b(4, 2);
    journal.Add(4096 + 100, a, b);
    journal.Seal();
  }
  const std::vector<std::uint8_t> journal = env.Get(JournalPath(kDb));
  const CheckResult result = CheckInMemory(env);
  // A journal that does not belong to the file is reported as a problem of the file, table "".
  EXPECT_TRUE(Found(result.report, "", ProblemKind::kFile)) << Describe(result.report);
  EXPECT_FALSE(result.summary.journal_applied);
  // Nothing is applied: the file stays as written.
  EXPECT_EQ(env.Get(kDb), Client());
  EXPECT_EQ(env.Get(JournalPath(kDb)), journal);
}

TEST(CheckBeside, SaysWhenAJetUserHasTheFileOpenAndStillChecks) {
  sys::MemEnv env;
  env.Put(kDb, Client());
  EXPECT_FALSE(CheckInMemory(env).summary.jet_user_open);
  // Another process holds one byte of the user-lock range, byte 5 of it, which is how a Jet user
  // announces it has the file open.
  env.SetRangeLockedElsewhere(kDb, kJetUserLocks + 5, 1, true);
  const CheckResult result = CheckInMemory(env);
  EXPECT_TRUE(result.summary.jet_user_open);
  // The check still runs in full and reports the file sound; it only says a Jet user is there.
  EXPECT_TRUE(result.report.ok()) << Describe(result.report);
  EXPECT_GE(result.summary.tables_checked, 3u);  // T_Room, T_Building and Jet's own
}

TEST(CheckBeside, NamesTheRecordOfTheLastClear) {
  sys::MemEnv env;
  env.Put(kDb, Client());
  // A clear leaves its record beside the file, which the check names but does not touch.
  Database::Open(kDb, &env)->Execute("DELETE FROM T_Room");
  const std::vector<std::uint8_t> cleared = env.Get(kDb);
  const std::vector<std::uint8_t> record = env.Get(ClearRecordPath(kDb));
  const CheckResult result = CheckInMemory(env);
  EXPECT_TRUE(result.report.ok()) << Describe(result.report);
  EXPECT_EQ(result.summary.undo_record, ClearRecordPath(kDb));
  EXPECT_EQ(env.Get(kDb), cleared);
  EXPECT_EQ(env.Get(ClearRecordPath(kDb)), record);
}

// ------------------------------------------------------ a file already held

// Everything a check reports but what lies beside the file and who else has it.
std::string Everything(const CheckResult& result) {
  const CheckReport& report = result.report;
  const CheckSummary& summary = result.summary;
  std::string text = Describe(report) + Describe(report.remedies());
  text += "total " + std::to_string(report.total()) + ", without a remedy " + std::to_string(report.unremedied_total());
  // The count of each problem kind, by enum number up to kProblemKinds.
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
    text += " " + std::to_string(report.count(static_cast<ProblemKind>(kind)));
  }
  for (const Problem& p : report.unremedied()) text += "\n  none: " + p.what.English();
  for (const TableIndex& i : report.keys_not_compared()) {
    text += "\n  keys of " + i.table + " " + std::to_string(i.index);
  }
  text += "\n" + summary.format + " pages " + std::to_string(summary.page_count) + " tables " +
          std::to_string(summary.tables_checked) + " rows " + std::to_string(summary.live_rows) + " unused " +
          std::to_string(summary.unused_pages) + (summary.all_tables ? " all" : " some") + "\n";
  return text;
}

TEST(CheckHeld, FindsWhatTheCheckOfItsPathFinds) {
  struct Copy {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string table;  // the damaged one, also checked alone
  };
  // The sound file first, then each damage case's file.
  std::vector<Copy> copies{{"sound", Client(), "T_Room"}};
  for (const DamageCase& c : DamageCases()) {
    // Damage cases whose database is unavailable are left out instead of failing this test.
    if (!test::Unavailable(*c.db).empty()) continue;
    test::DamagedDatabase damaged(test::ReadDatabase(*c.db));
    c.change(damaged);
    copies.push_back({c.name, damaged.bytes(), c.table});
  }
  for (const Copy& copy : copies) {
    SCOPED_TRACE(copy.name);
    std::vector<CheckOptions> checks{CheckOptions{}};
    // A case with table "" is a file-wide problem: its file is checked whole only.
    if (!copy.table.empty()) checks.push_back({{copy.table}, {}});
    for (const CheckOptions& options : checks) {
      sys::MemEnv env;
      env.Put(kDb, copy.bytes);
      const std::string by_path = Everything(CheckInMemory(env, options));
      // Held open for writing as a holder of the file would hold it; the check through that handle
      // must still change nothing.
      const auto held = env.Open(kDb, sys::Access::kReadWrite);
      EXPECT_EQ(Everything(CheckOpenDatabase(*held, options)), by_path);
      EXPECT_EQ(env.Get(kDb), copy.bytes);
    }
  }
}

// The holder's own journal stands beside the file while its change is being
// checked: the check sees the change, not what the journal would put back,
// and names nothing beside the file.
TEST(CheckHeld, ReadsTheFileAsItIsNotThroughTheJournalBesideIt) {
  sys::MemEnv env;
  env.Put(kDb, Client());
  // Leaves a clear record beside the file, which a held check must not name.
  Database::Open(kDb, &env)->Execute("DELETE FROM T_Building");
  ASSERT_TRUE(env.Exists(ClearRecordPath(kDb)));
  const std::vector<std::uint8_t> file = RowCountChangeCutShort(env);
  // A check by path reads through the journal, as CheckBeside shows; the held check below must
  // not.
  ASSERT_TRUE(CheckInMemory(env).summary.journal_applied);

  const auto held = env.Open(kDb, sys::Access::kReadWrite);
  const CheckResult result = CheckOpenDatabase(*held);

  // The held check sees the row count as the file holds it, zero, and reports it.
  EXPECT_TRUE(Found(result.report, "T_Room", ProblemKind::kRowCount)) << Describe(result.report);
  EXPECT_FALSE(result.summary.journal_applied);
  EXPECT_EQ(result.summary.journal, "");
  EXPECT_EQ(result.summary.undo_record, "");
  EXPECT_EQ(env.Get(kDb), file);
}

// ------------------------------------------------------- tables asked for

TEST(CheckTables, OnlyThoseAskedForAnyLetterCase) {
  sys::MemEnv env;
  env.Put(kDb, Client());
  // The table is asked for in lower case and still matched.
  const CheckResult result = CheckInMemory(env, {{"t_room"}, {}});
  EXPECT_EQ(result.summary.tables_checked, 1u);
  EXPECT_EQ(result.summary.live_rows, test::kClientRooms);
  EXPECT_FALSE(result.summary.all_tables);
  // A table the catalog does not list makes the check throw kTableNotFound instead of checking
  // nothing.
  EXPECT_EQ(test::CodeOf([&] { CheckInMemory(env, {{"T_Nothing"}, {}}); }), ErrorCode::kTableNotFound);
}

TEST(CheckTables, CheckTableCountsTheLiveRowsAndFindsDamage) {
  test::DamagedDatabase d(Client());
  // The pager reads the DamagedDatabase's bytes, so the change below is seen by the second
  // CheckTable.
  const TableCheckResult sound = CheckTable(d.pager(), "T_Room");
  EXPECT_TRUE(sound.report.ok()) << Describe(sound.report);
  EXPECT_EQ(sound.live_rows, test::kClientRooms);

  const std::uint32_t page = d.DataPages("T_Room").front();
  // The first row's offset moved past the page: that row cannot be counted.
  d.SetU16(page, d.SlotOffset(page, 0), d.page_size() + 8);
  const TableCheckResult damaged = CheckTable(d.pager(), "T_Room");
  EXPECT_TRUE(Found(damaged.report, "T_Room", ProblemKind::kDataPage)) << Describe(damaged.report);
  EXPECT_LT(damaged.live_rows, test::kClientRooms);
}

TEST(CheckRefusal, WhatIsNoJetFileCannotBeChecked) {
  sys::MemEnv env;
  // Five thousand bytes that are no Jet header.
  env.Put(kDb, std::vector<std::uint8_t>(5000, 'x'));
  EXPECT_EQ(test::CodeOf([&] { CheckInMemory(env); }), ErrorCode::kNotJet);
  EXPECT_EQ(test::CodeOf([&] { CheckDatabase("missing.mdb", {}, &env); }), Error::Code::kNotFound);
  std::vector<std::uint8_t> ace = Client();
  const std::string engine = header::kAceEngineName;
  // The engine name in the header is overwritten with the ACE engine's, which this engine refuses
  // as an unsupported version.
  std::copy(engine.begin(), engine.end(), ace.begin() + header::kEngineNameOffset);
  env.Put(kDb, ace);
  EXPECT_EQ(test::CodeOf([&] { CheckInMemory(env); }), ErrorCode::kUnsupportedVersion);
  // Refused without a write.
  EXPECT_EQ(env.Get(kDb), ace);
}

// ------------------------------------------------ the rows a check keeps

// Rows of pages met out of order, several on a page across all four words of
// its bits, and one row added twice: positions, lookups and walks from any
// row agree with a sorted list of the rows.
TEST(RowSetTest, AgreesWithASortedListOfItsRows) {
  // Packed as page << 8 | row: page 7 holds rows 3, 64 and 191, in words 0, 1 and 2 of its bits;
  // page 2 holds 0, 128 and 255, in words 0, 2 and 3; 7 << 8 | 3 comes twice.
  const std::vector<std::uint32_t> added = {7u << 8 | 3,   2u << 8 | 255, 2u << 8 | 0,   7u << 8 | 64,
                                            7u << 8 | 3,   40u << 8 | 1,  2u << 8 | 128, 7u << 8 | 191,
                                            40u << 8 | 63, 3u << 8 | 200};
  // Sized for 20 pages, so page 40 must make it grow.
  RowSet rows(20);  // page 40 lies past what it was sized for
  std::vector<std::uint32_t> expected;
  for (std::uint32_t pointer : added) {
    const bool there = std::find(expected.begin(), expected.end(), pointer) != expected.end();
    // Add returns true only for the second 7 << 8 | 3, which is counted once.
    EXPECT_EQ(rows.Add(pointer), there) << pointer;
    if (!there) expected.push_back(pointer);
  }
  // Finish runs before any lookup by position, as the class requires.
  rows.Finish();
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Sorted, the nine rows run page 2 (0, 128, 255), page 3 (200), page 7 (3, 64, 191) and page
    // 40 (1, 63): Find(7 << 8 | 3) is 4.
    EXPECT_EQ(rows.Find(expected[i]), i);
    EXPECT_EQ(rows.At(i), expected[i]);
    std::vector<std::uint32_t> walked;
    // A walk from each position must yield the rest of the sorted list, with positions counting up
    // from `i`.
    rows.ForEach(
        [&](std::size_t position, std::uint32_t pointer) {
          EXPECT_EQ(position, i + walked.size());
          walked.push_back(pointer);
        },
        i);
    EXPECT_EQ(walked, std::vector<std::uint32_t>(expected.begin() + static_cast<std::ptrdiff_t>(i), expected.end()));
  }
  // A missing row on a page it holds, rows on pages with none, and a page past what it grew to.
  for (std::uint32_t absent : {7u << 8 | 4, 3u << 8 | 0, 5u << 8 | 3, 900u << 8 | 1}) {
    EXPECT_EQ(rows.Find(absent), RowSet::npos) << absent;
  }
  std::size_t visited = 0;
  // The lambda returns bool, so the walk stops when it returns false: on the third call, ++visited
  // makes 3.
  rows.ForEach([&](std::size_t, std::uint32_t) { return ++visited < 3; });
  EXPECT_EQ(visited, 3u) << "a walk stops when told";
}

// ------------------------------------------- a journal's bytes in memory

TEST(ReadThroughTest, ReadsWhatWasWrittenLastOverTheFileAndNeverWritesIt) {
  std::vector<std::uint8_t> file_bytes(600);
  // Each byte i * 7, truncated to a byte, so misplaced bytes show.
  for (std::size_t i = 0; i < file_bytes.size(); ++i) file_bytes[i] = static_cast<std::uint8_t>(i * 7);
  sys::MemEnv env;
  env.Put(kDb, file_bytes);
  auto file = env.Open(kDb, sys::Access::kReadOnly);
  ReadThrough view(*file);
  std::vector<std::uint8_t> expected = file_bytes;
  // Writes that overlap earlier ones at either end, cover them, or fall inside.
  std::uint32_t seed = 12345;
  // A small linear congruential generator with a fixed seed, so the writes and reads are the same
  // on every run.
  auto next = [&](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int i = 0; i < 300; ++i) {
    // Offsets below 560 with lengths of 1 to 40 end by byte 599, inside the 600-byte file.
    const std::uint32_t offset = next(560);
    std::vector<std::uint8_t> data(1 + next(40), static_cast<std::uint8_t>(i));
    view.Write(offset, data);
    std::copy(data.begin(), data.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
    const std::uint32_t from = next(550);
    // Reads start below 550 and never pass the file's end: at most 600 - from bytes.
    std::vector<std::uint8_t> read(1 + next(static_cast<std::uint32_t>(file_bytes.size()) - from));
    view.Read(from, read);
    // After each write a read must see the latest bytes written at every place it covers, and the
    // file's bytes elsewhere.
    ASSERT_TRUE(std::equal(read.begin(), read.end(), expected.begin() + static_cast<std::ptrdiff_t>(from))) << "after write " << i;
  }
  std::vector<std::uint8_t> whole(file_bytes.size());
  view.Read(0, whole);
  EXPECT_EQ(whole, expected);
  // The file itself must never be written.
  EXPECT_EQ(env.Get(kDb), file_bytes);
}

// ------------------------------------------------------------- the report

TEST(CheckReportTest, KeepsAFewOfEachKindAndCountsTheRest) {
  CheckReport report;
  for (int i = 0; i < 12; ++i) report.Add("T", ProblemKind::kRow, i, sys::Text::Verbatim("r"));
  report.Add("T", ProblemKind::kRowCount, std::nullopt, sys::Text::Verbatim("c"));
  EXPECT_EQ(report.total(), 13u);
  EXPECT_EQ(report.count(ProblemKind::kRow), 12u);
  // Twelve kRow problems are counted but only kShownPerKind shown; the one kRowCount is shown
  // after them.
  EXPECT_EQ(report.shown().size(), CheckReport::kShownPerKind + 1);
  EXPECT_EQ(report.shown().back().kind, ProblemKind::kRowCount) << "a later kind is still shown";

  CheckReport merged;
  merged.Add("U", ProblemKind::kRow, 1, sys::Text::Verbatim("u"));
  // Merging keeps the cap of each kind across both reports: kRow still shows kShownPerKind.
  merged.Merge(report);
  EXPECT_EQ(merged.total(), 14u);
  EXPECT_EQ(merged.count(ProblemKind::kRow), 13u);
  EXPECT_EQ(merged.shown().size(), CheckReport::kShownPerKind + 1);
  EXPECT_FALSE(merged.ok());
  EXPECT_TRUE(CheckReport().ok());
}

TEST(CheckReportTest, KeepsEachRemedyOnceAndTheFirstFewProblemsWithoutOne) {
  struct Found {
    const char* table;
    ProblemKind kind;
    std::uint32_t page;
    Remedy remedy;
  };
  const Found found[] = {
      // One index, three problems; another index of the table; the same
      // index number in another table.
      {"T", ProblemKind::kIndexRows, 7, RebuildIndex(0)},
      {"T", ProblemKind::kIndexRows, 8, RebuildIndex(0)},
      {"T", ProblemKind::kIndexTree, 9, RebuildIndex(0)},
      {"T", ProblemKind::kIndexRows, 7, RebuildIndex(1)},
      {"U", ProblemKind::kIndexRows, 7, RebuildIndex(0)},
      // Pages to mark are told apart by their page, and only they.
      {"T", ProblemKind::kPageOwner, 20, kMarkUsed},
      {"T", ProblemKind::kPageOwner, 21, kMarkUsed},
      {"T", ProblemKind::kPageOwner, 20, kMarkUsed},
      {"T", ProblemKind::kRowCount, 3, kFixRowCount},
      {"T", ProblemKind::kRowCount, 4, kFixRowCount},
  };
  CheckReport report;
  // The ten findings give six remedies: index rebuilds once for each table and index, pages to
  // mark once for each page, the row count once, with page 0.
  for (const Found& f : found) report.Add(f.table, f.kind, f.page, sys::Text::Verbatim("x"), f.remedy);
  // Twice as many problems without a remedy as the report keeps.
  for (std::uint32_t i = 0; i < 2 * CheckReport::kUnremediedKept; ++i) {
    report.Add("T", ProblemKind::kRow, i, sys::Text::Verbatim("row " + std::to_string(i)));
  }
  report.KeysNotCompared("T", 1);
  // Named twice, kept once.
  report.KeysNotCompared("T", 1);
  const std::vector<TableRemedy> expected{{"T", RebuildIndex(0)}, {"T", RebuildIndex(1)}, {"U", RebuildIndex(0)},
                                          {"T", kMarkUsed, 20},   {"T", kMarkUsed, 21},   {"T", kFixRowCount}};
  EXPECT_TRUE(report.remedies() == expected) << Describe(report.remedies());
  // All are counted, while only the first kUnremediedKept are kept.
  EXPECT_EQ(report.unremedied_total(), 2 * CheckReport::kUnremediedKept);
  ASSERT_EQ(report.unremedied().size(), CheckReport::kUnremediedKept);
  EXPECT_EQ(report.unremedied().front().what.English(), "row 0");
  EXPECT_TRUE((report.keys_not_compared() == std::vector<TableIndex>{{"T", 1}}));

  // Merged, nothing is named twice and nothing without a remedy is lost.
  CheckReport merged;
  merged.Add("T", ProblemKind::kIndexRows, 1, sys::Text::Verbatim("x"), RebuildIndex(1));
  merged.Add("V", ProblemKind::kHeader, 0, sys::Text::Verbatim("first"));
  merged.KeysNotCompared("T", 1);
  // The merged report's own entries come first; the other's follow, minus those it already holds.
  merged.Merge(report);
  const std::vector<TableRemedy> expected_merged{{"T", RebuildIndex(1)}, {"T", RebuildIndex(0)}, {"U", RebuildIndex(0)},
                                                 {"T", kMarkUsed, 20},   {"T", kMarkUsed, 21},   {"T", kFixRowCount}};
  EXPECT_TRUE(merged.remedies() == expected_merged) << Describe(merged.remedies());
  EXPECT_EQ(merged.unremedied_total(), 2 * CheckReport::kUnremediedKept + 1);
  ASSERT_EQ(merged.unremedied().size(), CheckReport::kUnremediedKept);
  EXPECT_EQ(merged.unremedied().front().what.English(), "first");
  // "first" took one of the kept places, so the last kept row problem is kUnremediedKept - 2.
  EXPECT_EQ(merged.unremedied().back().what.English(), "row " + std::to_string(CheckReport::kUnremediedKept - 2));
  EXPECT_TRUE((merged.keys_not_compared() == std::vector<TableIndex>{{"T", 1}}));
}

// ------------------------------------------------------------ the command

namespace tool_test {

// The built command-line tool, whose path comes from the build as TARVEX_JET_TOOL.
const std::string kTool = TARVEX_JET_TOOL;

struct ToolFile {
  // Declared before `path`, so the folder exists when `path`, which is built from it, is set.
  test::TempFolder dir;
  std::string path = (dir.path() / "Client.mdb").string();
  explicit ToolFile(const std::vector<std::uint8_t>& bytes) { test::WriteFile(path, bytes); }
};

std::vector<std::uint8_t> WithRowCountOneTooMany() {
  test::DamagedDatabase d(Client());
  const std::uint32_t tdef = d.TablePage("T_Room");
  // One more than the rooms stored: 481 where 480 rows are.
  d.SetU32(tdef, d.format().tdef_row_count, test::kClientRooms + 1);
  return d.bytes();
}

TEST(CheckCommand, SoundSaysOkAndExitsZero) {
  ToolFile file(Client());
  const auto r = test::Run({kTool, "check", file.path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  // Standard error is a pipe here, so no progress is written to it.
  EXPECT_EQ(r.err, "") << "no progress into a pipe";
  EXPECT_EQ(test::ReadFile(file.path), Client());
  // A table asked for by name with --quiet still says only "ok".
  EXPECT_EQ(test::Run({kTool, "check", file.path, "T_Room", "--quiet"}).out, "ok\n");
}

TEST(CheckCommand, ProblemsThenTheSummaryAndExitOne) {
  const auto bytes = WithRowCountOneTooMany();
  ToolFile file(bytes);
  const auto r = test::Run({kTool, "check", file.path});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.out.find("table T_Room, page "), std::string::npos) << r.out;
  // The definition's count and the rows stored are both named in the problem's line.
  EXPECT_NE(r.out.find(": its definition counts 481 rows, but 480 rows are stored\n"), std::string::npos) << r.out;
  // After the problems, a count for each kind found, then the total.
  EXPECT_NE(r.out.find("problems with stored row counts: 1\nproblems found: 1 (checked "), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFile(file.path), bytes);

  const auto quiet = test::Run({kTool, "check", "--quiet", file.path});
  EXPECT_EQ(quiet.exit_code, 1);
  EXPECT_EQ(quiet.out.find("table T_Room"), std::string::npos) << quiet.out;
  // With --quiet the problem lines go and the output starts with the counts.
  EXPECT_EQ(quiet.out.rfind("problems with stored row counts: 1\nproblems found: 1 (checked ", 0), 0u) << quiet.out;
}

TEST(CheckCommand, AFewLinesOfAKindThenACount) {
  test::DamagedDatabase d(Client());
  const std::uint32_t page = d.PageWithRows("T_Room", 20);
  // Twenty rows of one page, each past the page's end, all of one kind.
  for (std::uint32_t row = 0; row < 20; ++row) d.SetU16(page, d.SlotOffset(page, row), d.page_size() + 8);
  ToolFile file(d.bytes());
  const auto r = test::Run({kTool, "check", file.path, "T_Room"});
  EXPECT_EQ(r.exit_code, 1);
  std::size_t lines = 0;
  for (std::size_t at = r.out.find("outside the page's row area"); at != std::string::npos;
       at = r.out.find("outside the page's row area", at + 1)) {
    ++lines;
  }
  // Only kShownPerKind lines of the kind are printed; the rest are counted in one line.
  EXPECT_EQ(lines, CheckReport::kShownPerKind) << r.out;
  EXPECT_NE(r.out.find("... and " + std::to_string(20 - CheckReport::kShownPerKind) + " more of the kind \"data pages\""),
            std::string::npos)
      << r.out;
}

TEST(CheckCommand, ExitsTwoWhenItCannotCheck) {
  test::TempFolder dir;
  const std::string missing = (dir.path() / "None.mdb").string();
  const std::string text = (dir.path() / "notes.txt").string();
  test::WriteFile(text, std::vector<std::uint8_t>(3000, 'a'));
  ToolFile file(Client());
  for (const auto& args : std::vector<std::vector<std::string>>{
           {kTool, "check", missing}, {kTool, "check", text}, {kTool, "check", file.path, "T_Guest"}}) {
    const auto r = test::Run(args);
    EXPECT_EQ(r.exit_code, 2) << args[2];
    // Nothing on standard output; the error goes to standard error, with the tool's name first.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tarvex-jet: ", 0), 0u) << r.err;
  }
  EXPECT_NE(test::Run({kTool, "check", text}).err.find("not a Jet"), std::string::npos);
  // No file given, or an option the check does not know: usage is printed to standard error, with
  // exit code 2.
  for (const auto& args : std::vector<std::vector<std::string>>{{kTool, "check"}, {kTool, "check", "--fast", file.path}}) {
    const auto usage = test::Run(args);
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.rfind("usage: tarvex-jet check FILE", 0), 0u) << usage.err;
  }
}

}  // namespace tool_test

}  // namespace
}  // namespace jet
