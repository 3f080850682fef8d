// Undoing a repair: its record, written as the repair writes it (a change
// through the journal whose commit steps retire the journal into the record),
// brings back the file the repair found byte for byte, and only while the
// check of the restored file finds again every problem the record says the
// repair found; cut at any step, the file is the one before or the one after.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "Bytes.h"
#include "ClearRecord.h"
#include "DamagedDatabase.h"
#include "Header.h"
#include "PageChecksums.h"
#include "ProblemCounts.h"
#include "RecordedChange.h"
#include "TestSupport.h"
#include "Transaction.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "system/CrashModels.h"
#include "system/FaultEnv.h"
#include "tool/SampleDatabase.h"

namespace jet {
namespace {

constexpr char kDb[] = "Client.mdb";
const std::string kRecord = ClearRecordPath(kDb);
constexpr std::int64_t kRooms = 40;

std::vector<std::uint8_t> SampleDatabase() {
  test::TempFolder dir;
  const auto file = dir.path() / "sample.mdb";
  writer::WriterOptions options;
  options.use_current_time = false;
  options.created = writer::DateTime::FromUnixSeconds(1700000000);
  writer::CreateRoomDatabase(file.string(), {static_cast<int>(kRooms), true}, options);
  return test::ReadFile(file);
}

// A range of the file, by page.
struct Edit {
  std::uint32_t page = 0;
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> U32Bytes(std::uint32_t value) {
  std::vector<std::uint8_t> bytes(4);
  PutU32(bytes.data(), value);
  return bytes;
}

// T_Room's stored row count set to `rows`.
Edit RowCount(const std::vector<std::uint8_t>& database, std::uint32_t rows) {
  test::DamagedDatabase db(database);
  const TableDef def = db.Table("T_Room");
  const TableDef::Location at = def.Locate(def.row_count_offset(), 4);
  return {at.page, at.offset, U32Bytes(rows)};
}

// The bytes a page holds now at `offset`, written again as they are.
Edit Unchanged(const std::vector<std::uint8_t>& database, std::uint32_t page, std::uint32_t offset) {
  test::DamagedDatabase db(database);
  return {page, offset, {db.At(page, offset)}};
}

std::vector<std::uint8_t> Applied(std::vector<std::uint8_t> database, const Edit& edit) {
  test::DamagedDatabase db(std::move(database));
  for (std::size_t i = 0; i < edit.bytes.size(); ++i) {
    db.At(edit.page, edit.offset + static_cast<std::uint32_t>(i)) = edit.bytes[i];
  }
  return db.bytes();
}

// The repair's own commit steps, as the repair adds them: its check of the
// file before the change takes effect is an Applied of its own.
class RepairSteps : public RecordedChange {
 public:
  // `real_path` is the database's, links resolved, as the engine names the
  // files beside it.
  RepairSteps(sys::Env& env, const std::string& real_path, sys::File& database, const PageChecksums& pages,
              RepairFacts facts, std::function<void(sys::File&)> applied)
      : RecordedChange(env, JournalPath(real_path), ClearRecordPath(real_path), database, pages, std::move(facts)),
        applied_(std::move(applied)) {}

  void Applied(sys::File& database) override {
    if (applied_) applied_(database);
  }

 private:
  std::function<void(sys::File&)> applied_;
};

// Writes `edits` into the database at `path` as a repair does: through the
// journal, every page summed as it passes, the journal retired into a
// repair's record saying the check found `problems` before.
void RecordRepair(sys::Env& env, const std::vector<Edit>& edits, std::vector<ProblemCount> problems,
                  std::function<void(sys::File&)> applied = {}, const std::string& path = kDb) {
  const std::string real_path = env.RealPath(path);
  const auto file = env.Open(path, sys::Access::kReadWrite);
  const HeaderInfo header = ReadHeader(*file);
  const PageCodec codec(header.encoding_key);
  Transaction transaction(env, JournalPath(real_path), *file, *header.format, codec);
  PageChecksums pages(transaction, codec, header.format->page_size, header.page_count);
  for (const Edit& edit : edits) pages.Write(edit.page, edit.offset, edit.bytes);
  RepairSteps steps(env, real_path, *file, pages, RepairFacts{0, std::move(problems)}, std::move(applied));
  transaction.Commit(&steps);
}

std::vector<ProblemCount> ProblemsOf(sys::Env& env, const std::string& path = kDb) {
  return CountProblems(CheckDatabase(path, {}, &env).report);
}

const std::vector<ProblemCount> kRowCountOff{{"T_Room", false, ProblemKind::kRowCount, 1}};

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The refusal's code, its message and the advice a person reads.
struct Refusal {
  Error::Code code = Error::Code::kIo;
  std::string message;
  std::string advice;
};

Refusal UndoRefusal(sys::Env& env) {
  const auto error = test::ErrorOf<Error>([&] { Database::Open(kDb, &env)->UndoLastClear(); });
  if (!error) {
    ADD_FAILURE() << "the undo went through";
    return {};
  }
  return {error->code(), error->what(), error->Advice(error->file()).English()};
}

// A file damaged as a power cut leaves it (T_Room's stored row count one
// short), and the same file repaired, with the repair's record beside it.
class RepairUndo : public testing::Test {
 protected:
  void SetUp() override {
    sound_ = SampleDatabase();
    damaged_ = Applied(sound_, RowCount(sound_, kRooms - 1));
    repair_ = RowCount(damaged_, kRooms);
    env_.Put(kDb, damaged_);
    ASSERT_EQ(ProblemsOf(env_), kRowCountOff);
  }

  void Repair(std::vector<ProblemCount> problems = kRowCountOff) {
    RecordRepair(env_, {repair_}, std::move(problems));
    repaired_ = env_.Get(kDb);
    ASSERT_TRUE(CheckDatabase(kDb, {}, &env_).report.ok());
    ASSERT_TRUE(env_.Exists(kRecord));
  }

  ClearInfo UndoRepair() { return Database::Open(kDb, &env_)->UndoLastClear(); }

  sys::MemEnv env_;
  std::vector<std::uint8_t> sound_;
  std::vector<std::uint8_t> damaged_;
  std::vector<std::uint8_t> repaired_;
  Edit repair_;
};

TEST_F(RepairUndo, RightAfterARepairTheFileIsBackByteForByte) {
  const std::int64_t start = Now();
  Repair();
  const UndoInfo info = Database::Open(kDb, &env_)->Info().undo;
  EXPECT_TRUE(info.possible) << info.reason.English();
  EXPECT_EQ(info.clear.kind, ClearInfo::Kind::kRepair);
  EXPECT_GE(info.clear.cleared_at, start);
  EXPECT_LE(info.clear.cleared_at, Now());

  const ClearInfo undone = UndoRepair();
  EXPECT_EQ(undone.kind, ClearInfo::Kind::kRepair);
  EXPECT_EQ(undone.cleared_at, info.clear.cleared_at);
  EXPECT_EQ(env_.Get(kDb), damaged_);
  EXPECT_FALSE(env_.Exists(kRecord));
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
  EXPECT_EQ(ProblemsOf(env_), kRowCountOff);
}

// A clear's record and a repair's take each other's place: the last change
// is the one undone.
TEST_F(RepairUndo, AClearAfterTheRepairIsWhatIsUndone) {
  Repair();
  ASSERT_EQ(Database::Open(kDb, &env_)->Execute("DELETE * FROM T_Room"), kRooms);
  const ClearInfo undone = UndoRepair();
  EXPECT_EQ(undone.kind, ClearInfo::Kind::kClear);
  EXPECT_EQ(undone.rows, kRooms);
  EXPECT_EQ(env_.Get(kDb), repaired_);
  EXPECT_EQ(UndoRefusal(env_).code, ErrorCode::kNothingToUndo);
}

// The repair's Applied step refuses (its check of the file would find
// problems left): the repair is rolled back, and the last clear's record
// stays, still able to undo that clear.
TEST_F(RepairUndo, ARepairRefusedBeforeItTakesEffectKeepsTheLastRecord) {
  env_.Put(kDb, sound_);
  ASSERT_EQ(Database::Open(kDb, &env_)->Execute("DELETE * FROM T_Room"), kRooms);
  const auto cleared = env_.Get(kDb);
  const auto clear_record = env_.Get(kRecord);
  const auto refused = test::ErrorOf<Error>([&] {
    RecordRepair(env_, {RowCount(cleared, 5)}, {}, [](sys::File&) {
      throw Error(ErrorCode::kDamaged, sys::Text::Verbatim("the check would find problems left"));
    });
  });
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(std::string(refused->what()).find("the check would find problems left"), std::string::npos);
  EXPECT_EQ(env_.Get(kDb), cleared);
  EXPECT_EQ(env_.Get(kRecord), clear_record);
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
  EXPECT_EQ(UndoRepair().kind, ClearInfo::Kind::kClear);
  EXPECT_EQ(env_.Get(kDb), sound_);
}

// What happened after the repair, and what the undo must then do.
struct Later {
  const char* name;
  // Acts on the repaired database; returns the bytes a successful undo must
  // leave, or nothing when the undo must be refused.
  std::function<std::optional<std::vector<std::uint8_t>>(sys::MemEnv& env, const std::vector<std::uint8_t>& damaged)>
      act;
  Error::Code refusal = ErrorCode::kChangedSinceClear;
  const char* reason = "the database has changed since the repair: undo would lose those changes";
  std::string message = "pages the repair wrote were written again since; its record " + kRecord + " was kept";
  bool record_stays = true;
};

void PrintTo(const Later& later, std::ostream* out) { *out << later.name; }

class AfterTheRepair : public RepairUndo, public testing::WithParamInterface<Later> {};

TEST_P(AfterTheRepair, UndoRestoresOrRefusesChangingNothing) {
  Repair();
  const auto expected = GetParam().act(env_, damaged_);
  const auto database = env_.Get(kDb);
  const auto record = env_.Exists(kRecord) ? env_.Get(kRecord) : std::vector<std::uint8_t>{};
  if (expected) {
    UndoRepair();
    EXPECT_EQ(env_.Get(kDb), *expected);
    EXPECT_FALSE(env_.Exists(kRecord));
    return;
  }
  const UndoInfo info = Database::Open(kDb, &env_)->Info().undo;
  EXPECT_FALSE(info.possible);
  EXPECT_NE(info.reason.English().find(GetParam().reason), std::string::npos) << info.reason.English();
  const Refusal refusal = UndoRefusal(env_);
  EXPECT_EQ(refusal.code, GetParam().refusal) << refusal.message;
  EXPECT_EQ(refusal.message, std::string(kDb) + ": " + GetParam().message);
  EXPECT_EQ(env_.Get(kDb), database) << "a refused undo changed the database";
  EXPECT_EQ(env_.Exists(kRecord), GetParam().record_stays && !record.empty());
  if (GetParam().record_stays && !record.empty()) {
    EXPECT_EQ(env_.Get(kRecord), record);
  }
}

std::optional<std::vector<std::uint8_t>> Refused() { return std::nullopt; }

void WriteInPlace(sys::MemEnv& env, const Edit& edit) {
  test::DamagedDatabase db(env.Get(kDb));
  const std::uint64_t at = std::uint64_t{edit.page} * db.page_size() + edit.offset;
  env.Open(kDb, sys::Access::kReadWrite)->Write(at, edit.bytes);
}

// A byte of T_Room's first row no index covers (its floor), flipped.
Edit FloorFlipped(const std::vector<std::uint8_t>& database) {
  test::DamagedDatabase db(database);
  const std::uint32_t page = db.PageWithRows("T_Room", 1);
  const std::uint32_t at = db.RowStart(page, 0) + 8;
  return {page, at, {static_cast<std::uint8_t>(db.At(page, at) ^ 0x01)}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AfterTheRepair,
    testing::Values(
        Later{"ASecondUndoHasNothingToUndo",
              [](sys::MemEnv& env, const auto&) {
                Database::Open(kDb, &env)->UndoLastClear();
                return Refused();
              },
              ErrorCode::kNothingToUndo, "nothing to undo", "no record of a clear or a repair at " + kRecord},
        Later{"TheRepairedRowCountWrittenAgain",
              [](sys::MemEnv& env, const auto& damaged) {
                WriteInPlace(env, RowCount(damaged, kRooms + 1));
                return Refused();
              }},
        // A crash between the undo's restore and the removal of its record.
        Later{"TheFileRestoredButTheRecordLeft",
              [](sys::MemEnv& env, const auto& damaged) {
                env.Open(kDb, sys::Access::kReadWrite)->Write(0, damaged);
                return Refused();
              },
              ErrorCode::kNothingToUndo, "nothing to undo (the last repair was undone already)",
              "the record " + kRecord + " holds a repair that was undone already", false},
        // A page the repair did not write may change: it stays changed.
        Later{"ARowTheRepairDidNotWriteChanged",
              [](sys::MemEnv& env, const auto& damaged) {
                const Edit flip = FloorFlipped(damaged);
                WriteInPlace(env, flip);
                return std::optional(Applied(damaged, flip));
              }}),
    [](const testing::TestParamInfo<Later>& param) { return std::string(param.param.name); });

// ---- Records whose facts or pages no repair of this file wrote -------------

// What the record says the check found before the repair, and whether the
// restored file bears it out.
struct Facts {
  const char* name;
  std::vector<ProblemCount> problems;
  bool trusted;
};

void PrintTo(const Facts& facts, std::ostream* out) { *out << facts.name; }

class RecordedProblems : public RepairUndo, public testing::WithParamInterface<Facts> {};

TEST_P(RecordedProblems, TheRestoredFileMustHaveThem) {
  Repair(GetParam().problems);
  const auto record = env_.Get(kRecord);
  // Nothing in the record alone tells.
  EXPECT_TRUE(Database::Open(kDb, &env_)->Info().undo.possible);
  if (GetParam().trusted) {
    UndoRepair();
    EXPECT_EQ(env_.Get(kDb), damaged_);
    EXPECT_FALSE(env_.Exists(kRecord));
    return;
  }
  const Refusal refusal = UndoRefusal(env_);
  EXPECT_EQ(refusal.code, ErrorCode::kDamaged) << refusal.message;
  EXPECT_NE(refusal.message.find("is not the file the repair found"), std::string::npos) << refusal.message;
  EXPECT_NE(refusal.advice.find("The record Client.mdb-undo, kept for undoing the last repair of Client.mdb, cannot "
                                "be used"),
            std::string::npos)
      << refusal.advice;
  EXPECT_EQ(env_.Get(kDb), repaired_);
  EXPECT_EQ(env_.Get(kRecord), record);
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordedProblems,
    testing::Values(
        Facts{"AsFound", kRowCountOff, true},
        Facts{"AsFoundCountedByKind", {{"", true, ProblemKind::kRowCount, 1}}, true},
        Facts{"NoneAsIfTheFileWasSound", {}, false},
        Facts{"AnotherTable", {{"T_Building", false, ProblemKind::kRowCount, 1}}, false},
        Facts{"AnotherKind", {{"T_Room", false, ProblemKind::kAutoNumber, 1}}, false},
        Facts{"OneMore",
              {{"T_Building", false, ProblemKind::kRowCount, 1}, {"T_Room", false, ProblemKind::kRowCount, 1}},
              false},
        Facts{"AnotherTotalByKind", {{"", true, ProblemKind::kRowCount, 2}}, false}),
    [](const testing::TestParamInfo<Facts>& param) { return std::string(param.param.name); });

// Where a repair's record restores bytes: page 1 and the user's tables, never
// a system table's definition (page 2, MSysObjects).
TEST_F(RepairUndo, APageNoRepairWritesIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::uint32_t page;
    bool trusted;
  };
  for (const Case& c : {Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    env_.Put(kDb, damaged_);
    RecordRepair(env_, {repair_, Unchanged(damaged_, c.page, 30)}, kRowCountOff);
    const auto repaired = env_.Get(kDb);
    const auto record = env_.Get(kRecord);
    if (c.trusted) {
      UndoRepair();
      EXPECT_EQ(env_.Get(kDb), damaged_);
      continue;
    }
    const Refusal refusal = UndoRefusal(env_);
    EXPECT_EQ(refusal.code, ErrorCode::kDamaged);
    EXPECT_NE(refusal.message.find("it changes page 2, which no repair writes"), std::string::npos)
        << refusal.message;
    EXPECT_EQ(env_.Get(kDb), repaired);
    EXPECT_EQ(env_.Get(kRecord), record);
  }
}

// ---- The facts kept ---------------------------------------------------------

TEST_F(RepairUndo, TheRecordKeepsItsProblemsOrTheirTotalsPastItsLimit) {
  const std::vector<ProblemCount> few{{"", false, ProblemKind::kFile, 1},
                                      {"T_Room", false, ProblemKind::kIndexRows, 3},
                                      {"T_Room", false, ProblemKind::kRowCount, 1},
                                      {"", true, ProblemKind::kIndexTree, 9}};
  std::vector<ProblemCount> many;
  for (std::size_t i = 0; i <= clear_record::kMaxProblemCounts; ++i) {
    many.push_back({"T" + std::to_string(i), false, i % 2 == 0 ? ProblemKind::kRowCount : ProblemKind::kIndexRows, 2});
  }
  const std::vector<ProblemCount> many_totals{{"", true, ProblemKind::kRowCount, 2 * 2049},
                                              {"", true, ProblemKind::kIndexRows, 2 * 2048}};
  const std::vector<ProblemCount> long_name{{std::string(clear_record::kMaxNameLength + 1, 'x'), false,
                                             ProblemKind::kRowCount, 1}};
  const std::vector<ProblemCount> long_name_total{{"", true, ProblemKind::kRowCount, 1}};
  struct Case {
    const char* name;
    const std::vector<ProblemCount>& written;
    const std::vector<ProblemCount>& read;
  };
  for (const Case& c : {Case{"few", few, few}, Case{"many", many, many_totals},
                        Case{"a name too long", long_name, long_name_total}}) {
    SCOPED_TRACE(c.name);
    env_.Put(kDb, damaged_);
    RecordRepair(env_, {repair_}, c.written);
    const auto database = env_.Open(kDb, sys::Access::kReadOnly);
    sys::Text why_none;
    const auto record = ClearRecord::Read(env_, kRecord, *database, why_none);
    ASSERT_NE(record, nullptr) << why_none.English();
    EXPECT_EQ(record->kind(), RecordKind::kRepair);
    EXPECT_EQ(record->repair().problems, c.read);
  }
}

// A repair's record whose list of problems was rewritten, its checksums
// recomputed, with what no repair writes.
TEST_F(RepairUndo, AMalformedListOfProblemsIsRefused) {
  Repair();
  auto record = env_.Get(kRecord);
  const Bytes in(record, "record", 0);
  const std::size_t facts = clear_record::kHeaderSize + static_cast<std::size_t>(in.U64(24));
  record[facts + clear_record::kFactsHeadSize] = static_cast<std::uint8_t>(kProblemKinds);  // no such kind
  Crc64 crc;
  crc.Update(std::span(record).subspan(facts));
  PutU64(&record[48], crc.value());
  Crc64 own;
  own.Update(std::span(record).first(56));
  PutU64(&record[56], own.value());
  env_.Put(kRecord, record);
  const Refusal refusal = UndoRefusal(env_);
  EXPECT_EQ(refusal.code, ErrorCode::kDamaged);
  EXPECT_NE(refusal.message.find("cannot undo the repair: the record " + kRecord +
                                 " is not one this engine made: its list of the problems found before the repair "
                                 "is malformed"),
            std::string::npos)
      << refusal.message;
  EXPECT_EQ(env_.Get(kDb), repaired_);
  EXPECT_EQ(env_.Get(kRecord), record);
}

// ---- Counting problems ------------------------------------------------------

TEST(ProblemCounts, AKindTheReportOnlyCountsIsKeptAsItsTotal) {
  CheckReport report;
  report.Add("T_A", ProblemKind::kRowCount, std::nullopt, sys::Text::Verbatim("a"));
  report.Add("T_B", ProblemKind::kRowCount, std::nullopt, sys::Text::Verbatim("b"));
  report.Add("T_A", ProblemKind::kRowCount, std::nullopt, sys::Text::Verbatim("c"));
  for (std::size_t i = 0; i <= CheckReport::kShownPerKind; ++i) {
    report.Add(i % 2 == 0 ? "T_A" : "T_B", ProblemKind::kIndexRows, 7, sys::Text::Verbatim("d"));
  }
  const std::vector<ProblemCount> expected{{"T_A", false, ProblemKind::kRowCount, 2},
                                           {"T_B", false, ProblemKind::kRowCount, 1},
                                           {"", true, ProblemKind::kIndexRows, CheckReport::kShownPerKind + 1}};
  EXPECT_EQ(CountProblems(report), expected);
  EXPECT_TRUE(CountProblems(CheckReport()).empty());
}

TEST(ProblemCounts, TheSameWhereBothTellPerTableElseByKind) {
  const ProblemCount a_room{"T_A", false, ProblemKind::kRowCount, 1};
  const ProblemCount b_room{"T_B", false, ProblemKind::kRowCount, 1};
  const ProblemCount a_index{"T_A", false, ProblemKind::kIndexRows, 1};
  const ProblemCount rooms_total{"", true, ProblemKind::kRowCount, 2};
  struct Case {
    const char* name;
    std::vector<ProblemCount> a;
    std::vector<ProblemCount> b;
    bool same;
  };
  const Case cases[] = {
      {"equal", {a_room, b_room}, {b_room, a_room}, true},
      {"other tables", {a_room, a_room}, {a_room, b_room}, false},
      {"other kinds", {a_room}, {a_index}, false},
      {"a total against its tables", {rooms_total}, {a_room, b_room}, true},
      {"a total against fewer", {rooms_total}, {a_room}, false},
      {"none against some", {}, {a_room}, false},
      {"zero counts are none", {{"T_A", false, ProblemKind::kRowCount, 0}}, {}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameProblems(c.a, c.b), c.same) << c.name;
    EXPECT_EQ(SameProblems(c.b, c.a), c.same) << c.name << ", the other way";
  }
}

// ---- The tool ---------------------------------------------------------------

// On real files: info names the repair on record, undo restores the file as
// the repair found it, and check finds again what was repaired.
TEST(RepairUndoTool, InfoNamesTheRepairAndUndoRestoresTheFile) {
  test::TempFolder dir;
  const std::string file = (test::fs::weakly_canonical(dir.path()) / "Client.mdb").string();
  const auto sound = SampleDatabase();
  const auto damaged = Applied(sound, RowCount(sound, kRooms - 1));
  test::WriteFile(file, damaged);
  sys::Env& env = *sys::Env::System();
  RecordRepair(env, {RowCount(damaged, kRooms)}, ProblemsOf(env, file), {}, file);

  const auto info = test::Run({TARVEX_JET_TOOL, "info", file});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("undo: possible, restores the file as it was before the repair of 20"), std::string::npos)
      << info.out;
  const auto undo = test::Run({TARVEX_JET_TOOL, "undo", file});
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_EQ(undo.out.rfind("restored the file as it was before the repair of 20", 0), 0u) << undo.out;
  EXPECT_EQ(test::ReadFile(file), damaged);
  EXPECT_FALSE(test::fs::exists(file + "-undo"));
  const auto again = test::Run({TARVEX_JET_TOOL, "info", file});
  EXPECT_NE(again.out.find("undo: not possible: nothing to undo\n"), std::string::npos) << again.out;
}

}  // namespace
}  // namespace jet
