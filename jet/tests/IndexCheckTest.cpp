// The check of physical indexes: sound files from Access and from the writer
// pass it; small, named changes of bytes to an index or to the rows it lists
// are found, named with their table and kind, and leave the file unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Catalog.h"
#include "DataPage.h"
#include "Header.h"
#include "Pager.h"
#include "Row.h"
#include "TableDef.h"
#include "RepairExpectations.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "OpenedDatabase.h"
#include "system/Env.h"

namespace jet::test {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// The engine's view of a copy of a database, to find the bytes a case changes.
class Anatomy : public OpenedDatabase {
 public:
  using OpenedDatabase::OpenedDatabase;

  const RealIndex& Index(const TableDef& table, const std::string& name) const {
    return table.real_indexes().at(RealNumber(table, name));
  }

  // The place in the definition of the real index that `name` keeps its keys in.
  std::uint32_t RealNumber(const TableDef& table, const std::string& name) const {
    for (const LogicalIndex& logical : table.logical_indexes()) {
      if (logical.name == name) return static_cast<std::uint32_t>(logical.real);
    }
    throw std::runtime_error("no index " + name);
  }

  // The first leaf of the index: its root, or down the first child of each node.
  std::uint32_t FirstLeaf(const RealIndex& index) const {
    std::uint32_t number = index.root_page;
    for (int depth = 0; depth < 16; ++depth) {
      const Page page = pager().Read(number);
      if (page.type() == page_type::kIndexLeaf) return number;
      const auto ends = EntryEnds(page);
      const std::size_t end = format().index_first_entry + ends.front();
      number = 0;
      for (std::size_t i = end - 4; i < end; ++i) number = number << 8 | page.bytes()[i];
    }
    throw std::runtime_error("index too deep");
  }

  // Where each entry of an index page ends, from its first entry on.
  std::vector<std::size_t> EntryEnds(const Page& page) const {
    std::vector<std::size_t> ends;
    const Format& f = format();
    for (std::size_t at = 1; at < f.page_size - f.index_first_entry; ++at) {
      if ((static_cast<unsigned>(page.bytes()[f.index_entry_mask + at / 8]) >> (at % 8)) & 1u) ends.push_back(at);
    }
    return ends;
  }

  // The first data page of the table holding a live row, and that row.
  std::pair<std::uint32_t, std::uint32_t> FirstLiveRow(const TableDef& table) const {
    std::pair<std::uint32_t, std::uint32_t> found{0, 0};
    ForEachDataPage(pager(), table, [&](const Page& page, const DataPage& data) {
      for (std::uint32_t r = 0; r < data.row_count() && found.first == 0; ++r) {
        const RowSlot slot = data.Slot(r);
        if (!slot.deleted() && !slot.moved()) found = {page.number(), r};
      }
    });
    if (found.first == 0) throw std::runtime_error("no live row");
    return found;
  }
};

// Changes the bytes of a copy; `table` and `index` name what to change.
using Change = std::function<void(Bytes8& bytes, const Anatomy& file, const std::string& table,
                                  const std::string& index)>;

std::size_t PageStart(const Anatomy& file, std::uint32_t page) {
  return static_cast<std::size_t>(page) * file.format().page_size;
}

// The last entry of the first leaf now sorts below the one before it.
void KeyOutOfOrder(Bytes8& bytes, const Anatomy& file, const std::string& table, const std::string& index) {
  const TableDef def = file.Table(table);
  const std::uint32_t leaf = file.FirstLeaf(file.Index(def, index));
  const auto ends = file.EntryEnds(file.pager().Read(leaf));
  ASSERT_GE(ends.size(), 2u);
  const std::size_t start = PageStart(file, leaf) + file.format().index_first_entry + ends[ends.size() - 2];
  bytes[start] = 0x00;
}

// The last entry of the first leaf takes the key of the one before it, its
// row pointer kept: still in order, but a repeat in a unique index.
void DuplicateKey(Bytes8& bytes, const Anatomy& file, const std::string& table, const std::string& index) {
  const TableDef def = file.Table(table);
  const std::uint32_t leaf = file.FirstLeaf(file.Index(def, index));
  const Page page = file.pager().Read(leaf);
  const auto ends = file.EntryEnds(page);
  ASSERT_GE(ends.size(), 3u) << "the case needs an entry before the last that is stored without the prefix";
  const Format& f = file.format();
  const std::size_t last = ends[ends.size() - 2];
  const std::size_t before = ends[ends.size() - 3];
  ASSERT_EQ(ends.back() - last, last - before) << "the two entries differ in length";
  // Both are stored without the shared prefix; their keys end 4 bytes before their ends.
  const std::size_t key_bytes = last - before - 4;
  const std::size_t base = PageStart(file, leaf) + f.index_first_entry;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(base + before), key_bytes,
              bytes.begin() + static_cast<std::ptrdiff_t>(base + last));
}

// The row an entry names is marked deleted as Jet deletes rows (both flags:
// mdb-reader knows only the second), the entry left in place.
void EntryNamesDeletedRow(Bytes8& bytes, const Anatomy& file, const std::string& table, const std::string&) {
  const auto [page, row] = file.FirstLiveRow(file.Table(table));
  bytes[PageStart(file, page) + file.format().data_row_table + 2 * row + 1] |= 0xC0;
}

// The last entry of the first leaf is no longer marked as an entry.
void RowMissingFromIndex(Bytes8& bytes, const Anatomy& file, const std::string& table, const std::string& index) {
  const TableDef def = file.Table(table);
  const std::uint32_t leaf = file.FirstLeaf(file.Index(def, index));
  const auto ends = file.EntryEnds(file.pager().Read(leaf));
  ASSERT_GE(ends.size(), 2u);
  const std::size_t at = ends.back();
  bytes[PageStart(file, leaf) + file.format().index_entry_mask + at / 8] &= static_cast<std::uint8_t>(~(1u << (at % 8)));
}

// The root's last child is the root itself; a root that is a leaf names
// itself as the next leaf.
void CycleInIndex(Bytes8& bytes, const Anatomy& file, const std::string& table, const std::string& index) {
  const TableDef def = file.Table(table);
  const std::uint32_t root = file.Index(def, index).root_page;
  const bool node = file.pager().Read(root).type() == page_type::kIndexNode;
  const std::uint32_t field = node ? file.format().index_tail_page : file.format().index_next_page;
  PutU32(&bytes[PageStart(file, root) + field], root);
}

// A byte of the first live row's first indexed column changes under its key.
void ValueChangedUnderKey(Bytes8& bytes, const Anatomy& file, const std::string& table, const std::string& index) {
  const TableDef def = file.Table(table);
  const Column* column = def.ColumnByNumber(file.Index(def, index).columns.front().number);
  ASSERT_TRUE(column != nullptr && column->fixed());
  const auto [page, row] = file.FirstLiveRow(def);
  const Page data_page = file.pager().Read(page);
  const RowSlot slot = DataPage(data_page, file.format()).Slot(row);
  bytes[PageStart(file, page) + slot.start + file.format().row_column_count_size + column->fixed_offset] ^= 0x01;
}

// The first live row's first indexed column, a text, has one byte of its
// first character changed under its key: another character.
void TextChangedUnderKey(Bytes8& bytes, const Anatomy& file, const std::string& table, const std::string& index) {
  const TableDef def = file.Table(table);
  const Column* column = def.ColumnByNumber(file.Index(def, index).columns.front().number);
  ASSERT_TRUE(column != nullptr && !column->fixed());
  const auto [page, row] = file.FirstLiveRow(def);
  const Page data_page = file.pager().Read(page);
  const RowSlot slot = DataPage(data_page, file.format()).Slot(row);
  const auto span = std::span(data_page.bytes()).subspan(slot.start, slot.end - slot.start);
  const auto value = RowReader(file.format(), def, span, page).Value(*column);
  ASSERT_TRUE(value && value->size() >= 2);
  bytes[PageStart(file, page) + static_cast<std::size_t>(value->data() - data_page.bytes().data())] ^= 0x01;
}

struct DamageCase {
  const char* name;
  const TestDatabase* db;
  const char* table;
  const char* index;
  Change change;
  ProblemKind kind;
  const char* words;  // in the problem's English text
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

const TestDatabase kIndexTestV1997{"IndexTestV1997", "indexTestV1997.mdb", "Table1", 0, true};
// Access's only tree of more than one page: a descending key on a Long.
const TestDatabase kCompIndexV2000{"CompIndexV2000", "compIndexTestV2000.mdb", "Table1", 0, true};
const TestDatabase kTestV2000{"TestV2000", "testV2000.mdb", "Table1", 0, true};
const TestDatabase kIndexPropertiesV2000{"IndexPropertiesV2000", "testIndexPropertiesV2000.mdb", "TableIgnoreNulls1", 0,
                                         true};

const DamageCase kDamageCases[] = {
    {"KeyOutOfOrder", &kWriterClient, "T_Room", "PrimaryKey", KeyOutOfOrder, ProblemKind::kIndexOrder, "is not above the one before it"},
    {"DuplicateKeyInUniqueIndex", &kWriterClient, "T_Room", "PrimaryKey", DuplicateKey, ProblemKind::kIndexOrder,
     "allows no repeats"},
    {"EntryNamesDeletedRow", &kWriterClient, "T_Room", "PrimaryKey", EntryNamesDeletedRow, ProblemKind::kIndexRows, "which is deleted"},
    {"RowMissingFromIndex", &kWriterClient, "T_Room", "LockNo", RowMissingFromIndex, ProblemKind::kIndexRows, "is missing from the index"},
    {"CycleInIndex", &kWriterHotel, "T_Room", "PrimaryKey", CycleInIndex, ProblemKind::kIndexTree, "runs in a loop"},
    {"ValueChangedUnderKey", &kWriterClient, "T_Room", "LockNo", ValueChangedUnderKey, ProblemKind::kIndexRows, "does not match the row's values"},
    {"ChineseRoomTypeChangedUnderKey", &kWriterClient, "T_Room", "RoomType", TextChangedUnderKey,
     ProblemKind::kIndexRows, "does not match the row's values"},
    {"ChineseBuildingNameChangedUnderKey", &kWriterClient, "T_Building", "BuildingName", TextChangedUnderKey,
     ProblemKind::kIndexRows, "does not match the row's values"},
    {"AccessTreeInALoop", &kCompIndexV2000, "Table1", "CD_AGENTE", CycleInIndex, ProblemKind::kIndexTree,
     "runs in a loop"},
    {"DescendingValueChangedUnderKey", &kCompIndexV2000, "Table1", "CD_AGENTE", ValueChangedUnderKey,
     ProblemKind::kIndexRows, "does not match the row's values"},
    {"Jet3RowMissingFromIndex", &kIndexTestV1997, "Table1", "PrimaryKey", RowMissingFromIndex, ProblemKind::kIndexRows, "is missing from the index"},
    {"Jet3KeyOutOfOrder", &kIndexTestV1997, "Table1", "PrimaryKey", KeyOutOfOrder, ProblemKind::kIndexOrder, "is not above the one before it"},
    {"Jet3EntryNamesDeletedRow", &kIndexTestV1997, "Table1", "PrimaryKey", EntryNamesDeletedRow, ProblemKind::kIndexRows, "which is deleted"},
};

class IndexDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(IndexDamageTest, IsReportedWithItsTableAndKindThenRepairedOrRefused) {
  const DamageCase& c = GetParam();
  if (const std::string why = Unavailable(*c.db); !why.empty()) GTEST_SKIP() << why;
  TempFolder folder;
  const std::string path = folder.File("damaged.mdb");
  WriteFile(path, ReadDatabase(*c.db));
  Bytes8 bytes = ReadFile(path);
  const Bytes8 sound = bytes;
  Remedy rebuild{Remedy::Kind::kRebuildIndex, 0};
  bool jet4 = false;
  {
    const Anatomy file(path);
    rebuild.index = file.RealNumber(file.Table(c.table), c.index);
    jet4 = file.format().version == JetVersion::kJet4;
    c.change(bytes, file, c.table, c.index);
  }
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_NE(bytes, sound) << "the case changed nothing";
  WriteFile(path, bytes);

  const CheckResult result = CheckDatabase(path);

  EXPECT_EQ(ReadFile(path), bytes) << "the check changed the file";
  EXPECT_EQ(folder.Names(), std::set<std::string>{"damaged.mdb"}) << "the check left a file behind";
  const auto& shown = result.report.shown();
  const bool found = std::any_of(shown.begin(), shown.end(), [&](const Problem& p) {
    const std::string what = p.what.English();
    return p.kind == c.kind && p.table == c.table && what.find(std::string("index ") + c.index + ":") == 0 &&
           what.find(c.words) != std::string::npos;
  });
  std::string all;
  for (const Problem& p : shown) {
    all += p.table + ": " + p.what.English() + " (remedy " + std::to_string(static_cast<int>(p.remedy.kind)) + " " +
           std::to_string(p.remedy.index) + ")\n";
  }
  EXPECT_TRUE(found) << "expected a problem of kind " << KindName(c.kind).English() << " in " << c.table
                     << ", index " << c.index << ", saying \"" << c.words << "\"; found:\n" << all;
  // Every problem of the index is put right by rebuilding it from the rows,
  // and the damage leaves nothing that no repair could put right.
  for (const Problem& p : shown) {
    if (p.table == c.table && p.what.English().find(std::string("index ") + c.index + ":") == 0) {
      EXPECT_TRUE(p.remedy == rebuild) << p.what.English();
    }
  }
  const auto& remedies = result.report.remedies();
  EXPECT_NE(std::find(remedies.begin(), remedies.end(), TableRemedy{c.table, rebuild}), remedies.end()) << all;
  EXPECT_EQ(result.report.unremedied_total(), 0u) << all;

  // The repair: the index rebuilt from the rows in a Jet 4 file, refused
  // unchanged in a Jet 3 one.
  ExpectRepair(bytes, jet4 ? RepairVerdict::kRepaired : RepairVerdict::kRefused);
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexDamageTest, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

std::uint64_t IndexProblems(const CheckReport& report) {
  return report.count(ProblemKind::kIndexTree) + report.count(ProblemKind::kIndexOrder) +
         report.count(ProblemKind::kIndexRows);
}

std::string Shown(const CheckReport& report) {
  std::string all;
  for (const Problem& p : report.shown()) all += p.table + ": " + p.what.English() + "\n";
  return all;
}

TEST(IndexCheckTest, EveryAccessFixtureHasSoundIndexes) {
  if (FixtureDir().empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
  for (const std::string& name : FixtureNames()) {
    SCOPED_TRACE(name);
    const CheckResult result = CheckDatabase((FixtureDir() / name).string());
    EXPECT_EQ(IndexProblems(result.report), 0u) << Shown(result.report);
  }
}

TEST(IndexCheckTest, WriterMadeDatabasesHaveSoundIndexesWithEveryKeyCompared) {
  for (const TestDatabase* db : {&kWriterClient, &kWriterHotel}) {
    SCOPED_TRACE(db->label);
    const CheckResult result = CheckDatabase(SourceOf(*db).string());
    EXPECT_EQ(IndexProblems(result.report), 0u) << Shown(result.report);
    for (const sys::Text& note : result.report.notes()) {
      EXPECT_EQ(note.English().find("T_"), std::string::npos) << note.English();
    }
  }
}

// A clear empties each index's root and leaves the pages below it as they
// were: unused space, not damage, and no entry names a deleted row.
TEST(IndexCheckTest, AClearedTableHasSoundIndexes) {
  for (const TestDatabase* db : {&kWriterHotel, &kAccessOverflowV2000}) {
    SCOPED_TRACE(db->label);
    if (const std::string why = Unavailable(*db); !why.empty()) {
      std::cout << why << "\n";
      continue;
    }
    TempFolder folder;
    const std::string path = folder.File("cleared.mdb");
    WriteFile(path, ReadDatabase(*db));
    EXPECT_GT(Database::Open(path)->Execute(ClearSql(*db)), 0);
    const CheckResult result = CheckDatabase(path);
    EXPECT_EQ(IndexProblems(result.report), 0u) << Shown(result.report);
  }
}

// No fixture has a text index in a sort order other than General, so one is
// made: testV2000's text column A, indexed, is said to sort as Chinese (PRC,
// 2052). The check cannot build those keys, says so, and still finds what
// needs no sort order.
class OtherSortOrderTest : public testing::Test {
 protected:
  void SetUp() override { Prepare(kTestV2000, "Table1", "A"); }

  // A copy of `db` whose text column `column` of `table` sorts as Chinese.
  void Prepare(const TestDatabase& db, const char* table, const char* column) {
    table_ = table;
    column_ = column;
    if (const std::string why = Unavailable(db); !why.empty()) GTEST_SKIP() << why;
    path_ = folder_.File("chinese.mdb");
    WriteFile(path_, ReadDatabase(db));
    bytes_ = ReadFile(path_);
    const Anatomy file(path_);
    const TableDef def = file.Table(table_);
    const Column* found = def.FindColumn(column_);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->sort_order.locale, sort_order::kGeneral);
    const auto position = static_cast<std::size_t>(found - def.columns().data());
    const Format& f = file.format();
    const std::size_t offset = f.tdef_block_end + def.real_indexes().size() * f.real_index_counter_size +
                               position * f.column_size + f.column_sort_order;
    const TableDef::Location at = def.Locate(offset, 2);
    PutU16(&bytes_[PageStart(file, at.page) + at.offset], 2052);
    WriteFile(path_, bytes_);
    const Anatomy changed_file(path_);
    ASSERT_EQ(changed_file.Table(table_).FindColumn(column_)->sort_order.locale, 2052);
  }

  std::string IndexOnColumn(const Anatomy& file) const {
    const TableDef def = file.Table(table_);
    const std::uint16_t column = def.FindColumn(column_)->number;
    for (const LogicalIndex& logical : def.logical_indexes()) {
      const RealIndex& real = def.real_indexes()[logical.real];
      if (!real.columns.empty() && real.columns.front().number == column) return logical.name;
    }
    throw std::runtime_error("no index on column");
  }

  std::string table_;
  std::string column_;
  TempFolder folder_;
  std::string path_;
  Bytes8 bytes_;
};

TEST_F(OtherSortOrderTest, IsNoDamageAndSaysTheKeysWereNotCompared) {
  const std::string index = IndexOnColumn(Anatomy(path_));
  const CheckResult result = CheckDatabase(path_);
  EXPECT_EQ(IndexProblems(result.report), 0u) << Shown(result.report);
  const std::string expected = table_ + ": index " + index + ": keys not compared with values (sort order 2052)";
  const auto& notes = result.report.notes();
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const sys::Text& n) { return n.English() == expected; }))
      << "expected the note: " << expected;
  // A repair must not rebuild what the engine cannot build alike.
  const Anatomy file(path_);
  const TableIndex uncompared{table_, file.RealNumber(file.Table(table_), index)};
  const auto& uncompared_indexes = result.report.keys_not_compared();
  EXPECT_NE(std::find(uncompared_indexes.begin(), uncompared_indexes.end(), uncompared), uncompared_indexes.end());
  EXPECT_EQ(ReadFile(path_), bytes_);
}

TEST_F(OtherSortOrderTest, StillFindsWhatNeedsNoSortOrder) {
  struct Case {
    const char* name;
    Change change;
    ProblemKind kind;
    const char* words;
  };
  const Case cases[] = {
      {"RowMissingFromIndex", RowMissingFromIndex, ProblemKind::kIndexRows, "is missing from the index"},
      {"EntryNamesDeletedRow", EntryNamesDeletedRow, ProblemKind::kIndexRows, "which is deleted"},
      {"KeyOutOfOrder", KeyOutOfOrder, ProblemKind::kIndexOrder, "is not above the one before it"},
      {"CycleInIndex", CycleInIndex, ProblemKind::kIndexTree, "as the next at its level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes8 bytes = bytes_;
    {
      const Anatomy file(path_);
      c.change(bytes, file, table_, IndexOnColumn(file));
    }
    const std::string damaged = folder_.File(std::string(c.name) + ".mdb");
    WriteFile(damaged, bytes);
    const CheckResult result = CheckDatabase(damaged);
    const auto& shown = result.report.shown();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const Problem& p) {
      return p.kind == c.kind && p.table == table_ && p.what.English().find(c.words) != std::string::npos;
    })) << "expected \"" << c.words << "\"; found:\n" << Shown(result.report);
    EXPECT_EQ(ReadFile(damaged), bytes);
  }
}

// A table whose text index ignores nulls: rows row0, row1 (no data), row2.
class OtherSortOrderIgnoringNullsTest : public OtherSortOrderTest {
 protected:
  void SetUp() override { Prepare(kIndexPropertiesV2000, "TableIgnoreNulls1", "row"); }
};

TEST_F(OtherSortOrderIgnoringNullsTest, IsNoDamage) {
  const CheckResult result = CheckDatabase(path_);
  EXPECT_EQ(IndexProblems(result.report), 0u) << Shown(result.report);
}

// Two rows come to hold the same text while their entries keep their keys:
// without the sort order the keys cannot be built, but equal values must
// still have equal keys.
TEST_F(OtherSortOrderIgnoringNullsTest, FindsEqualValuesWithDifferentKeys) {
  Bytes8 bytes = bytes_;
  {
    const Anatomy file(path_);
    const TableDef def = file.Table(table_);
    const Column& column = *def.FindColumn(column_);
    const auto [page, first] = file.FirstLiveRow(def);
    const Page data_page = file.pager().Read(page);
    const DataPage data(data_page, file.format());
    auto value_of = [&](std::uint32_t row) {
      const RowSlot slot = data.Slot(row);
      const auto span = std::span(data_page.bytes()).subspan(slot.start, slot.end - slot.start);
      const auto value = RowReader(file.format(), def, span, page).Value(column);
      if (!value) throw std::runtime_error("null value");
      return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(value->data() - data_page.bytes().data()),
                                                 value->size());
    };
    const auto [from, from_size] = value_of(first);
    const auto [to, to_size] = value_of(first + 1);
    ASSERT_EQ(from_size, to_size) << "the case needs two values of one length";
    ASSERT_NE(0, std::memcmp(&bytes[PageStart(file, page) + from], &bytes[PageStart(file, page) + to], to_size));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(PageStart(file, page) + from), from_size,
                bytes.begin() + static_cast<std::ptrdiff_t>(PageStart(file, page) + to));
  }
  const std::string damaged = folder_.File("same-values.mdb");
  WriteFile(damaged, bytes);
  const CheckResult result = CheckDatabase(damaged);
  const auto& shown = result.report.shown();
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const Problem& p) {
    return p.kind == ProblemKind::kIndexRows && p.table == table_ &&
           p.what.English().find("has the same values as another row but a different key") != std::string::npos;
  })) << Shown(result.report);
  EXPECT_EQ(ReadFile(damaged), bytes);
}

}  // namespace
}  // namespace jet::test
