// The journal file itself: what counts as complete, what a recovery does
// with a complete, a cut short and a foreign journal, and when the database
// refuses to open because of one.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Journal.h"
#include "TestDatabases.h"
#include "jet/Database.h"

namespace jet {
namespace {

constexpr char kDb[] = "db.mdb";
constexpr std::uint32_t kPage = 4096;

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t salt) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + salt);
  return bytes;
}

// The checksum is the published CRC-64 of the XZ format, so a journal left
// by an earlier build of the engine (or checked by another tool) agrees with
// this one; it is fed in pieces of every length around its 8-byte steps.
TEST(Crc64, IsTheXzChecksumHoweverTheBytesArrive) {
  const std::string check = "123456789";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(check.data()), check.size());
  Crc64 whole;
  whole.Update(bytes);
  EXPECT_EQ(whole.value(), 0x995dc9bbdf1939faull);
  EXPECT_EQ(Crc64().value(), 0u);

  const auto long_input = Pattern(1000, 3);
  Crc64 reference;
  reference.Update(long_input);
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 16u, 63u}) {
    Crc64 pieces;
    for (std::size_t at = 0; at < long_input.size(); at += piece) {
      pieces.Update(std::span(long_input).subspan(at, std::min(piece, long_input.size() - at)));
    }
    EXPECT_EQ(pieces.value(), reference.value()) << "pieces of " << piece;
  }
}

// Folding sixteen bytes at a time (where the processor multiplies without
// carries) gives what the tables give, whatever the length, the alignment of
// the bytes and the register it starts from.
TEST(Crc64, FoldingAgreesWithTheTables) {
  if (!crc64::CanFold()) GTEST_SKIP() << "this processor has no carry-less multiplication";
  const auto input = Pattern(3 * 4096 + 40, 5);
  for (const std::uint64_t reg : {~std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0x0123456789abcdefull}}) {
    for (const std::size_t start : {0u, 1u, 7u, 8u, 15u}) {
      for (const std::size_t length : {0u, 15u, 64u, 127u, 128u, 129u, 200u, 4096u, 3u * 4096u}) {
        const auto bytes = std::span(input).subspan(start, length);
        EXPECT_EQ(crc64::Folded(reg, bytes), crc64::ByTables(reg, bytes))
            << "register " << reg << ", from " << start << ", " << length << " bytes";
      }
    }
  }
}

class JournalTest : public testing::Test {
 protected:
  JournalTest() : database_(Pattern(8 * kPage, 1)) { env_.Put(kDb, database_); }

  // A sealed journal changing three ranges of the database to `changed_`.
  std::vector<std::uint8_t> Journal(std::uint64_t database_size = 8 * kPage) {
    changed_ = database_;
    JournalWriter writer(env_, JournalPath(kDb), kPage, database_size, 0);
    for (std::uint64_t at : {kPage + 10ull, 3ull * kPage, 6ull * kPage + 4000}) {
      const auto after = Pattern(96, static_cast<std::uint8_t>(at));
      writer.Add(at, std::span(database_).subspan(static_cast<std::size_t>(at), after.size()), after);
      std::copy(after.begin(), after.end(), changed_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    writer.Seal();
    return env_.Get(JournalPath(kDb));
  }

  Recovery Recover() {
    auto file = env_.Open(kDb, sys::Access::kReadWrite);
    return RecoverJournal(env_, JournalPath(kDb), *file);
  }

  sys::MemEnv env_;
  std::vector<std::uint8_t> database_;
  std::vector<std::uint8_t> changed_;
};

TEST_F(JournalTest, ACompleteJournalPutsTheOriginalBytesBackAndGoes) {
  const auto journal = Journal();
  env_.Put(kDb, changed_);
  EXPECT_EQ(Recover(), Recovery::kRolledBack);
  EXPECT_EQ(env_.Get(kDb), database_);
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
  EXPECT_EQ(Recover(), Recovery::kNothing);
}

TEST_F(JournalTest, AJournalCutShortOrDamagedAnywhereIsOnlyRemoved) {
  const auto journal = Journal();
  std::vector<std::vector<std::uint8_t>> broken;
  for (std::size_t length = 0; length < journal.size(); ++length) {
    broken.emplace_back(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(length));
  }
  for (std::size_t at = 0; at < journal.size(); ++at) {
    broken.push_back(journal);
    broken.back()[at] ^= 0x20;
  }
  for (std::size_t i = 0; i < broken.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    env_.Put(kDb, database_);
    env_.Put(JournalPath(kDb), broken[i]);
    EXPECT_EQ(Recover(), Recovery::kDiscarded);
    EXPECT_EQ(env_.Get(kDb), database_);
    EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
    if (HasFailure()) return;
  }
}

TEST_F(JournalTest, AJournalForAnotherFileIsRefusedAndBothStay) {
  Journal(9 * kPage);
  const auto error = test::ErrorOf<Error>([&] { Recover(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ErrorCode::kDamaged);
  EXPECT_NE(std::string(error->what()).find("remove the journal only if the database is known to be sound"),
            std::string::npos)
      << error->what();
  EXPECT_EQ(env_.Get(kDb), database_);
  EXPECT_TRUE(env_.Exists(JournalPath(kDb)));
}

TEST_F(JournalTest, EntriesOutsideTheDatabaseAreRefusedBeforeAnyIsUsed) {
  JournalWriter writer(env_, JournalPath(kDb), kPage, 8 * kPage, 0);
  const auto after = Pattern(16, 9);
  writer.Add(kPage, std::span(database_).subspan(kPage, 16), after);
  writer.Add(8 * kPage - 8, std::span(after).first(16), after);  // runs past the end
  writer.Seal();
  const auto error = test::ErrorOf<Error>([&] { Recover(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ErrorCode::kDamaged);
  EXPECT_NE(std::string(error->what()).find("cannot roll back an interrupted change: the journal has an entry"),
            std::string::npos)
      << error->what();
  EXPECT_EQ(env_.Get(kDb), database_);
  EXPECT_TRUE(env_.Exists(JournalPath(kDb)));
}

// Journals that must not be rolled back into the database beside them: each
// is refused with a message saying why, and both files stay as they were.
struct Untrusted {
  const char* name;
  // Changes the sealed journal or the database the test starts from.
  std::function<void(std::vector<std::uint8_t>& journal, std::vector<std::uint8_t>& database, sys::MemEnv& env)> plant;
  const char* reason;  // part of the message
};

class UntrustedJournal : public JournalTest, public testing::WithParamInterface<Untrusted> {};

TEST_P(UntrustedJournal, IsRefusedAndBothFilesStay) {
  auto journal = Journal();
  auto database = changed_;
  GetParam().plant(journal, database, env_);
  env_.Put(kDb, database);
  if (!journal.empty()) env_.Put(JournalPath(kDb), journal);
  const auto error = test::ErrorOf<Error>([&] { Recover(); });
  ASSERT_TRUE(error) << "recovered";
  EXPECT_EQ(error->code(), ErrorCode::kDamaged) << error->what();
  EXPECT_NE(std::string(error->what()).find(GetParam().reason), std::string::npos) << error->what();
  EXPECT_NE(std::string(error->what()).find("were left as they are"), std::string::npos) << error->what();
  EXPECT_EQ(env_.Get(kDb), database);
  EXPECT_TRUE(env_.Exists(JournalPath(kDb)));
  if (!journal.empty()) {
    EXPECT_EQ(env_.Get(JournalPath(kDb)), journal);
  }
}

// A sealed journal of the given entries, checksums right, for a database of
// 8 pages: what a planted journal looks like.
std::vector<std::uint8_t> Planted(std::uint64_t at, std::size_t length, std::uint64_t header_checksum = 0) {
  sys::MemEnv scratch;
  JournalWriter writer(scratch, "j", kPage, 8 * kPage, header_checksum);
  writer.Add(at, Pattern(length, 1), Pattern(length, 2));
  writer.Seal();
  return scratch.Get("j");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UntrustedJournal,
    testing::Values(
        // Another program changed a byte of a range since: its change would be
        // undone under it (and the indexes would miss the rows brought back).
        Untrusted{"ChangedSince",
                  [](auto&, auto& database, auto&) { database[3 * kPage + 5] ^= 0x40; },
                  "is not this database's (the byte at offset 12293 holds neither"},
        // Another database of the same size (a backup restored) in its place.
        Untrusted{"AnotherDatabase",
                  [](auto& journal, auto& database, auto&) {
                    database = Pattern(database.size(), 77);
                    journal = Planted(kPage, 16, 1234);
                  },
                  "made for a database with another header page"},
        Untrusted{"AnotherSize", [](auto&, auto& database, auto&) { database.resize(9 * kPage); },
                  "is for a database of 32768 bytes, but this one has 36864"},
        // Entries may only touch what a change can touch: never page 0.
        Untrusted{"EntryOnTheHeaderPage", [](auto& journal, auto&, auto&) { journal = Planted(20, 8); },
                  "on the header page, which no change ever writes"},
        // Longer than any change of the database could make it: refused by
        // its size, before a byte of it is read.
        Untrusted{"LongerThanAnyChange",
                  [](auto& journal, auto&, auto&) { journal.resize(static_cast<std::size_t>(journal::MaxJournalSize(8 * kPage) + 1)); },
                  "more than any change of a database of 32768 bytes could need"},
        // A link, FIFO or folder in the journal's place is never opened.
        Untrusted{"NotARegularFile",
                  [](auto& journal, auto&, auto& env) {
                    journal.clear();
                    env.PutSpecial(JournalPath(kDb));
                  },
                  "db.mdb-journal is not a journal this engine made"}),
    [](const testing::TestParamInfo<Untrusted>& param) { return std::string(param.param.name); });

// Journals written before the rollback had its own name carry "JetUndo1";
// one left by such a build rolls back all the same.
TEST_F(JournalTest, AJournalOfAnEarlierBuildStillRollsBack) {
  auto journal = Journal();
  ASSERT_EQ(std::string(journal.begin(), journal.begin() + 8), "JetRoll2");
  const std::string first = "JetUndo1";
  std::copy(first.begin(), first.end(), journal.begin());
  Crc64 own;
  own.Update(std::span(journal).first(56));
  for (int i = 0; i < 8; ++i) journal[56 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(own.value() >> (8 * i));
  env_.Put(kDb, changed_);
  env_.Put(JournalPath(kDb), journal);
  EXPECT_EQ(Recover(), Recovery::kRolledBack);
  EXPECT_EQ(env_.Get(kDb), database_);
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
}

// A crash may leave some ranges written, some not and one in part: every
// byte holds its original or its new value, and the rollback goes ahead.
TEST_F(JournalTest, RangesLeftWrittenInPartAreRolledBack) {
  Journal();
  auto database = changed_;
  std::copy(database_.begin() + kPage + 10, database_.begin() + kPage + 50, database.begin() + kPage + 10);
  std::copy(database_.begin() + 3 * kPage, database_.begin() + 3 * kPage + 96, database.begin() + 3 * kPage);
  env_.Put(kDb, database);
  EXPECT_EQ(Recover(), Recovery::kRolledBack);
  EXPECT_EQ(env_.Get(kDb), database_);
}

// A read-only database meets a journal cut short (or empty): nothing is
// undone, so reading goes on, and the journal stays for a writer to remove.
TEST_F(JournalTest, AJournalCutShortDoesNotKeepReadersOfAReadOnlyFileOut) {
  const auto journal = Journal();
  for (const std::size_t length : {std::size_t{0}, std::size_t{40}, journal.size() - 1}) {
    env_.Put(kDb, database_, /*read_only=*/true);
    const std::vector<std::uint8_t> torn(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(length));
    env_.Put(JournalPath(kDb), torn);
    auto file = env_.Open(kDb, sys::Access::kReadOnly);
    EXPECT_EQ(RecoverJournal(env_, JournalPath(kDb), *file, /*writable=*/false), Recovery::kNothing);
    EXPECT_EQ(env_.Get(JournalPath(kDb)), torn);
  }
}

// A full disk while the journal grows: the error names the journal, which
// failed, and says the database was not touched.
class FullDiskEnv : public sys::MemEnv {
 public:
  std::unique_ptr<sys::File> Create(const std::string& path) override {
    class Full : public sys::File {
     public:
      void Read(std::uint64_t, std::span<std::uint8_t>) override {}
      void Write(std::uint64_t, std::span<const std::uint8_t>) override {
        throw Error(Error::Code::kIo, "cannot write the file: No space left on device");
      }
      void Sync() override {}
      std::uint64_t Size() override { return 0; }
      bool TryLock() override { return true; }
      void Unlock() override {}
    };
    sys::MemEnv::Create(path);
    return std::make_unique<Full>();
  }
};

// A real Access file where ../shared is present, and the client's table as
// the writer makes it.
const test::TestDatabase kDatabases[] = {test::kAccessTestV2000, test::kWriterClient};

std::string DatabaseName(const testing::TestParamInfo<test::TestDatabase>& param) { return test::Label(param.param); }

class JournalErrors : public testing::TestWithParam<test::TestDatabase> {
 protected:
  void SetUp() override {
    if (const std::string why = test::Unavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_P(JournalErrors, AFullDiskNamesTheJournal) {
  const auto original = test::ReadDatabase(GetParam());
  FullDiskEnv env;
  env.Put(kDb, original);
  auto db = Database::Open(kDb, &env);
  const auto error = test::ErrorOf<Error>([&] { db->Execute(test::ClearSql(GetParam())); });
  ASSERT_TRUE(error);
  EXPECT_EQ(std::string(error->what()),
            "db.mdb: the journal db.mdb-journal: cannot write the file: No space left on device; "
            "the database was left as it was");
  EXPECT_EQ(env.Get(kDb), original);
  EXPECT_FALSE(env.Exists(JournalPath(kDb)));
}

INSTANTIATE_TEST_SUITE_P(Databases, JournalErrors, testing::ValuesIn(kDatabases), DatabaseName);

// The database as Open meets it with a journal of an interrupted clear.
class InterruptedClear : public testing::TestWithParam<test::TestDatabase> {
 protected:
  void SetUp() override {
    if (const std::string why = test::Unavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
    original_ = test::ReadDatabase(GetParam());
    sys::MemEnv env;
    env.Put(kDb, original_);
    Database::Open(kDb, &env)->Execute(test::ClearSql(GetParam()));
    cleared_ = env.Get(kDb);
    // The journal such a clear writes, as a crash after the database was
    // written would leave it.
    env.Put(kDb, original_);
    auto file = env.Open(kDb, sys::Access::kReadOnly);
    JournalWriter writer(env, JournalPath(kDb), kPage, original_.size(), HeaderPageChecksum(*file, kPage));
    for (std::size_t at = 0; at < original_.size(); ++at) {
      if (original_[at] != cleared_[at]) writer.Add(at, std::span(original_).subspan(at, 1), std::span(cleared_).subspan(at, 1));
    }
    writer.Seal();
    journal_ = env.Get(JournalPath(kDb));
  }

  std::vector<std::uint8_t> original_;
  std::vector<std::uint8_t> cleared_;
  std::vector<std::uint8_t> journal_;
};

TEST_P(InterruptedClear, OpenRollsItBack) {
  sys::MemEnv env;
  env.Put(kDb, cleared_);
  env.Put(JournalPath(kDb), journal_);
  auto db = Database::Open(kDb, &env);
  EXPECT_EQ(env.Get(kDb), original_);
  EXPECT_FALSE(env.Exists(JournalPath(kDb)));
  EXPECT_EQ(db->Execute(test::ClearSql(GetParam())), GetParam().rows);
}

TEST_P(InterruptedClear, AReadOnlyDatabaseWithAJournalDoesNotOpen) {
  sys::MemEnv env;
  env.Put(kDb, cleared_, /*read_only=*/true);
  env.Put(JournalPath(kDb), journal_);
  const auto error = test::ErrorOf<Error>([&] { Database::Open(kDb, &env); });
  ASSERT_TRUE(error) << "opened a half-changed database";
  EXPECT_EQ(error->code(), Error::Code::kReadOnly) << error->what();
  EXPECT_NE(std::string(error->what()).find("must be rolled back from db.mdb-journal"), std::string::npos)
      << error->what();
  EXPECT_EQ(env.Get(kDb), cleared_);
  EXPECT_TRUE(env.Exists(JournalPath(kDb)));
}

TEST_P(InterruptedClear, WhileAnotherProgramHoldsTheFileTheJournalIsLeftAlone) {
  sys::MemEnv env;
  env.Put(kDb, cleared_);
  env.Put(JournalPath(kDb), journal_);
  env.SetLockedElsewhere(kDb, true);
  const auto error = test::ErrorOf<Error>([&] { Database::Open(kDb, &env); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Error::Code::kInUse) << error->what();
  EXPECT_NE(std::string(error->what()).find("in use by another program"), std::string::npos) << error->what();
  EXPECT_TRUE(env.Exists(JournalPath(kDb)));
  env.SetLockedElsewhere(kDb, false);
  Database::Open(kDb, &env);
  EXPECT_EQ(env.Get(kDb), original_);
}

INSTANTIATE_TEST_SUITE_P(Databases, InterruptedClear, testing::ValuesIn(kDatabases), DatabaseName);

}  // namespace
}  // namespace jet
