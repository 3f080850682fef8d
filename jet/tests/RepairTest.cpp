// The repair as a change of the file beside others: a clear that can still
// be undone, a Jet user holding the file, rows that repeat a unique key, a
// journal left by a change that died, and the repair and its undo cut at
// every step. Each leaves the file as it was or as an uncut repair leaves it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DamagedDatabase.h"
#include "RepairExpectations.h"
#include "Journal.h"
#include "TestSupport.h"
#include "TableDef.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "jet/FileNames.h"
#include "jet/Repair.h"
#include "system/CrashModels.h"
#include "system/FaultEnv.h"
#include "tool/SampleDatabase.h"

namespace jet {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using Outcome = RepairResult::Outcome;
using test::Actions;
using test::Lines;

constexpr char kDb[] = "/hotel/Client.mdb";
constexpr char kLdb[] = "/hotel/Client.ldb";
const std::string kJournal = JournalPath(kDb);
const std::string kRecord = ClearRecordPath(kDb);
constexpr int kRooms = 40;

// The writer's client database, small enough to repair a few hundred times.
Bytes8 Sound() {
  static const Bytes8 bytes = [] {
    test::TempFolder dir;
    const auto file = dir.path() / "sample.mdb";
    writer::WriterOptions options;
    options.use_current_time = false;
    options.created = writer::DateTime::FromUnixSeconds(1700000000);
    writer::CreateRoomDatabase(file.string(), {kRooms, true}, options);
    return test::ReadFile(file);
  }();
  return bytes;
}

// The first live row of `table` marked deleted as Jet deletes rows, as a
// power cut between the row and its index and definition leaves it: the
// stored row count is one too many and each index names a deleted row.
Bytes8 RowDeleted(Bytes8 bytes, const std::string& table) {
  test::DamagedDatabase d(std::move(bytes));
  const std::uint32_t page = d.PageWithRows(table, 1);
  d.At(page, d.SlotOffset(page, 0) + 1) |= 0xC0;
  return d.bytes();
}

bool Has(const CheckReport& report, const std::string& table, ProblemKind kind) {
  for (const Problem& p : report.shown()) {
    if (p.table == table && p.kind == kind) return true;
  }
  return false;
}


RepairOptions DryRun() {
  RepairOptions options;
  options.dry_run = true;
  return options;
}

// The code of the error `step` throws, or nothing when it goes through.
template <typename F>
std::optional<Error::Code> CodeOf(F&& step) {
  const auto error = test::ErrorOf<Error>(std::forward<F>(step));
  if (!error) return std::nullopt;
  return error->code();
}

// Writes `bytes` over the database where it lies, as a program writing in
// place does (the file stays the one a record beside it names).
void WriteInPlace(sys::Env& env, const Bytes8& bytes) {
  env.Open(kDb, sys::Access::kReadWrite)->Write(0, bytes);
}

// ---- A clear that can still be undone ---------------------------------------

// T_Room cleared with its record beside the file, then T_Building damaged
// in pages the clear did not write: the clear can still be undone.
class BesideAClear : public testing::Test {
 protected:
  void SetUp() override {
    env_.Put(kDb, Sound());
    ASSERT_EQ(Database::Open(kDb, &env_)->Execute("DELETE * FROM T_Room"), kRooms);
    damaged_ = RowDeleted(env_.Get(kDb), "T_Building");
    WriteInPlace(env_, damaged_);
    ASSERT_TRUE(Has(CheckDatabase(kDb, {}, &env_).report, "T_Building", ProblemKind::kRowCount));
    const UndoInfo undo = Database::Open(kDb, &env_)->Info().undo;
    ASSERT_TRUE(undo.possible) << undo.reason.English();
    ASSERT_EQ(undo.clear.kind, ClearInfo::Kind::kClear);
    clear_record_ = env_.Get(kRecord);
  }

  void ExpectUntouched() {
    EXPECT_EQ(env_.Get(kDb), damaged_);
    EXPECT_EQ(env_.Get(kRecord), clear_record_);
    EXPECT_FALSE(env_.Exists(kJournal));
  }

  sys::MemEnv env_;
  Bytes8 damaged_;
  Bytes8 clear_record_;
};

TEST_F(BesideAClear, TheRepairIsRefusedChangingNothing) {
  EXPECT_EQ(CodeOf([&] { RepairDatabase(kDb, {}, &env_); }), ErrorCode::kClearUndoable);
  ExpectUntouched();
  EXPECT_TRUE(Database::Open(kDb, &env_)->Info().undo.possible);
}

TEST_F(BesideAClear, ADryRunSaysSoAndWritesNothing) {
  const RepairResult dry = RepairDatabase(kDb, DryRun(), &env_);
  EXPECT_EQ(dry.outcome, Outcome::kWouldRepair) << Lines(dry);
  EXPECT_TRUE(dry.clear_undoable);
  ExpectUntouched();
}

// Given up, the clear's record is replaced by the repair's: the undo gives
// back the damaged file, and the clear is no longer to be had.
TEST_F(BesideAClear, GivenUpTheRepairTakesThePlaceOfTheClearsRecord) {
  RepairOptions options;
  options.give_up_clear_undo = true;
  const RepairResult repair = RepairDatabase(kDb, options, &env_);
  ASSERT_EQ(repair.outcome, Outcome::kRepaired) << Lines(repair);
  EXPECT_TRUE(repair.clear_undoable);
  EXPECT_TRUE(CheckDatabase(kDb, {}, &env_).report.ok());
  EXPECT_EQ(Database::Open(kDb, &env_)->Info().undo.clear.kind, ClearInfo::Kind::kRepair);

  EXPECT_EQ(Database::Open(kDb, &env_)->UndoLastClear().kind, ClearInfo::Kind::kRepair);
  EXPECT_EQ(env_.Get(kDb), damaged_);
  EXPECT_EQ(CodeOf([&] { Database::Open(kDb, &env_)->UndoLastClear(); }), ErrorCode::kNothingToUndo);
  EXPECT_EQ(env_.Get(kDb), damaged_);
}

// ---- A Jet user holding the file ---------------------------------------------

// Where a program using the file through Jet holds its user lock.
struct JetLock {
  const char* name;
  const char* file;
};

void PrintTo(const JetLock& lock, std::ostream* out) { *out << lock.name; }

class UnderAJetUser : public testing::TestWithParam<JetLock> {};

TEST_P(UnderAJetUser, TheRepairIsRefusedAtOnceAndADryRunStillAnswers) {
  const Bytes8 damaged = RowDeleted(Sound(), "T_Room");
  sys::MemEnv env;
  env.Put(kDb, damaged);
  Bytes8 user(64, 0);
  std::memcpy(user.data(), "FRONTDESK", 9);
  std::memcpy(user.data() + 32, "Admin", 5);
  env.Put(kLdb, user);
  env.SetRangeLockedElsewhere(GetParam().file, 0x10000001, 1, true);

  const auto error = test::ErrorOf<Error>([&] { RepairDatabase(kDb, {}, &env); });
  ASSERT_TRUE(error.has_value()) << "repaired under a Jet user";
  EXPECT_EQ(error->code(), Error::Code::kInUse) << error->what();
  EXPECT_NE(std::string(error->what()).find("FRONTDESK, Admin"), std::string::npos) << error->what();
  EXPECT_EQ(env.Get(kDb), damaged);
  EXPECT_FALSE(env.Exists(kJournal));
  EXPECT_FALSE(env.Exists(kRecord));

  const RepairResult dry = RepairDatabase(kDb, DryRun(), &env);
  EXPECT_EQ(dry.outcome, Outcome::kWouldRepair) << Lines(dry);
  EXPECT_EQ(env.Get(kDb), damaged);
  EXPECT_FALSE(env.Exists(kJournal));
}

INSTANTIATE_TEST_SUITE_P(Locks, UnderAJetUser,
                         testing::Values(JetLock{"InTheDatabase", kDb}, JetLock{"InTheLockingFile", kLdb}),
                         [](const testing::TestParamInfo<JetLock>& param) { return std::string(param.param.name); });

// ---- Rows that repeat a unique key -------------------------------------------

struct RepeatedKey {
  const char* table;
  const char* column;  // its unique index's only column
};

void PrintTo(const RepeatedKey& c, std::ostream* out) { *out << c.table << "." << c.column; }

class RowsRepeatingAUniqueKey : public testing::TestWithParam<RepeatedKey> {};

// The second row of a page takes the first one's key value: the index is
// wrong for it, but no index can be right, so the repair names both rows
// and changes nothing.
TEST_P(RowsRepeatingAUniqueKey, AreRefusedNamingBothRows) {
  const RepeatedKey& c = GetParam();
  test::DamagedDatabase d(Sound());
  const std::uint32_t page = d.PageWithRows(c.table, 2);
  const auto first = d.ValueAt(c.table, page, 0, c.column);
  const auto second = d.ValueAt(c.table, page, 1, c.column);
  ASSERT_EQ(first.second, second.second);
  for (std::uint32_t i = 0; i < first.second; ++i) d.At(page, second.first + i) = d.At(page, first.first + i);
  const Bytes8 damaged = d.bytes();
  sys::MemEnv env;
  env.Put(kDb, damaged);

  for (const bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "repair");
    RepairOptions options;
    options.dry_run = dry_run;
    const RepairResult result = RepairDatabase(kDb, options, &env);
    EXPECT_EQ(result.outcome, Outcome::kRefused) << Lines(result);
    ASSERT_EQ(result.refusals.size(), 1u) << Lines(result);
    const std::string why = result.refusals.front().why.English();
    const std::string p = std::to_string(page);
    EXPECT_NE(why.find("rows " + p + ":0 and " + p + ":1 both have the same key"), std::string::npos) << why;
    EXPECT_EQ(result.refusals.front().problem.table, c.table);
    EXPECT_EQ(env.Get(kDb), damaged);
    EXPECT_FALSE(env.Exists(kJournal));
    EXPECT_FALSE(env.Exists(kRecord));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RowsRepeatingAUniqueKey,
                         testing::Values(RepeatedKey{"T_Room", "RoomID"}, RepeatedKey{"T_Building", "BuildingID"}),
                         [](const testing::TestParamInfo<RepeatedKey>& param) {
                           return std::string(param.param.table) + param.param.column;
                         });

// ---- A journal left beside the file ------------------------------------------

// A change that died after writing zero into T_Room's stored row count, its
// journal holding what was there: the dry run answers about the file as the
// next open leaves it, and touches neither.
TEST(RepairBesideAJournal, ADryRunReadsThroughItAndLeavesBoth) {
  struct Case {
    const char* name;
    Bytes8 before;  // the file as the next open restores it
    Outcome outcome;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"sound beneath", Sound(), Outcome::kSound, {}},
      {"damaged beneath", RowDeleted(Sound(), "T_Room"), Outcome::kWouldRepair,
       {"T_Room: set the stored row count to 39 (it said 40)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::DamagedDatabase d(c.before);
    const TableDef def = d.Table("T_Room");
    const TableDef::Location count = def.Locate(def.row_count_offset(), 4);
    const std::uint64_t at = std::uint64_t{count.page} * d.page_size() + count.offset;
    sys::MemEnv env;
    env.Put(kDb, c.before);
    {
      auto database = env.Open(kDb, sys::Access::kReadOnly);
      JournalWriter journal(env, kJournal, d.page_size(), c.before.size(),
                            HeaderPageChecksum(*database, d.page_size()));
      const Bytes8 original(c.before.begin() + static_cast<std::ptrdiff_t>(at),
                            c.before.begin() + static_cast<std::ptrdiff_t>(at + 4));
      journal.Add(at, original, Bytes8(4, 0));
      journal.Seal();
    }
    d.SetU32(count.page, count.offset, 0);
    WriteInPlace(env, d.bytes());
    const Bytes8 journal = env.Get(kJournal);

    const RepairResult dry = RepairDatabase(kDb, DryRun(), &env);
    EXPECT_EQ(dry.outcome, c.outcome) << Lines(dry);
    EXPECT_TRUE(dry.before.summary.journal_applied);
    const auto actions = Actions(dry);
    for (const std::string& action : c.actions) {
      EXPECT_TRUE(std::find(actions.begin(), actions.end(), action) != actions.end()) << action << "\n" << Lines(dry);
    }
    EXPECT_EQ(env.Get(kDb), d.bytes());
    EXPECT_EQ(env.Get(kJournal), journal);
    EXPECT_FALSE(env.Exists(kRecord));
  }
}

// ---- Cut anywhere ------------------------------------------------------------

using sys::test::Crash;
using sys::test::FaultEnv;
using sys::test::Loss;

// T_Room with a row deleted as a power cut leaves it (its row count and every
// index wrong), repaired once uncut, and that repair undone once, for the
// steps of each and the files they give.
class RepairCrash : public testing::Test {
 protected:
  void SetUp() override {
    damaged_ = RowDeleted(Sound(), "T_Room");
    FaultEnv env;
    env.Put(kDb, damaged_);
    const RepairResult repair = RepairDatabase(kDb, {}, &env);
    ASSERT_EQ(repair.outcome, Outcome::kRepaired) << Lines(repair);
    ASSERT_TRUE(Has(repair.before.report, "T_Room", ProblemKind::kRowCount)) << Lines(repair);
    ASSERT_TRUE(Has(repair.before.report, "T_Room", ProblemKind::kIndexRows)) << Lines(repair);
    repaired_ = env.Get(kDb);
    record_ = env.Get(kRecord);
    repair_steps_ = env.log();
    repair_takes_effect_ = env.TakesEffectAt(kJournal);
    env.Restart(Loss::kNothingLost);
    Database::Open(kDb, &env)->UndoLastClear();
    ASSERT_EQ(env.Get(kDb), damaged_);
    undo_steps_ = env.log();
  }

  // The file after a crash and the next open: damaged, or repaired.
  bool IsDamagedAfterReopen(FaultEnv& env) {
    Database::Open(kDb, &env);
    const auto bytes = env.Get(kDb);
    EXPECT_TRUE(bytes == damaged_ || bytes == repaired_) << "the file is neither as it was nor repaired";
    EXPECT_FALSE(env.Exists(kJournal)) << "the journal outlived the reopening";
    return bytes == damaged_;
  }

  // From the damaged file there is nothing to undo; from the repaired one an
  // undo brings the damaged one back, or finds no record (`may_lose`).
  void ExpectUndoTellsTheTruth(FaultEnv& env, bool damaged, bool may_lose) {
    const auto result = CodeOf([&] { Database::Open(kDb, &env)->UndoLastClear(); });
    if (damaged) {
      EXPECT_EQ(result, ErrorCode::kNothingToUndo);
      EXPECT_EQ(env.Get(kDb), damaged_);
    } else if (result.has_value()) {
      EXPECT_TRUE(may_lose) << "the record of a repair that survived was lost";
      EXPECT_EQ(result, ErrorCode::kNothingToUndo);
      EXPECT_EQ(env.Get(kDb), repaired_);
    } else {
      EXPECT_EQ(env.Get(kDb), damaged_);
    }
  }

  Bytes8 damaged_;
  Bytes8 repaired_;
  Bytes8 record_;
  std::vector<std::string> repair_steps_;
  std::vector<std::string> undo_steps_;
  std::uint64_t repair_takes_effect_ = 0;
};

TEST_F(RepairCrash, TheRepairCutAnywhere) {
  for (const std::size_t cut : sys::test::CutPoints(repair_steps_)) {
    for (const Crash& crash : sys::test::Crashes(cut)) {
      SCOPED_TRACE("repair cut at step " + std::to_string(cut) + " (" + repair_steps_[cut] + "), " +
                   sys::test::Describe(crash));
      FaultEnv env;
      env.Put(kDb, damaged_);
      env.CrashAt(env.steps() + cut);
      CodeOf([&] { RepairDatabase(kDb, {}, &env); });
      env.Restart(crash.loss, crash.seed);
      const bool damaged = IsDamagedAfterReopen(env);
      ExpectUndoTellsTheTruth(env, damaged, /*may_lose=*/cut <= repair_takes_effect_);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_F(RepairCrash, ItsUndoCutAnywhere) {
  for (const std::size_t cut : sys::test::CutPoints(undo_steps_)) {
    for (const Crash& crash : sys::test::Crashes(cut)) {
      SCOPED_TRACE("undo cut at step " + std::to_string(cut) + " (" + undo_steps_[cut] + "), " +
                   sys::test::Describe(crash));
      FaultEnv env;
      env.Put(kDb, repaired_);
      env.Put(kRecord, record_);
      {
        auto db = Database::Open(kDb, &env);
        env.CrashAt(env.steps() + cut);
        CodeOf([&] { db->UndoLastClear(); });
      }
      env.Restart(crash.loss, crash.seed);
      const bool damaged = IsDamagedAfterReopen(env);
      ExpectUndoTellsTheTruth(env, damaged, /*may_lose=*/false);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_F(RepairCrash, AnIoErrorAtAnyStepOfTheUndoLeavesBothFilesUsable) {
  for (const std::size_t cut : sys::test::CutPoints(undo_steps_)) {
    SCOPED_TRACE("undo fails at step " + std::to_string(cut) + " (" + undo_steps_[cut] + ")");
    FaultEnv env;
    env.Put(kDb, repaired_);
    env.Put(kRecord, record_);
    auto db = Database::Open(kDb, &env);
    env.FailAt(env.steps() + cut);
    const auto result = CodeOf([&] { db->UndoLastClear(); });
    EXPECT_EQ(env.Get(kDb), result ? repaired_ : damaged_);
    ExpectUndoTellsTheTruth(env, !result.has_value(), /*may_lose=*/false);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace jet
