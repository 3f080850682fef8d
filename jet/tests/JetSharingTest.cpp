// Sharing a database with Jet's users, in memory: the locking file's records
// and where Jet's locks make a change refuse. Real processes and real locks
// are in ProcessTest.cpp (Linux) and scripts/jet-sharing-test.sh (Wine).

#include <gtest/gtest.h>

#include <algorithm>

#include "Journal.h"
#include "Sharing.h"
#include "TestDatabases.h"
#include "jet/Database.h"

namespace jet {
namespace {

std::vector<std::uint8_t> Records(const std::vector<std::pair<std::string, std::string>>& users) {
  std::vector<std::uint8_t> bytes;
  for (const auto& [computer, account] : users) {
    std::vector<std::uint8_t> record(64, 0);
    std::copy(computer.begin(), computer.end(), record.begin());
    std::copy(account.begin(), account.end(), record.begin() + 32);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

TEST(LockingFile, SitsBesideTheDatabaseWithItsName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Client.mdb", "Client.ldb"},
      {"/srv/hotel/Client.mdb", "/srv/hotel/Client.ldb"},
      {"C:\\Hotel\\CLIENT.MDB", "C:\\Hotel\\CLIENT.ldb"},
      {"/srv/v1.2/Client", "/srv/v1.2/Client.ldb"},  // a dot in a folder is no extension
      {"archive.2024.mdb", "archive.2024.ldb"},
  };
  for (const auto& [db, ldb] : cases) EXPECT_EQ(LockingFilePath(db), ldb) << db;
}

TEST(LockingFile, RecordsNameComputerAndAccount) {
  const std::string full(32, 'X');  // fills its field, no zero byte
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<JetUser> users;
  } cases[] = {
      {"none", {}, {}},
      {"one", Records({{"FRONTDESK", "Admin"}}), {{"FRONTDESK", "Admin"}}},
      {"two, a cleared record between",
       Records({{"FRONTDESK", "Admin"}, {"", ""}, {"OFFICE", "manager"}}),
       {{"FRONTDESK", "Admin"}, {"OFFICE", "manager"}}},
      {"the same user twice", Records({{"PC1", "Admin"}, {"PC1", "Admin"}}), {{"PC1", "Admin"}}},
      {"full-length names", Records({{full, full}}), {{full, full}}},
      {"bytes outside ASCII", Records({{"\xC7\xB0\xCC\xA8", "Admin"}}), {{"????", "Admin"}}},
      {"a record cut short", [] {
         auto b = Records({{"PC1", "Admin"}, {"PC2", "Admin"}});
         b.resize(100);
         return b;
       }(),
       {{"PC1", "Admin"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLockingFile(c.bytes), c.users) << c.name;
}

// A change against Jet's locks, as another program would hold them, on a
// real Access file where ../shared is present and on the client's table as
// the writer makes it.
class JetExclusionTest : public testing::TestWithParam<test::TestDatabase> {
 protected:
  void SetUp() override {
    if (const std::string why = test::Unavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
    original_ = test::ReadDatabase(GetParam());
    env_.Put(kDb, original_);
  }

  std::int64_t Clear(Database& db) { return db.Execute(test::ClearSql(GetParam())); }

  // The clear's refusal, with the file left alone: what() for the log, and
  // the advice with the whole path, as a command line gives it.
  struct Refused {
    std::string what;
    std::string advice;
  };
  Refused Refusal(Database& db) {
    const auto error = test::ErrorOf<Error>([&] { Clear(db); });
    if (!error) {
      ADD_FAILURE() << "cleared under another program";
      return {};
    }
    EXPECT_EQ(error->code(), Error::Code::kInUse) << error->what();
    EXPECT_EQ(env_.Get(kDb), original_);
    return {error->what(), error->Advice(error->file()).English()};
  }

  static constexpr char kDb[] = "/hotel/Client.mdb";
  static constexpr char kLdb[] = "/hotel/Client.ldb";
  sys::MemEnv env_;
  std::vector<std::uint8_t> original_;
};

TEST_P(JetExclusionTest, AnyJetLockRefusesTheClearNamingTheUsers) {
  struct Case {
    const char* name;
    const char* file;
    std::uint64_t offset;
    std::uint64_t length;
  } cases[] = {
      {"a user lock in the database", kDb, 0x10000001, 1},
      {"the last user lock", kDb, 0x100000FF, 1},
      {"a page lock in the database", kDb, 0x2000A601, 0x101},
      {"a lock far up in the database", kDb, kOwnLockByte + 5, 1},
      {"a user lock in the locking file", kLdb, 0x10000003, 1},
      {"a table lock in the locking file", kLdb, 0x4000C801, 1},
  };
  env_.Put(kLdb, Records({{"FRONTDESK", "Admin"}, {"OFFICE", "manager"}}));
  auto db = Database::Open(kDb, &env_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_.SetRangeLockedElsewhere(c.file, c.offset, c.length, true);
    const Refused refused = Refusal(*db);
    EXPECT_EQ(refused.what, std::string(kDb) +
                                ": open in another program through Jet by FRONTDESK, Admin; OFFICE, manager; its "
                                "locking file is Client.ldb");
    EXPECT_NE(refused.advice.find(std::string(kDb) + " (FRONTDESK, Admin; OFFICE, manager)"), std::string::npos)
        << refused.advice;
    EXPECT_NO_THROW(db->Info()) << "reading must go on beside Jet";
    env_.SetRangeLockedElsewhere(c.file, c.offset, c.length, false);
  }
  EXPECT_EQ(Clear(*db), GetParam().rows);
}

TEST_P(JetExclusionTest, WithoutALockingFileTheRefusalNamesNoOne) {
  auto db = Database::Open(kDb, &env_);
  env_.SetRangeLockedElsewhere(kDb, 0x10000001, 1, true);
  const Refused refused = Refusal(*db);
  EXPECT_EQ(refused.what, std::string(kDb) + ": open in another program through Jet; its locking file is Client.ldb");
  EXPECT_NE(refused.advice.find(kDb), std::string::npos) << refused.advice;
  EXPECT_EQ(refused.advice.find('('), std::string::npos) << "names someone: " << refused.advice;
}

// Locks in the data itself are no Jet user's: Jet locks past its data, and
// on Windows testing those bytes would get in a reader's way.
TEST_P(JetExclusionTest, StaleLockingFileAndLocksBelowJetsRangeDoNotBlock) {
  env_.Put(kLdb, Records({{"FRONTDESK", "Admin"}}));
  env_.SetRangeLockedElsewhere(kDb, 0, 4096, true);
  auto db = Database::Open(kDb, &env_);
  EXPECT_EQ(Clear(*db), GetParam().rows);
  EXPECT_EQ(env_.Get(kLdb), Records({{"FRONTDESK", "Admin"}})) << "someone else's file was touched";
}

// An interrupted change is undone only when no Jet user has the file: the
// journal stays for the next try.
TEST_P(JetExclusionTest, AnInterruptedChangeWaitsForJetsUsersToLeave) {
  auto db = Database::Open(kDb, &env_);
  const std::vector<std::uint8_t> junk(100, 0);
  env_.Put(JournalPath(kDb), junk);  // not complete: the database was never touched
  env_.SetRangeLockedElsewhere(kDb, 0x10000001, 1, true);
  EXPECT_THROW(Database::Open(kDb, &env_), Error);
  EXPECT_TRUE(env_.Exists(JournalPath(kDb)));
  env_.SetRangeLockedElsewhere(kDb, 0x10000001, 1, false);
  EXPECT_NO_THROW(db->Info());
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
}

// Files that leave the byte-range locks to File's defaults, as a file system
// whose locks are not written where Jet's users look would.
class WithoutRangeLocks : public sys::EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  std::unique_ptr<sys::File> Open(const std::string& path, sys::Access access) override {
    return std::make_unique<Unlockable>(EnvWrapper::Open(path, access));
  }

 private:
  class Unlockable : public sys::FileWrapper {
   public:
    using FileWrapper::FileWrapper;
    bool RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length) override {
      return File::RangeLockedElsewhere(offset, length);
    }
    bool TryLockRange(std::uint64_t offset, std::uint64_t length) override {
      return File::TryLockRange(offset, length);
    }
    void UnlockRange(std::uint64_t offset, std::uint64_t length) override { File::UnlockRange(offset, length); }
  };
};

// Where no lock can be seen, no Jet user can be ruled out: the clear is
// refused as under one, and the file stays as it was. Reading goes on.
TEST_P(JetExclusionTest, AFileSystemWithoutRangeLocksRefusesTheClear) {
  WithoutRangeLocks env(env_);
  auto db = Database::Open(kDb, &env);
  const auto error = test::ErrorOf<Error>([&] { Clear(*db); });
  ASSERT_TRUE(error) << "cleared where Jet's users cannot be seen";
  EXPECT_EQ(error->code(), Error::Code::kInUse) << error->what();
  EXPECT_EQ(env_.Get(kDb), original_);
  EXPECT_NO_THROW(db->Info());
}

INSTANTIATE_TEST_SUITE_P(Databases, JetExclusionTest,
                         testing::Values(test::kAccessTestV2000,
                                         test::kWriterClient),
                         [](const testing::TestParamInfo<test::TestDatabase>& param) { return test::Label(param.param); });

}  // namespace
}  // namespace jet
