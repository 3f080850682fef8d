// A clear stopped at every step that changes the disk, under every model of
// what a crash keeps, must leave the database, once opened again, byte for
// byte as it was or as a finished clear leaves it; those two files are
// checked once (sound by the check, read so by mdbtools and mdb-reader). An
// I/O error at any step must leave it as it was, at once, with the
// connection still usable.

#include <gtest/gtest.h>

#include <iostream>

#include "system/CrashModels.h"
#include "system/FaultEnv.h"
#include "Journal.h"
#include "SoundImage.h"
#include "TestDatabases.h"
#include "jet/Database.h"

namespace jet {
namespace {

using sys::test::Crash;
using sys::test::Loss;

constexpr char kPath[] = "db.mdb";

class CrashSafety : public testing::TestWithParam<test::TestDatabase> {
 protected:
  void SetUp() override {
    if (const std::string why = test::Unavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
    original_ = test::ReadDatabase(GetParam());
    sql_ = std::string("DELETE FROM [") + GetParam().table + "]";
    // The clear once without faults: the other state allowed, and its steps.
    sys::test::FaultEnv env;
    env.Put(kPath, original_);
    rows_ = Database::Open(kPath, &env)->Execute(sql_);
    cleared_ = env.Get(kPath);
    steps_ = env.log();
    ASSERT_EQ(rows_, GetParam().rows);
    ASSERT_NE(cleared_, original_);
    first_db_write_ = *env.FirstStep(std::string("write ") + kPath);
    takes_effect_ = env.TakesEffectAt(JournalPath(kPath));
    database_flushed_ = *env.LastStep(std::string("flush ") + kPath) + 1;
  }

  // Opens the database again after a crash, which rolls back, and checks the
  // file. Returns true when it is the original.
  bool ExpectWholeAfterReopen(sys::test::FaultEnv& env, const std::string& trace) {
    SCOPED_TRACE(trace);
    auto db = Database::Open(kPath, &env);
    const auto bytes = env.Get(kPath);
    const bool original = bytes == original_;
    EXPECT_TRUE(original || bytes == cleared_) << "the file is neither as it was nor cleared";
    EXPECT_FALSE(env.Exists(JournalPath(kPath))) << "the journal outlived the reopening";
    return original;
  }

  // The file as independent readers see it: the table has all its rows or
  // none, and the other tables are as they were.
  void CheckWithReaders(const std::vector<std::uint8_t>& bytes, bool with_mdb_reader) {
    test::TempFolder dir;
    const auto file = dir.path() / "db.mdb";
    test::WriteFile(file, bytes);
    const auto before = test::SourceOf(GetParam());
    const bool as_before = bytes == original_;
    for (const std::string& table : test::MdbTables(before)) {
      const std::string now = test::MdbExport(file, table);
      if (table != GetParam().table || as_before) {
        EXPECT_EQ(now, test::MdbExport(before, table)) << table;
      } else {
        EXPECT_EQ(test::CountExportedRows(now), 0u) << table;
      }
    }
    if (!with_mdb_reader) return;
    const auto then = test::MdbReaderTables(before);
    const auto now = test::MdbReaderTables(file);
    ASSERT_EQ(now.size(), then.size());
    for (const auto& [name, json] : then) {
      if (name != GetParam().table || as_before) {
        EXPECT_EQ(now.at(name), json) << name;
      } else {
        EXPECT_NE(now.at(name).find("\"rows\":[]"), std::string::npos) << now.at(name).substr(0, 200);
      }
    }
  }

  std::vector<std::uint8_t> original_;
  std::vector<std::uint8_t> cleared_;
  std::string sql_;
  std::int64_t rows_ = 0;
  std::vector<std::string> steps_;
  std::uint64_t first_db_write_ = 0;
  std::uint64_t takes_effect_ = 0;
  std::uint64_t database_flushed_ = 0;  // the first step after the database's flush
};

// Every cut below must leave one of these two files byte for byte, so
// checking them here once covers every cut.
TEST_P(CrashSafety, TheOriginalAndTheClearedFileAreSound) {
  {
    SCOPED_TRACE("as it was");
    test::ExpectSoundImage(original_, GetParam().table, rows_);
  }
  {
    SCOPED_TRACE("cleared");
    test::ExpectSoundImage(cleared_, GetParam().table, 0);
  }
  if (!test::HaveMdbTools()) {
    std::cerr << "note: mdbtools not on PATH; the two files were not read by other readers\n";
    return;
  }
  const bool mdb_reader = test::HaveMdbReader();
  {
    SCOPED_TRACE("as it was, by other readers");
    CheckWithReaders(original_, mdb_reader);
  }
  {
    SCOPED_TRACE("cleared, by other readers");
    CheckWithReaders(cleared_, mdb_reader);
  }
}

TEST_P(CrashSafety, EveryCrashPointLeavesTheOriginalOrTheClearedFile) {
  std::size_t runs = 0;
  std::size_t rolled_back = 0;
  const auto cuts = sys::test::CutPoints(steps_);
  for (const std::size_t cut : cuts) {
    for (const Crash& crash : sys::test::Crashes(cut)) {
      const Loss loss = crash.loss;
      const std::string trace = GetParam().file + std::string(": crash at step ") + std::to_string(cut) +
                                " (" + steps_[cut] + "), " + sys::test::Describe(crash);
      sys::test::FaultEnv env;
      env.Put(kPath, original_);
      {
        auto db = Database::Open(kPath, &env);
        env.CrashAt(env.steps() + cut);
        test::ErrorOf<Error>([&] { db->Execute(sql_); });
      }
      env.Restart(loss, crash.seed);
      const bool original = ExpectWholeAfterReopen(env, trace);
      ++runs;
      rolled_back += original ? 1 : 0;
      if (cut <= first_db_write_) {
        EXPECT_TRUE(original) << trace << ": the database changed before its journal was safe";
      }
      if (cut > takes_effect_ && loss == Loss::kNothingLost) {
        EXPECT_FALSE(original) << trace << ": a finished clear was undone";
      }
      if (testing::Test::HasFailure()) return;

      // The file clears as usual afterwards.
      auto again = Database::Open(kPath, &env);
      EXPECT_EQ(again->Execute(sql_), original ? rows_ : 0) << trace;
      EXPECT_EQ(env.Get(kPath), cleared_) << trace;
    }
  }
  std::cout << GetParam().file << " [" << GetParam().table << "]: " << steps_.size() << " steps, "
            << cuts.size() << " cut, " << runs
            << " crashes, " << rolled_back << " rolled back, " << runs - rolled_back << " found cleared\n";
}

TEST_P(CrashSafety, AnIoErrorAtAnyStepLeavesTheFileAsItWas) {
  for (const std::size_t cut : sys::test::CutPoints(steps_)) {
    const std::string trace = GetParam().file + std::string(": error at step ") + std::to_string(cut) + " (" +
                              steps_[cut] + ")";
    SCOPED_TRACE(trace);
    sys::test::FaultEnv env;
    env.Put(kPath, original_);
    auto db = Database::Open(kPath, &env);
    env.FailAt(env.steps() + cut);
    const auto error = test::ErrorOf<Error>([&] { db->Execute(sql_); });
    const bool done = !error;
    if (error) {
      EXPECT_EQ(error->code(), Error::Code::kIo) << error->what();
      EXPECT_NE(std::string(error->what()).find("No space left on device"), std::string::npos) << error->what();
      EXPECT_NE(std::string(error->what()).find("the database was left as it was"), std::string::npos)
          << error->what();
    }
    // Only the steps after the clear took effect (the folder's flush, the
    // record's move to its name) may fail unreported: the clear is whole by
    // then. A record whose move failed waits at the journal's name.
    EXPECT_EQ(done, cut > takes_effect_);
    EXPECT_EQ(env.Get(kPath), done ? cleared_ : original_);
    EXPECT_TRUE(done || !env.Exists(JournalPath(kPath)));
    // The same connection goes on.
    EXPECT_EQ(db->Execute(sql_), done ? 0 : rows_);
    EXPECT_EQ(env.Get(kPath), cleared_);
    EXPECT_FALSE(env.Exists(JournalPath(kPath)));
    if (testing::Test::HasFailure()) return;
  }
}

// Rolling back is itself interrupted, at each of its steps: the next open
// finishes it.
TEST_P(CrashSafety, ACrashWhileRollingBackIsFinishedByTheNextOpen) {
  for (Loss loss : sys::test::kLosses) {
    // The worst moment to die: the database fully written, the journal not
    // yet removed or retired.
    sys::test::FaultEnv base;
    base.Put(kPath, original_);
    {
      auto db = Database::Open(kPath, &base);
      base.CrashAt(database_flushed_);
      EXPECT_THROW(db->Execute(sql_), Error);
    }
    base.Restart(Loss::kNothingLost);
    ASSERT_EQ(base.Get(kPath), cleared_);
    ASSERT_TRUE(base.Exists(JournalPath(kPath)));
    const auto journal = base.Get(JournalPath(kPath));
    // The rollback once without faults, for its steps.
    std::vector<std::string> steps;
    {
      sys::test::FaultEnv env;
      env.Put(kPath, cleared_);
      env.Put(JournalPath(kPath), journal);
      Database::Open(kPath, &env);
      steps = env.log();
    }
    auto cuts = sys::test::CutPoints(steps);
    cuts.push_back(steps.size());  // not cut: it finishes
    for (const std::size_t cut : cuts) {
      const std::string trace = std::string(GetParam().file) + ": rollback cut at step " + std::to_string(cut) +
                                ", " + sys::test::Name(loss);
      sys::test::FaultEnv env;
      env.Put(kPath, cleared_);
      env.Put(JournalPath(kPath), journal);
      env.CrashAt(cut);
      const bool finished = !test::ErrorOf<Error>([&] { Database::Open(kPath, &env); });
      env.Restart(loss, static_cast<std::uint32_t>(cut));
      EXPECT_TRUE(ExpectWholeAfterReopen(env, trace)) << trace;
      EXPECT_EQ(finished, cut == steps.size()) << trace;
      if (testing::Test::HasFailure()) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, CrashSafety, testing::ValuesIn(test::CrashTestDatabases()),
                         [](const testing::TestParamInfo<test::TestDatabase>& param) {
                           return test::Label(param.param);
                         });

}  // namespace
}  // namespace jet
