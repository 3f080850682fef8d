// Damage as a power cut leaves it: rows deleted, added and changed in place
// as Jet does it, cut at every step under every crash model. The check must
// find in each image only what such a cut can leave, and the repair must
// make each image sound keeping every live row, or refuse and leave it as it
// was.

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "DamagedDatabase.h"
#include "DataPage.h"
#include "PowerCut.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "jet/Repair.h"
#include "system/Env.h"

namespace jet {
namespace {

constexpr char kPath[] = "Client.mdb";

// What a cut of these changes may leave: counts in the definition, and index
// pages at odds with the rows or, torn, with themselves. A data page's write
// changes a slot and a few bytes of its row, so even torn it reads; and
// nothing touches the file's size, header, catalog, maps or long values.
// Everything here is what the repair puts right.
constexpr std::array kCutKinds = {ProblemKind::kRowCount, ProblemKind::kAutoNumber, ProblemKind::kIndexRows,
                                  ProblemKind::kIndexOrder, ProblemKind::kIndexTree};
// Repaired copies also read by mdb-export: one in this many.
constexpr std::size_t kExportEvery = 8;

bool OnlyCutKinds(const CheckReport& report) {
  std::uint64_t of_cut_kinds = 0;
  for (const ProblemKind kind : kCutKinds) of_cut_kinds += report.count(kind);
  return of_cut_kinds == report.total();
}

// Access-made: indexes over a number and texts in pages of Jet's own layout.
const test::TestDatabase kAccessCompIndexV2000{"compIndexTestV2000", "compIndexTestV2000.mdb", "Table1", 512, true};

struct Case {
  const test::TestDatabase* db;
  test::RowChanges changes;
  bool autonumber = true;  // the table has one, so inserts raise it
};

test::RowChanges Changes(int each, std::string table = "T_Room", std::string column = "LockNo") {
  test::RowChanges changes;
  changes.table = std::move(table);
  changes.update_column = std::move(column);
  changes.deletes = changes.inserts = changes.updates = each;
  return changes;
}

// Named by label for the test's name; each runs on its own, in parallel.
std::vector<Case> Cases() {
  return {
      {&test::kWriterClient, Changes(3)},
      // Trees of several levels.
      {&test::kWriterHotel, Changes(2)},
      {&kAccessCompIndexV2000, Changes(3, "Table1", "CD_AGENTE"), false},
  };
}

class PowerCut : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (const std::string why = test::Unavailable(*GetParam().db); !why.empty()) GTEST_SKIP() << why;
  }
};

std::string Describe(const CheckReport& report) {
  std::string text;
  for (const Problem& p : report.shown()) text += "  [" + p.table + "] " + p.what.English() + "\n";
  return text;
}

CheckResult Check(const std::vector<std::uint8_t>& image) {
  sys::MemEnv env;
  env.Put(kPath, image);
  return CheckDatabase(kPath, {}, &env);
}

// The table's live rows by their pointers, as our reader finds them.
std::map<std::uint32_t, std::vector<std::uint8_t>> LiveRows(const std::vector<std::uint8_t>& image,
                                                            const std::string& table) {
  test::DamagedDatabase db(image);
  const TableDef def = db.Table(table);
  std::map<std::uint32_t, std::vector<std::uint8_t>> rows;
  ForEachDataPage(db.pager(), def, [&](const Page& page, const DataPage& data) {
    for (std::uint32_t r = 0; r < data.row_count(); ++r) {
      const RowSlot slot = data.Slot(r);
      if (slot.deleted()) continue;
      rows[page.number() << 8 | r].assign(page.bytes().begin() + static_cast<std::ptrdiff_t>(slot.start), page.bytes().begin() + static_cast<std::ptrdiff_t>(slot.end));
    }
  });
  return rows;
}

TEST_P(PowerCut, TheFinishedChangesLeaveASoundFile) {
  const Case& c = GetParam();
  const auto original = test::ReadDatabase(*c.db);
  sys::MemEnv env;
  env.Put(kPath, original);
  const test::ChangesMade made = test::ChangeRowsInPlace(env, kPath, c.changes);
  EXPECT_EQ(made.deleted, c.changes.deletes);
  EXPECT_EQ(made.inserted, c.changes.inserts);
  EXPECT_EQ(made.updated, c.changes.updates);
  const CheckResult result = CheckDatabase(kPath, {}, &env);
  EXPECT_TRUE(result.report.ok()) << Describe(result.report);
  EXPECT_EQ(result.summary.live_rows, Check(original).summary.live_rows - made.deleted + made.inserted);
}

TEST_P(PowerCut, EveryCutLeavesOnlyWhatACutCanLeave) {
  const Case& c = GetParam();
  const auto images = test::PowerCutCopies(test::ReadDatabase(*c.db), c.changes);
  std::array<std::size_t, kProblemKinds> images_with{};
  std::size_t damaged = 0;
  for (const auto& image : images) {
    const CheckResult result = Check(image);
    if (result.report.ok()) continue;
    ++damaged;
    for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
      if (result.report.count(static_cast<ProblemKind>(kind)) != 0) ++images_with[kind];
    }
    EXPECT_TRUE(OnlyCutKinds(result.report)) << "a cut left more:\n" << Describe(result.report);
    for (const Problem& p : result.report.shown()) EXPECT_EQ(p.table, c.changes.table) << p.what.English();
  }
  // Cuts between a change's pages must show: otherwise the writer wrote
  // nothing apart, and every image here would be sound.
  EXPECT_GT(images_with[static_cast<std::size_t>(ProblemKind::kIndexRows)], 0u);
  EXPECT_GT(images_with[static_cast<std::size_t>(ProblemKind::kRowCount)], 0u);
  EXPECT_EQ(images_with[static_cast<std::size_t>(ProblemKind::kAutoNumber)] > 0, c.autonumber);
  std::cout << c.db->file << ": " << images.size() << " distinct images, " << damaged << " damaged;";
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
    if (images_with[kind] == 0) continue;
    std::cout << " " << KindName(static_cast<ProblemKind>(kind)).English() << " " << images_with[kind];
  }
  std::cout << "\n";
}

// Every cut leaves only what the repair puts right, so each damaged copy
// must be repaired, to a file the check finds sound with the same live rows
// byte for byte, and undone to the damaged bytes again; a dry run first must
// foretell it and write nothing. Should the repair refuse one, the file must
// be as it was, and the test names why. Needs the repair itself: its stub
// refuses everything.
TEST_P(PowerCut, EachCutIsRepairedKeepingEveryRowOrRefusedUnchanged) {
  const bool mdbtools = test::HaveMdbTools();
  const Case& c = GetParam();
  std::size_t repaired = 0;
  for (const auto& image : test::PowerCutCopies(test::ReadDatabase(*c.db), c.changes)) {
    const CheckResult before = Check(image);
    sys::MemEnv env;
    env.Put(kPath, image);
    RepairOptions dry;
    dry.dry_run = true;
    const RepairResult planned = RepairDatabase(kPath, dry, &env);
    EXPECT_EQ(env.Get(kPath), image) << "a dry run wrote";
    const RepairResult result = RepairDatabase(kPath, {}, &env);
    const auto after = env.Get(kPath);
    switch (result.outcome) {
      case RepairResult::Outcome::kSound:
        EXPECT_TRUE(before.report.ok()) << Describe(before.report);
        EXPECT_EQ(planned.outcome, RepairResult::Outcome::kSound);
        EXPECT_EQ(after, image);
        break;
      case RepairResult::Outcome::kRefused: {
        EXPECT_EQ(after, image) << "refused, but the file changed";
        std::string why;
        for (const RepairRefusal& r : result.refusals) {
          why += "  " + r.problem.what.English() + ": " + r.why.English() + "\n";
        }
        if (result.would_remain) why += "  would remain:\n" + Describe(*result.would_remain);
        EXPECT_FALSE(why.empty()) << "refused without a reason";
        ADD_FAILURE() << "refused what a power cut leaves:\n" << why;
        break;
      }
      case RepairResult::Outcome::kRepaired: {
        EXPECT_FALSE(before.report.ok());
        EXPECT_EQ(planned.outcome, RepairResult::Outcome::kWouldRepair);
        const CheckResult now = CheckDatabase(kPath, {}, &env);
        EXPECT_TRUE(now.report.ok()) << Describe(now.report);
        EXPECT_EQ(LiveRows(after, c.changes.table), LiveRows(image, c.changes.table)) << "rows changed";
        if (mdbtools && repaired % kExportEvery == 0) {
          test::TempFolder dir;
          test::WriteFile(dir.path() / "before.mdb", image);
          test::WriteFile(dir.path() / "after.mdb", after);
          EXPECT_EQ(test::MdbExport(dir.path() / "after.mdb", c.changes.table),
                    test::MdbExport(dir.path() / "before.mdb", c.changes.table));
        }
        // Its record puts the damaged bytes back.
        Database::Open(kPath, &env)->UndoLastClear();
        EXPECT_EQ(env.Get(kPath), image) << "the undo did not put back the file as it was";
        ++repaired;
        break;
      }
      case RepairResult::Outcome::kWouldRepair:
        ADD_FAILURE() << "a dry run's answer to a repair";
        break;
    }
    if (testing::Test::HasFailure()) {
      std::cerr << "the image's problems before:\n" << Describe(before.report);
      return;
    }
  }
  std::cout << c.db->file << ": " << repaired << " repaired\n";
}

INSTANTIATE_TEST_SUITE_P(Databases, PowerCut, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& param) { return test::Label(*param.param.db); });

}  // namespace
}  // namespace jet
