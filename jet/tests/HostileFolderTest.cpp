// A shared folder whose files are replaced, linked elsewhere or planted by
// another account: the engine never writes through a link, never waits on a
// FIFO, never rolls a journal into a database it was not made for, never
// changes a file no longer in the folder, and treats a file no one may
// write as read-only, for the superuser too. Every refusal leaves every byte
// as it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "ClearRecord.h"
#include "Journal.h"
#include "TestDatabases.h"
#include "jet/Database.h"

namespace jet {
namespace {

using test::fs::path;
namespace fs = std::filesystem;

// A real Access file where ../shared is present, and the client's table as
// the writer makes it.
const test::TestDatabase kDatabases[] = {test::kAccessTestV2000, test::kWriterClient};

// The folder with one database in it, as Client.mdb.
class InFolder : public testing::Test {
 protected:
  void Prepare(const test::TestDatabase& database) {
    if (const std::string why = test::Unavailable(database); !why.empty()) GTEST_SKIP() << why;
    database_ = &database;
    clear_ = test::ClearSql(database);
    original_ = test::ReadDatabase(database);
    db_ = dir_.path() / "Client.mdb";
    test::WriteFile(db_, original_);
  }

  std::string Journal() const { return JournalPath(db_.string()); }

  // Opening and clearing are both refused with `code` and a message holding
  // `part`; the database stays as it was.
  void ExpectRefused(Error::Code code, const std::string& part) {
    for (const bool clear : {false, true}) {
      SCOPED_TRACE(clear ? "clear" : "open");
      const auto error = test::ErrorOf<Error>([&] {
        auto db = Database::Open(db_.string());
        if (clear) db->Execute(clear_);
      });
      if (!error) {
        ADD_FAILURE() << "not refused";
      } else {
        EXPECT_EQ(error->code(), code) << error->what();
        EXPECT_NE(std::string(error->what()).find(part), std::string::npos) << error->what();
      }
      EXPECT_EQ(test::ReadFile(db_), original_);
    }
  }

  test::TempFolder dir_;
  path db_;
  std::vector<std::uint8_t> original_;
  const test::TestDatabase* database_ = nullptr;
  std::string clear_;  // the statement that clears the database's table
};

class HostileFolder : public InFolder, public testing::WithParamInterface<test::TestDatabase> {
 protected:
  void SetUp() override { Prepare(GetParam()); }
};

std::string DatabaseName(const testing::TestParamInfo<test::TestDatabase>& param) { return test::Label(param.param); }

// A case of a table of cases, on each database.
template <typename Case>
class OnEachDatabase : public InFolder, public testing::WithParamInterface<std::tuple<test::TestDatabase, Case>> {
 protected:
  void SetUp() override { Prepare(std::get<0>(this->GetParam())); }
  const Case& TheCase() const { return std::get<1>(this->GetParam()); }
};

template <typename Case>
std::string CaseName(const testing::TestParamInfo<std::tuple<test::TestDatabase, Case>>& param) {
  return test::Label(std::get<0>(param.param)) + "_" + std::get<1>(param.param).name;
}

// Whatever stands in the journal's place that is not a journal the engine
// made is refused, named, and left where it is; nothing is written through
// it and no reader waits on it.
// What is planted at a name beside the database (its journal's, its
// record's) in `folder`.
struct Planted {
  const char* name;
  std::function<void(const path& at, const path& folder)> plant;
};

const Planted kPlanted[] = {
    {"LinkToAFileOutside",
     [](const path& at, const path& folder) { fs::create_symlink("../" + folder.filename().string() + "-victim.txt", at); }},
    {"DanglingLink", [](const path& at, const path&) { fs::create_symlink("../nowhere.txt", at); }},
    {"Fifo", [](const path& at, const path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"Folder", [](const path& at, const path&) { fs::create_directory(at); }},
};

using PlantedJournal = OnEachDatabase<Planted>;

TEST_P(PlantedJournal, IsRefusedAndNothingIsWrittenThroughIt) {
  const path outside = dir_.path().parent_path() / (dir_.path().filename().string() + "-victim.txt");
  test::WriteFile(outside, {'k', 'e', 'e', 'p'});
  TheCase().plant(Journal(), dir_.path());
  ExpectRefused(ErrorCode::kDamaged, Journal() + " is not a journal this engine made");
  EXPECT_EQ(test::ReadFile(outside), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "nowhere.txt")) << "a dangling link was followed";
  EXPECT_TRUE(fs::symlink_status(Journal()).type() != fs::file_type::not_found) << "the planted journal went";
  fs::remove(outside);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedJournal, testing::Combine(testing::ValuesIn(kDatabases), testing::ValuesIn(kPlanted)),
                         CaseName<Planted>);

// The same things planted as the record of the last clear, after a clear:
// the undo is refused naming it, nothing is read through it or written to
// it, no one waits on it, and the cleared database stays as it is.
using PlantedRecord = OnEachDatabase<Planted>;

TEST_P(PlantedRecord, IsRefusedAndNothingIsWrittenThroughIt) {
  Database::Open(db_.string())->Execute(clear_);
  const auto cleared = test::ReadFile(db_);
  const std::string record = ClearRecordPath(db_.string());
  fs::remove(record);
  const path outside = dir_.path().parent_path() / (dir_.path().filename().string() + "-victim.txt");
  test::WriteFile(outside, {'k', 'e', 'e', 'p'});
  TheCase().plant(record, dir_.path());
  if (const auto error = test::ErrorOf<Error>([&] { Database::Open(db_.string())->UndoLastClear(); }); !error) {
    ADD_FAILURE() << "undone";
  } else {
    EXPECT_EQ(error->code(), ErrorCode::kDamaged) << error->what();
    EXPECT_NE(std::string(error->what()).find(record + " is not one this engine made"), std::string::npos)
        << error->what();
  }
  EXPECT_FALSE(Database::Open(db_.string())->Info().undo.possible);
  EXPECT_EQ(test::ReadFile(db_), cleared);
  EXPECT_EQ(test::ReadFile(outside), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "nowhere.txt")) << "a dangling link was followed";
  EXPECT_TRUE(fs::symlink_status(record).type() != fs::file_type::not_found) << "the planted record went";
  fs::remove(outside);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedRecord, testing::Combine(testing::ValuesIn(kDatabases), testing::ValuesIn(kPlanted)),
                         CaseName<Planted>);

// A FIFO in the database's place is refused before anything waits on it.
TEST_P(HostileFolder, AFifoAsTheDatabaseIsRefusedAtOnce) {
  const path fifo = dir_.path() / "Fifo.mdb";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto error = test::ErrorOf<Error>([&] { Database::Open(fifo.string()); });
  ASSERT_TRUE(error);
  EXPECT_NE(std::string(error->what()).find("not a regular file"), std::string::npos) << error->what();
  EXPECT_FALSE(fs::exists(JournalPath(fifo.string())));
}

// A journal far longer than any change of the database could make it (here
// 4 GiB, sparse) is refused by its size, without being read through.
TEST_P(HostileFolder, AJournalLongerThanAnyChangeIsRefused) {
  {
    std::ofstream touch(Journal());
  }
  fs::resize_file(Journal(), std::uint64_t{4} << 30);
  ExpectRefused(ErrorCode::kDamaged, "more than any change of a database of");
  EXPECT_EQ(fs::file_size(Journal()), std::uint64_t{4} << 30);
}

// The journal is named after the file itself: a clear killed while the file
// was reached through a link is undone when it is opened by its real name.
TEST_P(HostileFolder, TheJournalIsFoundUnderEveryNameOfTheFile) {
  const path elsewhere = dir_.path() / "elsewhere";
  fs::create_directory(elsewhere);
  const path link = elsewhere / "Client.mdb";
  fs::create_symlink(db_, link);
  // The steps of the clear, and the first write of the database among them.
  const auto steps = test::Run({TARVEX_JET_CRASH_CHILD, link.string(), clear_, "1000000", "1"});
  ASSERT_EQ(steps.exit_code, 0) << steps.err;
  const auto cleared = test::ReadFile(db_);
  std::istringstream lines(steps.out);
  std::string line;
  int first_write = -1;
  while (std::getline(lines, line)) {
    if (line.find(": write " + link.string()) != std::string::npos) {
      first_write = std::stoi(line.substr(5));
      break;
    }
  }
  ASSERT_GE(first_write, 0) << steps.out;
  test::WriteFile(db_, original_);
  const auto killed =
      test::Run({TARVEX_JET_CRASH_CHILD, link.string(), clear_, std::to_string(first_write + 1)});
  EXPECT_NE(killed.exit_code, 0);
  EXPECT_TRUE(fs::exists(Journal()));
  EXPECT_FALSE(fs::exists(JournalPath(link.string())));
  EXPECT_NE(test::ReadFile(db_), original_) << "the kill came before the database was written";

  auto db = Database::Open(db_.string());
  EXPECT_EQ(test::ReadFile(db_), original_);
  EXPECT_FALSE(fs::exists(Journal()));
  EXPECT_EQ(db->Execute(clear_), database_->rows);
  EXPECT_EQ(test::ReadFile(db_), cleared);
}

// The file the path names now is the one a statement works on: one renamed
// over it since the connection opened is cleared, the one it replaced is not
// touched, and a path that names nothing any more is an error.
TEST_P(HostileFolder, AStatementClearsTheFileInTheFolderNow) {
  auto db = Database::Open(db_.string());
  const path old = dir_.path() / "old.mdb";
  fs::create_hard_link(db_, old);  // keeps the replaced file in sight
  const path copy = dir_.path() / "Client.mdb.new";
  test::WriteFile(copy, original_);
  fs::rename(copy, db_);
  EXPECT_EQ(db->Execute(clear_), database_->rows);
  EXPECT_NE(test::ReadFile(db_), original_);
  EXPECT_EQ(test::ReadFile(old), original_);

  fs::remove(db_);
  const auto error = test::ErrorOf<Error>([&] { db->Execute(clear_); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Error::Code::kNotFound) << error->what();
  EXPECT_EQ(test::ReadFile(old), original_);
  EXPECT_FALSE(fs::exists(Journal()));
}

// No write permission anywhere is read-only for everyone, the superuser
// included, as the read-only attribute is on Windows: the file opens for
// reading, a clear is refused with the reason, nothing changes.
struct NoWrite {
  const char* name;
  bool folder;  // else the file
  const char* reason;
};

class WithoutWritePermission : public OnEachDatabase<NoWrite> {
 protected:
  void TearDown() override {
    fs::permissions(dir_.path(), fs::perms::owner_all);
    if (fs::exists(db_)) fs::permissions(db_, fs::perms::owner_read | fs::perms::owner_write);
  }
};

TEST_P(WithoutWritePermission, IsReadOnlyForEveryone) {
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(TheCase().folder ? dir_.path() : db_,
                  TheCase().folder ? read_only | fs::perms::owner_exec : read_only);
  auto db = Database::Open(db_.string());
  EXPECT_TRUE(db->read_only());
  const auto error = test::ErrorOf<Error>([&] { db->Execute(clear_); });
  ASSERT_TRUE(error) << "cleared";
  EXPECT_EQ(error->code(), Error::Code::kReadOnly) << error->what();
  EXPECT_NE(std::string(error->what()).find(TheCase().reason), std::string::npos) << error->what();
  EXPECT_EQ(test::ReadFile(db_), original_);
  EXPECT_FALSE(fs::exists(Journal()));
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutWritePermission,
                         testing::Combine(testing::ValuesIn(kDatabases),
                                          testing::Values(NoWrite{"File", false,
                                                                  "the database is read-only (cannot open the file "
                                                                  "for writing: it is read-only)"},
                                                          NoWrite{"Folder", true,
                                                                  "is read-only, so no journal of a change can be "
                                                                  "made beside it"})),
                         CaseName<NoWrite>);

// A journal with nothing to undo (empty, or cut short) does not keep the
// readers of a read-only file out.
TEST_P(HostileFolder, AnEmptyJournalBesideAReadOnlyFileLetsReadersIn) {
  test::WriteFile(Journal(), {});
  fs::permissions(db_, fs::perms::owner_read);
  auto db = Database::Open(db_.string());
  EXPECT_EQ(db->Info().tables.empty(), false);
  EXPECT_TRUE(fs::exists(Journal()));
  fs::permissions(db_, fs::perms::owner_read | fs::perms::owner_write);
}

INSTANTIATE_TEST_SUITE_P(Databases, HostileFolder, testing::ValuesIn(kDatabases), DatabaseName);

}  // namespace
}  // namespace jet
