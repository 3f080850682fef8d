// A clear with its record, and an undo, each stopped at every step that
// changes the disk (a long run of alike page writes sampled, as CutPoints
// says) under every model of what a crash keeps, and each made to fail there
// as an I/O error: the database is always whole (as it was, or
// cleared: the two files, checked sound once, that every cut is compared
// with byte for byte), and the record never says more than is true: after a clear that
// survived, an undo brings the file back byte for byte or finds no record;
// after one that was rolled back, there is nothing to undo.

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <utility>

#include "ClearRecord.h"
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

// The code of the error `step` throws, or nothing when it goes through.
template <typename F>
std::optional<Error::Code> Outcome(F&& step) {
  const auto error = test::ErrorOf<Error>(std::forward<F>(step));
  if (!error) return std::nullopt;
  return error->code();
}

class UndoCrash : public testing::TestWithParam<test::TestDatabase> {
 protected:
  void SetUp() override {
    if (const std::string why = test::Unavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
    original_ = test::ReadDatabase(GetParam());
    sql_ = test::ClearSql(GetParam());
    sys::test::FaultEnv env;
    env.Put(kPath, original_);
    rows_ = Database::Open(kPath, &env)->Execute(sql_);
    ASSERT_GT(rows_, 0);
    ASSERT_EQ(rows_, GetParam().rows);
    cleared_ = env.Get(kPath);
    record_ = env.Get(ClearRecordPath(kPath));
    clear_steps_ = env.log();
    clear_takes_effect_ = env.TakesEffectAt(JournalPath(kPath));

    env.Restart(Loss::kNothingLost);
    Database::Open(kPath, &env)->UndoLastClear();
    ASSERT_EQ(env.Get(kPath), original_);
    undo_steps_ = env.log();
  }

  // A database opened after a crash: whole, with no journal left.
  bool IsOriginalAfterReopen(sys::test::FaultEnv& env) {
    Database::Open(kPath, &env);
    const auto bytes = env.Get(kPath);
    EXPECT_TRUE(bytes == original_ || bytes == cleared_) << "the file is neither as it was nor cleared";
    EXPECT_FALSE(env.Exists(JournalPath(kPath))) << "the journal outlived the reopening";
    return bytes == original_;
  }

  // From the original there is nothing to undo; from the cleared file an
  // undo brings back the original, or finds no record (`may_lose` only).
  void ExpectUndoTellsTheTruth(sys::test::FaultEnv& env, bool original, bool may_lose) {
    const auto result = Outcome([&] { Database::Open(kPath, &env)->UndoLastClear(); });
    if (original) {
      EXPECT_EQ(result, ErrorCode::kNothingToUndo);
      EXPECT_EQ(env.Get(kPath), original_);
    } else if (result.has_value()) {
      EXPECT_TRUE(may_lose) << "the record of a clear that survived was lost";
      EXPECT_EQ(result, ErrorCode::kNothingToUndo);
      EXPECT_EQ(env.Get(kPath), cleared_);
    } else {
      EXPECT_EQ(env.Get(kPath), original_);
    }
  }

  std::vector<std::uint8_t> original_;
  std::vector<std::uint8_t> cleared_;
  std::vector<std::uint8_t> record_;
  std::string sql_;
  std::int64_t rows_ = 0;
  std::vector<std::string> clear_steps_;
  std::vector<std::string> undo_steps_;
  std::uint64_t clear_takes_effect_ = 0;
};

// Every cut below must leave one of these two files byte for byte, so
// checking them here once covers every cut.
TEST_P(UndoCrash, TheOriginalAndTheClearedFileAreSound) {
  {
    SCOPED_TRACE("as it was");
    test::ExpectSoundImage(original_, GetParam().table, rows_);
  }
  {
    SCOPED_TRACE("cleared");
    test::ExpectSoundImage(cleared_, GetParam().table, 0);
  }
}

TEST_P(UndoCrash, AClearWithItsRecordCutAnywhere) {
  for (const std::size_t cut : sys::test::CutPoints(clear_steps_)) {
    for (const Crash& crash : sys::test::Crashes(cut)) {
      const Loss loss = crash.loss;
      SCOPED_TRACE(std::string("clear cut at step ") + std::to_string(cut) + " (" + clear_steps_[cut] + "), " +
                   sys::test::Describe(crash));
      sys::test::FaultEnv env;
      env.Put(kPath, original_);
      {
        auto db = Database::Open(kPath, &env);
        env.CrashAt(env.steps() + cut);
        Outcome([&] { db->Execute(sql_); });
      }
      env.Restart(loss, crash.seed);
      const bool original = IsOriginalAfterReopen(env);
      // The record is durable when the clear takes effect.
      ExpectUndoTellsTheTruth(env, original, /*may_lose=*/cut <= clear_takes_effect_);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_P(UndoCrash, AnUndoCutAnywhere) {
  for (const std::size_t cut : sys::test::CutPoints(undo_steps_)) {
    for (const Crash& crash : sys::test::Crashes(cut)) {
      const Loss loss = crash.loss;
      SCOPED_TRACE(std::string("undo cut at step ") + std::to_string(cut) + " (" + undo_steps_[cut] + "), " +
                   sys::test::Describe(crash));
      sys::test::FaultEnv env;
      env.Put(kPath, cleared_);
      env.Put(ClearRecordPath(kPath), record_);
      {
        auto db = Database::Open(kPath, &env);
        env.CrashAt(env.steps() + cut);
        Outcome([&] { db->UndoLastClear(); });
      }
      env.Restart(loss, crash.seed);
      const bool original = IsOriginalAfterReopen(env);
      // The record goes only once the restore is whole.
      ExpectUndoTellsTheTruth(env, original, /*may_lose=*/false);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_P(UndoCrash, AnIoErrorAtAnyStepLeavesBothFilesUsable) {
  for (const std::size_t cut : sys::test::CutPoints(clear_steps_)) {
    SCOPED_TRACE(std::string("clear fails at step ") + std::to_string(cut) + " (" + clear_steps_[cut] + ")");
    sys::test::FaultEnv env;
    env.Put(kPath, original_);
    auto db = Database::Open(kPath, &env);
    env.FailAt(env.steps() + cut);
    const auto result = Outcome([&] { db->Execute(sql_); });
    EXPECT_EQ(result.has_value(), cut <= clear_takes_effect_);
    EXPECT_EQ(env.Get(kPath), result ? original_ : cleared_);
    ExpectUndoTellsTheTruth(env, result.has_value(), /*may_lose=*/false);
    if (testing::Test::HasFailure()) return;
  }
  for (const std::size_t cut : sys::test::CutPoints(undo_steps_)) {
    SCOPED_TRACE(std::string("undo fails at step ") + std::to_string(cut) + " (" + undo_steps_[cut] + ")");
    sys::test::FaultEnv env;
    env.Put(kPath, cleared_);
    env.Put(ClearRecordPath(kPath), record_);
    auto db = Database::Open(kPath, &env);
    env.FailAt(env.steps() + cut);
    const auto result = Outcome([&] { db->UndoLastClear(); });
    EXPECT_EQ(env.Get(kPath), result ? cleared_ : original_);
    // The same connection goes on.
    ExpectUndoTellsTheTruth(env, !result.has_value(), /*may_lose=*/false);
    if (testing::Test::HasFailure()) return;
  }
  std::cout << GetParam().file << ": " << clear_steps_.size() << " steps of the clear, " << undo_steps_.size()
            << " of the undo\n";
}

INSTANTIATE_TEST_SUITE_P(Databases, UndoCrash, testing::ValuesIn(test::CrashTestDatabases()),
                         [](const testing::TestParamInfo<test::TestDatabase>& param) {
                           return test::Label(param.param);
                         });

}  // namespace
}  // namespace jet
