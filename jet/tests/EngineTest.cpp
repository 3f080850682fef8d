// The engine on real files in memory: statements on one long-lived
// connection, refusals that must leave the file alone, locking, encoded
// databases and damaged structures.

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <random>

#include "Catalog.h"
#include "DataPage.h"
#include "Header.h"
#include "PageCodec.h"
#include "Row.h"
#include "Text.h"
#include "TestDatabases.h"
#include "jet/Database.h"
#include "jet/Format.h"

namespace jet {
namespace {

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    if (test::FixtureDir().empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
  }

  std::unique_ptr<Database> OpenFixture(const std::string& name, bool read_only = false) {
    bytes_ = test::ReadFile(test::FixtureDir() / name);
    env_.Put(name, bytes_, read_only);
    return Database::Open(name, &env_);
  }

  // Runs `sql`, expecting a refusal with `code` whose text has `part`, and
  // the file unchanged.
  void ExpectRefused(Database& db, const std::string& sql, Error::Code code, const std::string& part) {
    const auto before = env_.Get(db.path());
    if (const auto error = test::ErrorOf<Error>([&] { db.Execute(sql); }); !error) {
      ADD_FAILURE() << "ran: " << sql;
    } else {
      EXPECT_EQ(error->code(), code) << error->what();
      EXPECT_EQ(std::string(error->what()).rfind(db.path() + ": ", 0), 0u) << error->what();
      EXPECT_NE(std::string(error->what()).find(part), std::string::npos) << error->what();
    }
    EXPECT_EQ(env_.Get(db.path()), before);
  }

  sys::MemEnv env_;
  std::vector<std::uint8_t> bytes_;
};

// The tests that hold for any database: on a real Access file where
// ../shared is present, and on the client's table as the writer makes it.
class EngineOnDatabase : public EngineTest, public testing::WithParamInterface<test::TestDatabase> {
 protected:
  void SetUp() override {
    if (const std::string why = test::Unavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
    name_ = GetParam().file;
    clear_ = test::ClearSql(GetParam());
  }

  std::unique_ptr<Database> OpenIt(bool read_only = false) {
    bytes_ = test::ReadDatabase(GetParam());
    env_.Put(name_, bytes_, read_only);
    return Database::Open(name_, &env_);
  }

  std::string name_;
  std::string clear_;
};

std::string DatabaseName(const testing::TestParamInfo<test::TestDatabase>& param) { return test::Label(param.param); }

TEST_F(EngineTest, MissingTableIsAnErrorAndTheConnectionStaysUsable) {
  auto db = OpenFixture("testV2000.mdb");
  ExpectRefused(*db, "DELETE * FROM T_Room", ErrorCode::kTableNotFound, "cannot find the table 'T_Room'");
  ExpectRefused(*db, "DELETE * FROM T_Room", ErrorCode::kTableNotFound, "'T_Room'");
  EXPECT_EQ(db->Execute("delete * from TABLE1"), 2);  // names match in any letter case
  const auto cleared = env_.Get("testV2000.mdb");
  EXPECT_EQ(db->Execute("DELETE FROM Table1"), 0);
  EXPECT_EQ(env_.Get("testV2000.mdb"), cleared) << "clearing an empty table wrote to the file";
}

TEST_F(EngineTest, EmptyTableClearsWithoutWriting) {
  auto db = OpenFixture("queryTestV2000.mdb");
  EXPECT_EQ(db->Execute("DELETE * FROM Table1"), 0);
  EXPECT_EQ(env_.Get("queryTestV2000.mdb"), bytes_);
}


TEST_F(EngineTest, SystemTablesAndQueriesAreRefused) {
  auto db = OpenFixture("queryTestV2000.mdb");
  ExpectRefused(*db, "DELETE FROM MSysObjects", ErrorCode::kNotATable, "'MSysObjects' is a system table");
  ExpectRefused(*db, "DELETE FROM msysqueries", ErrorCode::kNotATable, "is a system table");
  ExpectRefused(*db, "DELETE FROM [SelectQuery]", ErrorCode::kNotATable, "'SelectQuery' is a query");
}

TEST_F(EngineTest, ReferencedTableWithReferringRowsIsRefused) {
  for (const char* name : {"indexTestV2000.mdb", "indexTestV1997.mdb"}) {
    SCOPED_TRACE(name);
    auto db = OpenFixture(name);
    ExpectRefused(*db, "DELETE FROM Table2", ErrorCode::kRelationship,
                  "rows of table 'Table1' refer to them");
    ExpectRefused(*db, "DELETE FROM Table3", ErrorCode::kRelationship,
                  "rows of table 'Table1' refer to them");
    // With the referring rows gone the referenced tables clear.
    EXPECT_EQ(db->Execute("DELETE FROM Table1"), 4);
    EXPECT_EQ(db->Execute("DELETE FROM Table2"), 3);
    EXPECT_EQ(db->Execute("DELETE FROM Table3"), 4);
  }
}

TEST_P(EngineOnDatabase, UnsupportedStatementLeavesFileAlone) {
  auto db = OpenIt();
  const std::string table = GetParam().table;
  ExpectRefused(*db, "SELECT * FROM " + table, ErrorCode::kUnsupportedStatement, "unsupported statement");
  ExpectRefused(*db, "DELETE * FROM " + table + " WHERE 1=1", ErrorCode::kUnsupportedStatement,
                "unsupported statement");
}

TEST_P(EngineOnDatabase, FileInUseIsRefusedAtOnce) {
  auto db = OpenIt();
  env_.SetLockedElsewhere(name_, true);
  ExpectRefused(*db, clear_, Error::Code::kInUse, "in use by another program");
  env_.SetLockedElsewhere(name_, false);
  EXPECT_EQ(db->Execute(clear_), GetParam().rows);
}

TEST_P(EngineOnDatabase, LockHeldByAnotherOpenFileIsRefused) {
  test::TempFolder dir;
  const auto path = dir.path() / name_;
  const auto original = test::ReadDatabase(GetParam());
  test::WriteFile(path, original);
  auto db = Database::Open(path.string());
  // The system's own lock through a second open file, as another program holds it.
  auto other = sys::Env::Default()->Open(path.string(), sys::Access::kReadWrite);
  ASSERT_TRUE(other->TryLock());
  if (const auto error = test::ErrorOf<Error>([&] { db->Execute(clear_); }); !error) {
    ADD_FAILURE() << "cleared a locked file";
  } else {
    EXPECT_EQ(error->code(), Error::Code::kInUse) << error->what();
  }
  other.reset();
  EXPECT_EQ(test::ReadFile(path), original);
  EXPECT_EQ(db->Execute(clear_), GetParam().rows);
}

// Rewrites the catalog's Type of `table`, as if it were another kind of object.
void SetObjectType(sys::MemEnv& env, const std::string& file, const std::string& table, std::uint16_t type) {
  auto bytes = env.Get(file);
  auto handle = env.Open(file, sys::Access::kReadOnly);
  const HeaderInfo info = ReadHeader(*handle);
  const Pager pager(*handle, *info.format, PageCodec(), info.page_count);
  const TableDef def = TableDef::Load(pager, Catalog::kCatalogPage);
  const Column* name = def.FindColumn("Name");
  const Column* kind = def.FindColumn("Type");
  bool found = false;
  ForEachDataPage(pager, def, [&](const Page& page, const DataPage& data) {
    for (std::uint32_t r = 0; r < data.row_count(); ++r) {
      if ((data.raw_slot(r) & (row_flag::kDeleted | row_flag::kMoved)) != 0) continue;
      const RowSlot slot = data.Slot(r);
      const RowReader row(*info.format, def, page.view().Slice(slot.start, slot.end - slot.start), page.number());
      if (row.Value(*name) && DecodeText(*row.Value(*name), info.format->version) == table) {
        const std::size_t at = std::size_t{page.number()} * info.format->page_size + slot.start +
                               info.format->row_column_count_size + kind->fixed_offset;
        PutU16(&bytes[at], type);
        found = true;
      }
    }
  });
  ASSERT_TRUE(found);
  env.Put(file, bytes);
}

TEST_P(EngineOnDatabase, LinkedTablesAreRefused) {
  OpenIt();
  const std::string table = GetParam().table;
  SetObjectType(env_, name_, table, 6);
  auto db = Database::Open(name_, &env_);
  ExpectRefused(*db, clear_, ErrorCode::kNotATable, "'" + table + "' is a linked table");
  SetObjectType(env_, name_, table, 4);  // linked through ODBC
  auto again = Database::Open(name_, &env_);
  ExpectRefused(*again, clear_, ErrorCode::kNotATable, "'" + table + "' is a linked table");
}

TEST_P(EngineOnDatabase, ReadOnlyFileOpensButRefusesToChange) {
  auto db = OpenIt(/*read_only=*/true);
  EXPECT_TRUE(db->read_only());
  ExpectRefused(*db, clear_, Error::Code::kReadOnly, "read-only");
  ExpectRefused(*db, "DELETE FROM NoSuchTable", ErrorCode::kTableNotFound, "NoSuchTable");
}

TEST_F(EngineTest, InfoListsTablesWithStoredCounts) {
  auto db = OpenFixture("indexTestV1997.mdb");
  const DatabaseInfo info = db->Info();
  EXPECT_EQ(info.format, "Jet 3 (Access 97)");
  EXPECT_EQ(info.page_size, 2048u);
  EXPECT_EQ(info.page_count, bytes_.size() / 2048);
  EXPECT_FALSE(info.encoded);
  std::vector<std::pair<std::string, std::int64_t>> user;
  for (const auto& t : info.tables) {
    if (!t.system) user.emplace_back(t.name, t.row_count);
  }
  EXPECT_EQ(user, (std::vector<std::pair<std::string, std::int64_t>>{{"Table1", 4}, {"Table2", 3}, {"Table3", 4}}));
}

TEST_P(EngineOnDatabase, CyclicTableDefinitionChainIsDamage) {
  auto bytes = test::ReadDatabase(GetParam());
  const std::uint32_t page = 2;  // the catalog's definition: point it at itself
  std::memcpy(bytes.data() + 4096 * page + Jet4Format().tdef_next_page, &page, 4);
  env_.Put("loop.mdb", bytes);
  const auto error = test::ErrorOf<Error>([&] { Database::Open("loop.mdb", &env_); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ErrorCode::kDamaged);
  EXPECT_NE(std::string(error->what()).find("in a loop"), std::string::npos) << error->what();
}

// The first data page of `table` as its usage map lists it.
std::uint32_t FirstDataPage(sys::MemEnv& env, const std::string& file, const std::string& table) {
  auto handle = env.Open(file, sys::Access::kReadOnly);
  const HeaderInfo info = ReadHeader(*handle);
  const Pager pager(*handle, *info.format, PageCodec(), info.page_count);
  const Catalog catalog = Catalog::Read(pager);
  std::uint32_t first = 0;
  ForEachDataPage(pager, TableDef::Load(pager, catalog.FindTableLike(table)->table_page()),
                  [&](const Page& page, const DataPage&) {
                    if (first == 0) first = page.number();
                  });
  return first;
}

// A page the table's usage map lists that is not its own data page (one
// byte of its owner or of its type flipped): its rows may be the table's,
// so the clear is refused and nothing changes, where passing the page over
// would report the clear done and leave those rows live behind emptied
// indexes.
TEST_P(EngineOnDatabase, AListedPageThatIsNotTheTablesDataPageIsDamage) {
  const struct {
    std::uint32_t offset;  // in the page
    const char* reason;
  } flips[] = {{Jet4Format().data_owner, "belongs to the table at page"}, {0, "not a data page"}};
  for (const auto& flip : flips) {
    SCOPED_TRACE(flip.reason);
    auto db = OpenIt();
    const std::uint32_t page = FirstDataPage(env_, name_, GetParam().table);
    ASSERT_NE(page, 0u);
    auto bytes = env_.Get(name_);
    bytes[std::size_t{page} * 4096 + flip.offset] ^= 0x10;
    env_.Put(name_, bytes);
    ExpectRefused(*db, clear_, ErrorCode::kDamaged, flip.reason);
  }
}

// Jet compares names without regard to case in every script.
TEST(SameName, FoldsCaseInEveryScript) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"T_Room", "t_room", true},
      {"\xD0\x9A\xD0\xBE\xD0\xBC\xD0\xBD\xD0\xB0\xD1\x82\xD1\x8B",  // Комнаты
       "\xD0\x9A\xD0\x9E\xD0\x9C\xD0\x9D\xD0\x90\xD0\xA2\xD0\xAB", true},  // КОМНАТЫ
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", true},  // ΣΟΦΙΑ, σοφια
      {"\xC3\x84rger", "\xC3\xA4RGER", true},                                          // Ärger
      {"\xC4\x8C\xC3\xAD\xC5\xA1" "e", "\xC4\x8D\xC3\x8D\xC5\xA0" "E", true},  // Číše, čÍŠE
      {"\xEF\xBC\xA1", "\xEF\xBD\x81", true},                                       // fullwidth A, a
      {"\xE5\xAE\xA2\xE6\x88\xB7", "\xE5\xAE\xA2\xE6\x88\xB7", true},         // 客户
      {"\xD0\x9A\xD0\xBE\xD0\xBC", "\xD0\x9A\xD0\xBE\xD0\xBD", false},        // Ком, Кон
      {"T_Room", "T_Rooms", false},
      {"\xC3\x9F", "ss", false},  // simple folding keeps ß one letter
  };
  for (const auto& c : cases) EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Bytes after the last whole page are no reason to refuse a file: the clear
// works on the whole pages and leaves the rest as it was.
TEST_P(EngineOnDatabase, BytesAfterTheLastWholePageAreLeftAlone) {
  OpenIt()->Execute(clear_);
  auto cleared = env_.Get(name_);
  const std::vector<std::uint8_t> tail{1, 2, 3, 4, 5, 6, 7};
  auto bytes = test::ReadDatabase(GetParam());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  cleared.insert(cleared.end(), tail.begin(), tail.end());
  env_.Put("tail.mdb", bytes);
  EXPECT_EQ(Database::Open("tail.mdb", &env_)->Execute(clear_), GetParam().rows);
  EXPECT_EQ(env_.Get("tail.mdb"), cleared);
}

// Each statement works on the file the path names now: one put in its place
// since the connection opened is the one cleared, and the file it replaced,
// no longer in the folder, is never changed.
TEST_P(EngineOnDatabase, AStatementWorksOnTheFileThePathNamesNow) {
  auto db = OpenIt();
  auto replaced = env_.Open(name_, sys::Access::kReadOnly);
  env_.Put(name_, bytes_);  // a copy renamed over it
  EXPECT_EQ(db->Execute(clear_), GetParam().rows);
  EXPECT_NE(env_.Get(name_), bytes_);
  std::vector<std::uint8_t> old(bytes_.size());
  replaced->Read(0, old);
  EXPECT_EQ(old, bytes_) << "the file no longer in the folder was changed";

  env_.Remove(name_);
  const auto error = test::ErrorOf<Error>([&] { db->Execute(clear_); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Error::Code::kNotFound) << error->what();
  EXPECT_NE(std::string(error->what()).find("the file is no longer there"), std::string::npos) << error->what();
  env_.Put(name_, bytes_, /*read_only=*/true);
  ExpectRefused(*db, clear_, Error::Code::kReadOnly, "read-only");
}

// Random damage anywhere after the header: the engine may succeed or refuse,
// but only with jet::Error, and a refusal leaves the file as it was. Real
// Access files where ../shared is present, and the writer-made client file.
TEST(RandomDamage, GivesErrorsNotCrashes) {
  sys::MemEnv env;
  std::mt19937 random(7);
  const test::TestDatabase databases[] = {test::kAccessTestV2000,
                                          {"overflowTestV1997", "overflowTestV1997.mdb", "Table1", 7, true},
                                          {"indexTestV2000", "indexTestV2000.mdb", "Table1", 4, true},
                                          test::kWriterClient};
  test::ForEachAvailable(databases, [&](const test::LoadedDatabase& loaded) {
    const char* name = loaded.db.file;
    const auto& original = loaded.bytes;
    const std::size_t page = loaded.page_size;
    for (int round = 0; round < 150; ++round) {
      auto bytes = original;
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < flips; ++i) {
        const std::size_t at = page + random() % (bytes.size() - page);
        // Often hit page headers, where the counts and pointers are.
        const std::size_t pos = random() % 2 ? at : (at / page) * page + random() % 96;
        bytes[pos] = static_cast<std::uint8_t>(random());
      }
      env.Put("damaged.mdb", bytes);
      try {
        auto db = Database::Open("damaged.mdb", &env);
        for (const char* table : {"Table1", "Table2", "Table3", "Table4", "T_Room", "T_Building"}) {
          const auto before = env.Get("damaged.mdb");
          try {
            db->Execute(std::string("DELETE FROM ") + table);
          } catch (const Error&) {
            EXPECT_EQ(env.Get("damaged.mdb"), before) << name << " round " << round;
          }
        }
        db->Info();
      } catch (const Error&) {
      }
    }
  });
}

// An "encoded" database: every page but the header RC4-encoded under a key
// kept in the header. Made from a real file, checked with mdbtools (which
// decodes such files itself), then cleared.
TEST_P(EngineOnDatabase, EncodedDatabaseIsReadAndClearedEncoded) {
  if (!test::HaveMdbTools()) GTEST_SKIP() << "mdbtools (mdb-export) not on PATH";
  const Format& f = Jet4Format();
  auto bytes = test::ReadDatabase(GetParam());
  const std::uint32_t key = 0x5a17c3e1;
  for (std::uint32_t p = 1; p < bytes.size() / f.page_size; ++p) {
    PageCodec(key).Apply(p, 0, std::span<std::uint8_t>(bytes).subspan(std::size_t{p} * f.page_size, f.page_size));
  }
  // The key lies in the masked stretch of the header.
  std::vector<std::uint8_t> stream(f.masked_header_size, 0);
  Rc4Apply(header::kMaskKey, stream);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = header::kEncodingKeyOffset + i;
    bytes[at] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(key >> (8 * i)) ^ stream[at - header::kMaskedOffset]);
  }
  test::TempFolder dir;
  const auto path = dir.path() / "encoded.mdb";
  test::WriteFile(path, bytes);
  const auto plain = test::SourceOf(GetParam());
  const std::string table = GetParam().table;
  ASSERT_EQ(test::MdbExport(path, table), test::MdbExport(plain, table));

  auto db = Database::Open(path.string());
  EXPECT_TRUE(db->Info().encoded);
  EXPECT_EQ(db->Execute(clear_), GetParam().rows);
  EXPECT_EQ(test::CountExportedRows(test::MdbExport(path, table)), 0u);
  for (const auto& other : test::MdbTables(plain)) {
    if (other != table) {
      EXPECT_EQ(test::MdbExport(path, other), test::MdbExport(plain, other)) << other;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, EngineOnDatabase, testing::Values(test::kAccessTestV2000, test::kWriterClient),
                         DatabaseName);

}  // namespace
}  // namespace jet
