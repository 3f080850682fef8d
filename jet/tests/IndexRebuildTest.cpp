// The rebuild of an index from its table's rows (IndexRebuild.h) and the
// sort without files beneath it: a damaged index of the client's table comes
// out as the check wants it and as mdbtools reads it, a sound one comes out as
// the writer made it, and a rebuild that cannot be done writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "Catalog.h"
#include "DamagedDatabase.h"
#include "EntrySort.h"
#include "Header.h"
#include "IndexRebuild.h"
#include "MapEdits.h"
#include "PageEdits.h"
#include "PagePool.h"
#include "TableWalk.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "Transaction.h"
#include "jet/Check.h"
#include "jet/FileNames.h"
#include "system/Env.h"

namespace jet::test {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- sorting

std::vector<Bytes8> DistinctEntries(std::size_t count) {
  std::mt19937 random(7);
  std::vector<Bytes8> entries;
  for (std::size_t i = 0; i < count; ++i) {
    // Short keys over few letters share prefixes and repeat; the pointer
    // after them keeps each entry apart, as a row pointer does.
    Bytes8 entry(random() % 12, 0);
    for (auto& b : entry) b = static_cast<std::uint8_t>('a' + random() % 3);
    for (int shift = 24; shift >= 0; shift -= 8) entry.push_back(static_cast<std::uint8_t>(i >> shift));
    entries.push_back(std::move(entry));
  }
  std::shuffle(entries.begin(), entries.end(), random);
  return entries;
}

// Byte order, shorter first on a tie, spelled out: the library's comparison
// of byte vectors trips a false overread warning of GCC 12 in 32-bit builds.
bool EntryLess(const Bytes8& a, const Bytes8& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

TEST(EntrySort, AnyBudgetGivesTheOrderOfOneSort) {
  const std::vector<Bytes8> entries = DistinctEntries(3000);
  std::vector<Bytes8> sorted = entries;
  std::sort(sorted.begin(), sorted.end(), EntryLess);
  struct Case {
    std::size_t budget;
    bool one_pass;
  };
  for (const Case& c : {Case{kDefaultSortBudget, true}, Case{4096, false}, Case{100, false}, Case{1, false}}) {
    SCOPED_TRACE(c.budget);
    std::size_t runs = 0;
    std::vector<Bytes8> out;
    const std::size_t passes = SortEntries(
        [&](const EntryVisit& visit) {
          ++runs;
          for (const Bytes8& e : entries) visit(e);
        },
        [&](std::span<const std::uint8_t> e) { out.emplace_back(e.begin(), e.end()); }, c.budget);
    EXPECT_EQ(out, sorted);
    EXPECT_EQ(passes, runs);
    EXPECT_EQ(passes == 1, c.one_pass) << passes << " passes";
  }
}

// The sort compares eight bytes at a time: the order must still be that of
// the bytes, unsigned, one after the other, a shorter entry before a longer
// one that begins with it.
TEST(EntrySort, OrderIsThatOfTheBytesOneByOne) {
  const std::vector<Bytes8> sorted = {
      {},
      {0x00},
      {0x00, 0xff},
      {0x01, 2, 3, 4, 5, 6, 7, 8},
      {0x01, 2, 3, 4, 5, 6, 7, 8, 0x00},
      {0x01, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x01},
      {0x01, 2, 3, 4, 5, 6, 7, 8, 0x80},
      {0x01, 2, 3, 4, 5, 6, 7, 9},
      {0x01, 2, 3, 4, 5, 6, 0x80, 0},
      {0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
      {0x80},
      {0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
      {0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
  };
  std::vector<Bytes8> shuffled = sorted;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  std::vector<Bytes8> out;
  SortEntries([&](const EntryVisit& visit) { for (const Bytes8& e : shuffled) visit(e); },
              [&](std::span<const std::uint8_t> e) { out.emplace_back(e.begin(), e.end()); });
  EXPECT_EQ(out, sorted);
}

// The rebuild lays its pages out twice from one sort: the second time must
// hand on the same entries in the same order, from memory when one pass held
// them all, from the source again otherwise.
TEST(EntrySort, AgainGivesTheSameEntriesInOrder) {
  const std::vector<Bytes8> entries = DistinctEntries(3000);
  struct Case {
    std::size_t budget;
    bool from_memory;
  };
  for (const Case& c : {Case{kDefaultSortBudget, true}, Case{4096, false}}) {
    SCOPED_TRACE(c.budget);
    std::size_t runs = 0;
    const EntrySource source = [&](const EntryVisit& visit) {
      ++runs;
      for (const Bytes8& e : entries) visit(e);
    };
    std::vector<Bytes8> first;
    std::vector<Bytes8> again;
    EntrySort sort(c.budget);
    const auto into = [](std::vector<Bytes8>& out) {
      return [&out](std::span<const std::uint8_t> e) { out.emplace_back(e.begin(), e.end()); };
    };
    const std::size_t passes = sort.Run(source, into(first));
    sort.Again(source, into(again));
    EXPECT_EQ(again, first);
    EXPECT_EQ(first.size(), entries.size());
    EXPECT_EQ(runs, c.from_memory ? 1u : 2 * passes);
  }
}

TEST(EntrySort, NoEntriesTakeOnePass) {
  std::size_t seen = 0;
  EXPECT_EQ(SortEntries([](const EntryVisit&) {}, [&](std::span<const std::uint8_t>) { ++seen; }, 1), 1u);
  EXPECT_EQ(seen, 0u);
}

// ---------------------------------------------------------------- rebuild

// Counts what reaches it and keeps nothing.
class CountingSink : public PageSink {
 public:
  using PageSink::Write;
  void Write(std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) override { ++writes; }
  int writes = 0;
};

// A database file in a folder of its own, opened as the engine opens it.
class Opened {
 public:
  explicit Opened(const std::string& path)
      : env_(*sys::Env::Default()),
        path_(path),
        file_(env_.Open(path, sys::Access::kReadWrite)),
        header_(ReadHeader(*file_)),
        pager_(*file_, *header_.format, PageCodec(header_.encoding_key), header_.page_count),
        catalog_(Catalog::Read(pager_)) {}

  const Pager& pager() const { return pager_; }
  const Catalog& catalog() const { return catalog_; }
  sys::File& file() { return *file_; }
  std::unique_ptr<Transaction> Begin() {
    return std::make_unique<Transaction>(env_, JournalPath(env_.RealPath(path_)), *file_, pager_.format(),
                                         pager_.codec());
  }

 private:
  sys::Env& env_;
  std::string path_;
  std::unique_ptr<sys::File> file_;
  HeaderInfo header_;
  Pager pager_;
  Catalog catalog_;
};

// A table of that file with its live rows, as the check's walk finds them.
struct WalkedTable {
  WalkedTable(const Opened& db, const std::string& table)
      : name(table), def(TableDef::Load(db.pager(), db.catalog().FindTableLike(table)->table_page())),
        walk(db.pager(), name, def, nullptr, report), rows(walk.Run()) {}

  std::size_t Real(const std::string& index) const {
    for (const LogicalIndex& logical : def.logical_indexes()) {
      if (logical.name == index) return logical.real;
    }
    throw std::logic_error("no index " + index);
  }

  std::string name;
  TableDef def;
  CheckReport report;
  TableWalk walk;
  const RowSet& rows;
};

struct Rebuilt {
  std::string refused;  // empty when every index was rebuilt and committed
  std::vector<RebuiltIndex> indexes;
};

// Rebuilds every index of `table` in one change, as the repair will: the free
// pages of the file in one pool, shared pages edited once, all committed
// through the journal.
Rebuilt RebuildAll(const std::string& path, const std::string& table, std::size_t budget = kDefaultSortBudget) {
  Opened db(path);
  WalkedTable t(db, table);
  PagePool pool(FreePagesOf(db.pager(), db.catalog()));
  PageEdits edits(db.pager());
  auto transaction = db.Begin();
  Rebuilt out;
  for (std::size_t i = 0; i < t.def.real_indexes().size(); ++i) {
    auto result = IndexRebuild(db.pager(), t.def, i, t.rows, budget).Run(pool, edits, *transaction);
    if (auto* why = std::get_if<sys::Text>(&result)) {
      out.refused = why->English();
      return out;
    }
    out.indexes.push_back(std::get<RebuiltIndex>(std::move(result)));
  }
  edits.Flush(*transaction);
  transaction->Commit();
  return out;
}

std::string Problems(const CheckReport& report) {
  std::string text;
  for (const Problem& p : report.shown()) text += p.table + ": " + p.what.English() + "\n";
  return text;
}

// The first leaf of an index the writer made: its lowest page.
std::uint32_t FirstLeaf(DamagedDatabase& db, const std::string& table, const std::string& index) {
  const TableDef def = db.Table(table);
  for (const LogicalIndex& logical : def.logical_indexes()) {
    if (logical.name == index) return IndexPagesOf(db.pager(), def, logical.real).front();
  }
  throw std::logic_error("no index " + index);
}

// Where the entries of an index page end, from its first entry on.
std::vector<std::uint32_t> EntryEnds(DamagedDatabase& db, std::uint32_t page) {
  const Format& f = db.format();
  std::vector<std::uint32_t> ends;
  for (std::uint32_t at = 1; at < f.page_size - f.index_first_entry; ++at) {
    if ((static_cast<unsigned>(db.At(page, f.index_entry_mask + at / 8)) >> (at % 8)) & 1u) ends.push_back(at);
  }
  return ends;
}

// A live row of T_Room (the writer moves no row): the second of a page.
std::pair<std::uint32_t, std::uint32_t> SomeRoom(DamagedDatabase& db) { return {db.PageWithRows("T_Room", 3), 1}; }

using Damage = std::function<void(DamagedDatabase& db)>;

struct DamageCase {
  const char* name;
  const TestDatabase* database;
  Damage damage;
};

// A row is deleted behind the indexes' back, marked as Jet marks the rows it
// deletes, its count kept right: every index keeps an entry naming it.
void EntryNamesDeletedRow(DamagedDatabase& db) {
  const auto [page, row] = SomeRoom(db);
  const std::uint32_t slot = db.SlotOffset(page, row);
  db.SetU16(page, slot, db.U16(page, slot) | row_flag::kDeleted | row_flag::kMoved);
  const std::uint32_t def = db.TablePage("T_Room");
  db.SetU32(def, db.format().tdef_row_count, db.U32(def, db.format().tdef_row_count) - 1);
}

// A row's lock number changes, its entry left under the old one. (A change
// of its high byte would part the keys of the leaf by more than their shared
// prefix allows, so that the index would need pages the file does not have.)
void KeyLeftUnderOldValue(DamagedDatabase& db) {
  const auto [page, row] = SomeRoom(db);
  const auto [offset, length] = db.ValueAt("T_Room", page, row, "LockNo");
  ASSERT_EQ(length, 4u);
  db.At(page, offset) ^= 0x01;
}

// The last entry of a leaf names a row that does not exist: that row's own
// entry is missing.
void RowMissing(DamagedDatabase& db) {
  const std::uint32_t leaf = FirstLeaf(db, "T_Room", "LockNo");
  const auto ends = EntryEnds(db, leaf);
  db.At(leaf, db.format().index_first_entry + ends.back() - 1) = 0xf0;
}

// The first two leaves no longer name each other.
void LeafLinksBroken(DamagedDatabase& db) {
  const std::uint32_t leaf = FirstLeaf(db, "T_Room", "PrimaryKey");
  const std::uint32_t next = db.U32(leaf, db.format().index_next_page);
  ASSERT_NE(next, 0u) << "the case needs an index of several leaves";
  db.SetU32(leaf, db.format().index_next_page, 0);
  db.SetU32(next, db.format().index_prev_page, 0);
}

class IndexRebuildDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(IndexRebuildDamage, RebuiltIndexesPassTheCheckAndMdbToolsReadTheRows) {
  const DamageCase& c = GetParam();
  DamagedDatabase db(ReadDatabase(*c.database));
  c.damage(db);
  TempFolder folder;
  const std::string path = folder.File("Client.mdb");
  WriteFile(path, db.bytes());
  ASSERT_FALSE(CheckDatabase(path).report.ok()) << "the damage is not seen";

  const Rebuilt rebuilt = RebuildAll(path, "T_Room");
  ASSERT_EQ(rebuilt.refused, "");
  const CheckResult after = CheckDatabase(path);
  EXPECT_TRUE(after.report.ok()) << Problems(after.report);
  EXPECT_EQ(ReadFile(path).size(), db.bytes().size()) << "the file grew";
  EXPECT_FALSE(fs::exists(JournalPath(path)));
  if (HaveMdbTools()) {
    const std::int64_t rooms = CheckDatabase(path, CheckOptions{{"T_Room"}, {}}).summary.live_rows;
    EXPECT_EQ(CountExportedRows(MdbExport(path, "T_Room")), static_cast<std::size_t>(rooms))
        << "mdb-export does not read every row";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexRebuildDamage,
    ::testing::Values(DamageCase{"EntryNamesDeletedRow", &kWriterClient, EntryNamesDeletedRow},
                      DamageCase{"KeyLeftUnderOldValue", &kWriterClient, KeyLeftUnderOldValue},
                      DamageCase{"RowMissing", &kWriterClient, RowMissing},
                      DamageCase{"LeafLinksBroken", &kWriterHotel, LeafLinksBroken}),
    [](const testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

// Rebuilt from sound rows into its own pages, lowest first, an index comes out
// as the writer laid it out, byte for byte, whatever the sort's budget.
TEST(IndexRebuild, SoundIndexesComeOutAsTheWriterMadeThem) {
  struct Case {
    const TestDatabase* database;
    std::size_t budget;
  };
  for (const Case& c : {Case{&kWriterClient, kDefaultSortBudget}, Case{&kWriterHotel, 8192}}) {
    SCOPED_TRACE(c.database->label);
    TempFolder folder;
    const std::string path = folder.File("Client.mdb");
    const Bytes8 before = ReadDatabase(*c.database);
    WriteFile(path, before);
    const Rebuilt rebuilt = RebuildAll(path, "T_Room", c.budget);
    ASSERT_EQ(rebuilt.refused, "");
    EXPECT_EQ(ReadFile(path), before);
    if (c.budget < kDefaultSortBudget) {
      EXPECT_GT(rebuilt.indexes[0].pages.size(), 3u) << "the case needs an index of several pages";
    }
  }
}

// The rows of the first data pages deleted: the indexes shrink and give pages
// back to the file, which the indexes rebuilt after them take first (the
// lowest pages are handed out first); the map of free pages must say so of
// every page, or the check finds pages in use marked free.
TEST(IndexRebuild, PagesGoBackToTheFileAndComeFromIt) {
  DamagedDatabase db(ReadDatabase(kWriterHotel));
  const Format& f = db.format();
  std::uint32_t deleted = 0;
  const std::vector<std::uint32_t> pages = db.DataPages("T_Room");
  for (std::size_t i = 0; i < 40; ++i) {
    const std::uint32_t page = pages[i];
    for (std::uint32_t row = 0; row < db.U16(page, f.data_row_count); ++row) {
      const std::uint32_t slot = db.SlotOffset(page, row);
      db.SetU16(page, slot, db.U16(page, slot) | row_flag::kDeleted | row_flag::kMoved);
      ++deleted;
    }
  }
  const std::uint32_t def = db.TablePage("T_Room");
  db.SetU32(def, f.tdef_row_count, db.U32(def, f.tdef_row_count) - deleted);
  TempFolder folder;
  const std::string path = folder.File("Client.mdb");
  WriteFile(path, db.bytes());

  const Rebuilt rebuilt = RebuildAll(path, "T_Room");
  ASSERT_EQ(rebuilt.refused, "");
  std::uint32_t freed = 0;
  std::uint32_t taken = 0;
  for (const RebuiltIndex& index : rebuilt.indexes) {
    freed += index.pages_freed;
    taken += index.pages_taken;
  }
  EXPECT_GT(taken, 0u);
  const CheckResult after = CheckDatabase(path);
  EXPECT_TRUE(after.report.ok()) << Problems(after.report);
  Opened opened(path);
  EXPECT_EQ(FreePagesOf(opened.pager(), opened.catalog()).size(), freed - taken);
  EXPECT_GT(freed, taken);
}

// Access-made files: each index of each user table rebuilt (all of a table in
// one change) leaves the file as sound as it was, where the engine builds the
// keys; an index whose keys it does not build is refused, never guessed at.
TEST(IndexRebuild, AccessMadeIndexesRebuiltStaySound) {
  if (FixtureDir().empty()) GTEST_SKIP() << "no ../shared fixtures";
  int rebuilt_indexes = 0;
  for (const char* name : {"indexTestV2000.mdb", "bigIndexTestV2000.mdb", "compIndexTestV2000.mdb",
                           "overflowTestV2000.mdb", "indexCursorTestV2000.mdb", "testIndexPropertiesV2000.mdb"}) {
    SCOPED_TRACE(name);
    if (!fs::exists(FixtureDir() / name)) continue;
    TempFolder folder;
    const std::string path = folder.File("copy.mdb");
    WriteFile(path, ReadFile((FixtureDir() / name).string()));
    ASSERT_TRUE(CheckDatabase(path).report.ok());
    std::vector<std::string> tables;
    {
      Opened db(path);
      for (const CatalogEntry& e : db.catalog().entries()) {
        if (e.is_table() && !e.is_system()) tables.push_back(e.name);
      }
    }
    for (const std::string& table : tables) {
      const Rebuilt rebuilt = RebuildAll(path, table);
      if (!rebuilt.refused.empty()) {
        EXPECT_NE(rebuilt.refused.find("cannot build its keys"), std::string::npos) << table << ": " << rebuilt.refused;
        continue;
      }
      rebuilt_indexes += static_cast<int>(rebuilt.indexes.size());
      const CheckResult after = CheckDatabase(path);
      EXPECT_TRUE(after.report.ok()) << table << ":\n" << Problems(after.report);
    }
  }
  std::cout << rebuilt_indexes << " indexes of Access-made files rebuilt\n";
}

// The engine builds no index pages of Jet 3.
TEST(IndexRebuild, Jet3Refuses) {
  const fs::path source = FixtureDir() / "indexTestV1997.mdb";
  if (FixtureDir().empty() || !fs::exists(source)) GTEST_SKIP() << "no ../shared fixtures";
  TempFolder folder;
  const std::string path = folder.File("copy.mdb");
  WriteFile(path, ReadFile(source.string()));
  EXPECT_NE(RebuildAll(path, "Table1").refused.find("Jet 4 files only"), std::string::npos);
  EXPECT_EQ(ReadFile(path), ReadFile(source.string()));
}

// A refusal leaves the sink, the pool and the edits untouched.
struct Refusal {
  std::string refused;
  int writes = 0;
  std::size_t pool_before = 0;
  std::size_t pool_after = 0;
};

// `pool`: the pages handed to the rebuild; the file's free pages when none.
Refusal RebuildRefused(DamagedDatabase& db, const std::string& index,
                       const std::optional<std::vector<std::uint32_t>>& pool_pages = std::nullopt) {
  TempFolder folder;
  const std::string path = folder.File("Client.mdb");
  WriteFile(path, db.bytes());
  Opened opened(path);
  WalkedTable t(opened, "T_Room");
  PagePool pool(pool_pages ? *pool_pages : FreePagesOf(opened.pager(), opened.catalog()));
  PageEdits edits(opened.pager());
  CountingSink sink;
  Refusal out;
  out.pool_before = pool.size();
  auto result = IndexRebuild(opened.pager(), t.def, t.Real(index), t.rows).Run(pool, edits, sink);
  edits.Flush(sink);
  if (auto* why = std::get_if<sys::Text>(&result)) out.refused = why->English();
  out.writes = sink.writes;
  out.pool_after = pool.size();
  return out;
}

TEST(IndexRebuild, UniqueIndexWithRepeatedKeysNamesTheRows) {
  DamagedDatabase db(ReadDatabase(kWriterClient));
  const std::uint32_t page = db.PageWithRows("T_Room", 3);
  const auto [first, length] = db.ValueAt("T_Room", page, 0, "RoomID");
  const auto [second, unused] = db.ValueAt("T_Room", page, 2, "RoomID");
  for (std::uint32_t i = 0; i < length; ++i) db.At(page, second + i) = db.At(page, first + i);

  const Refusal r = RebuildRefused(db, "PrimaryKey");
  const std::string p = std::to_string(page);
  EXPECT_NE(r.refused.find("rows " + p + ":0 and " + p + ":2 both have the same key"), std::string::npos)
      << r.refused;
  EXPECT_EQ(r.writes, 0);
  EXPECT_EQ(r.pool_after, r.pool_before);
}

// With its pages lost (its root on a data page, its map empty) and no free
// page in the file, the index has nowhere to go.
TEST(IndexRebuild, TooFewPagesRefuses) {
  DamagedDatabase db(ReadDatabase(kWriterClient));
  const TableDef def = db.Table("T_Room");
  const std::size_t real = [&] {
    for (const LogicalIndex& l : def.logical_indexes()) {
      if (l.name == "LockNo") return static_cast<std::size_t>(l.real);
    }
    return std::size_t{0};
  }();
  const RealIndex& index = def.real_indexes()[real];
  const TableDef::Location root = def.Locate(index.root_offset, 4);
  db.SetU32(root.page, root.offset, db.DataPages("T_Room").front());
  const RowPointer map = RowPointer::FromRaw(index.used_pages_map);
  const std::uint32_t start = db.RowStart(map.page, map.row);
  for (std::uint32_t i = usage_map::kInlineBitmap; i < usage_map::kRowSize; ++i) db.At(map.page, start + i) = 0;

  const Refusal r = RebuildRefused(db, "LockNo", std::vector<std::uint32_t>{});
  EXPECT_NE(r.refused.find("has 0 of its own and the file 0 free"), std::string::npos) << r.refused;
  EXPECT_EQ(r.writes, 0);
}

// Handed a page far below its own, an index whose map is a row of 64 bytes
// cannot list both: it will not take it rather than grow the row.
TEST(IndexRebuild, PagesBeyondAnInlineMapRefuse) {
  DamagedDatabase db(ReadDatabase(kWriterHotel));
  const std::uint32_t leaf = FirstLeaf(db, "T_Room", "Building");
  ASSERT_GT(leaf, usage_map::kInlineBitmapSize * 8 + 3) << "the case needs an index far from the file's start";
  const Refusal r = RebuildRefused(db, "Building", std::vector<std::uint32_t>{3});
  EXPECT_NE(r.refused.find("pages 3 to "), std::string::npos) << r.refused;
  EXPECT_EQ(r.writes, 0);
  EXPECT_EQ(r.pool_after, 1u);
}

// An index's map that lists a page of another index's tree: the rebuild
// would write over that tree, so it will not.
TEST(IndexRebuild, PageAnotherIndexReachesRefuses) {
  DamagedDatabase db(ReadDatabase(kWriterClient));
  const std::uint32_t leaf = FirstLeaf(db, "T_Room", "LockNo");
  const TableDef def = db.Table("T_Room");
  std::uint32_t building_map = 0;
  for (const LogicalIndex& l : def.logical_indexes()) {
    if (l.name == "Building") building_map = def.real_indexes()[l.real].used_pages_map;
  }
  {
    PageEdits edits(db.pager());
    const auto bit = LocateMapBit(edits, db.format(), building_map, leaf);
    ASSERT_TRUE(bit.has_value());
    db.At(bit->page, bit->offset) |= bit->mask;
  }
  const Refusal r = RebuildRefused(db, "Building");
  EXPECT_NE(r.refused.find("page " + std::to_string(leaf) + " is among its pages, but index LockNo reaches it too"),
            std::string::npos)
      << r.refused;
  EXPECT_EQ(r.writes, 0);
}

// A page a table uses is no free page, whatever page 1's map says of it.
TEST(IndexRebuild, FreePagesLeaveOutPagesInUse) {
  DamagedDatabase db(ReadDatabase(kWriterClient));
  const std::uint32_t data_page = db.DataPages("T_Room").front();
  const std::uint32_t index_page = FirstLeaf(db, "T_Room", "LockNo");
  {
    PageEdits edits(db.pager());
    for (std::uint32_t page : {data_page, index_page}) {
      const auto bit = LocateMapBit(edits, db.format(), fixed_page::kGlobalUsageMap << 8, page);
      ASSERT_TRUE(bit.has_value());
      db.At(bit->page, bit->offset) |= bit->mask;
    }
  }
  TempFolder folder;
  const std::string path = folder.File("Client.mdb");
  WriteFile(path, db.bytes());
  Opened opened(path);
  // The writer leaves no page free inside the file: its map marks free only
  // the room past the end.
  EXPECT_EQ(FreePagesOf(opened.pager(), opened.catalog()), std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace jet::test
