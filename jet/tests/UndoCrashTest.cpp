// A clear with its record, and an undo, each stopped at every step that
// changes the disk under every model of what a crash keeps, and each made to
// fail there as an I/O error: the database is always whole (as it was, or
// cleared), and the record never says more than is true: after a clear that
// survived, an undo brings the file back byte for byte or finds no record;
// after one that was rolled back, there is nothing to undo.

#include <gtest/gtest.h>

#include <iostream>

#include "ClearRecord.h"
#include "system/FaultEnv.h"
#include "Journal.h"
#include "TestSupport.h"
#include "jet/Database.h"
#include "tool/SampleDatabase.h"

namespace jet {
namespace {

using Loss = sys::test::FaultEnv::Loss;

constexpr char kPath[] = "db.mdb";
const Loss kLosses[] = {Loss::kNothingLost, Loss::kUnflushedLost, Loss::kSomeUnflushedLost};

struct Source {
  const char* name;
  const char* fixture;  // in ../shared, or null for a database made by the writer
  const char* table;
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

const Source kSources[] = {
    {"WriterJet4", nullptr, "T_Room"},
    {"AccessJet4", "testV2000.mdb", "Table1"},
    {"AccessJet4Indexes", "indexTestV2000.mdb", "Table1"},
    {"AccessJet3MovedRows", "overflowTestV1997.mdb", "Table1"},
    {"AccessJet3Indexes", "indexTestV1997.mdb", "Table1"},
};

std::vector<std::uint8_t> WriterDatabase() {
  test::TempDir dir;
  const auto file = dir.path() / "sample.mdb";
  writer::WriterOptions options;
  options.use_current_time = false;
  options.created = writer::DateTime::FromUnixSeconds(1700000000);
  writer::CreateRoomDatabase(file.string(), {120, true}, options);
  return test::ReadFile(file);
}

// The code of the error `step` throws, or nothing when it goes through.
template <typename F>
std::optional<Error::Code> Outcome(F&& step) {
  try {
    step();
  } catch (const Error& e) {
    return e.code();
  }
  return std::nullopt;
}

class UndoCrash : public testing::TestWithParam<Source> {
 protected:
  void SetUp() override {
    if (GetParam().fixture != nullptr) {
      if (test::FixtureDir().empty()) GTEST_SKIP() << "../shared/fixtures/access is absent";
      original_ = test::ReadFile(test::FixtureDir() / GetParam().fixture);
    } else {
      original_ = WriterDatabase();
    }
    sql_ = std::string("DELETE FROM [") + GetParam().table + "]";
    sys::test::FaultEnv env;
    env.Put(kPath, original_);
    rows_ = Database::Open(kPath, &env)->Execute(sql_);
    ASSERT_GT(rows_, 0);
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
      EXPECT_EQ(result, Error::Code::kNothingToUndo);
      EXPECT_EQ(env.Get(kPath), original_);
    } else if (result.has_value()) {
      EXPECT_TRUE(may_lose) << "the record of a clear that survived was lost";
      EXPECT_EQ(result, Error::Code::kNothingToUndo);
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

TEST_P(UndoCrash, AClearWithItsRecordCutAnywhere) {
  for (std::size_t cut = 0; cut < clear_steps_.size(); ++cut) {
    for (Loss loss : kLosses) {
      SCOPED_TRACE(std::string("clear cut at step ") + std::to_string(cut) + " (" + clear_steps_[cut] +
                   "), loss model " + std::to_string(static_cast<int>(loss)));
      sys::test::FaultEnv env;
      env.Put(kPath, original_);
      {
        auto db = Database::Open(kPath, &env);
        env.CrashAt(env.steps() + cut);
        Outcome([&] { db->Execute(sql_); });
      }
      env.Restart(loss, static_cast<std::uint32_t>(cut * 3 + static_cast<std::uint64_t>(loss)));
      const bool original = IsOriginalAfterReopen(env);
      // The record is durable when the clear takes effect.
      ExpectUndoTellsTheTruth(env, original, /*may_lose=*/cut <= clear_takes_effect_);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_P(UndoCrash, AnUndoCutAnywhere) {
  for (std::size_t cut = 0; cut < undo_steps_.size(); ++cut) {
    for (Loss loss : kLosses) {
      SCOPED_TRACE(std::string("undo cut at step ") + std::to_string(cut) + " (" + undo_steps_[cut] +
                   "), loss model " + std::to_string(static_cast<int>(loss)));
      sys::test::FaultEnv env;
      env.Put(kPath, cleared_);
      env.Put(ClearRecordPath(kPath), record_);
      {
        auto db = Database::Open(kPath, &env);
        env.CrashAt(env.steps() + cut);
        Outcome([&] { db->UndoLastClear(); });
      }
      env.Restart(loss, static_cast<std::uint32_t>(cut * 3 + static_cast<std::uint64_t>(loss)));
      const bool original = IsOriginalAfterReopen(env);
      // The record goes only once the restore is whole.
      ExpectUndoTellsTheTruth(env, original, /*may_lose=*/false);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_P(UndoCrash, AnIoErrorAtAnyStepLeavesBothFilesUsable) {
  for (std::size_t cut = 0; cut < clear_steps_.size(); ++cut) {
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
  for (std::size_t cut = 0; cut < undo_steps_.size(); ++cut) {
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
  std::cout << GetParam().name << ": " << clear_steps_.size() << " steps of the clear, " << undo_steps_.size()
            << " of the undo\n";
}

INSTANTIATE_TEST_SUITE_P(Sources, UndoCrash, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<Source>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace jet
