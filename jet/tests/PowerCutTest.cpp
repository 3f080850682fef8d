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
#include "jet/Repair.h"
#include "system/Env.h"

namespace jet {
namespace {

constexpr char kPath[] = "Client.mdb";

// What a cut of these changes may leave: counts in the definition, index
// pages at odds with the rows or with each other, and, where a torn write
// kept the row offset table but not the row, a data page or row that does
// not read. Never the file, header, catalog, definitions, maps or long values.
constexpr std::array kCutKinds = {ProblemKind::kRowCount,  ProblemKind::kAutoNumber, ProblemKind::kIndexRows,
                                  ProblemKind::kIndexOrder, ProblemKind::kIndexTree,  ProblemKind::kDataPage,
                                  ProblemKind::kRow};

struct Case {
  const test::TestDatabase& db;
  test::RowChanges changes;
};

test::RowChanges Changes(int each) {
  test::RowChanges changes;
  changes.deletes = changes.inserts = changes.updates = each;
  return changes;
}

std::vector<Case> Cases() {
  return {
      {test::kWriterClient, Changes(3)},
      // Trees of several levels.
      {test::kWriterHotel, Changes(2)},
  };
}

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
      rows[page.number() << 8 | r].assign(page.bytes().begin() + slot.start, page.bytes().begin() + slot.end);
    }
  });
  return rows;
}

TEST(PowerCut, TheFinishedChangesLeaveASoundFile) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.db.file);
    const auto original = test::ReadDatabase(c.db);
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
}

TEST(PowerCut, EveryCutLeavesOnlyWhatACutCanLeave) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.db.file);
    const auto images = test::PowerCutCopies(test::ReadDatabase(c.db), c.changes);
    std::array<std::size_t, kProblemKinds> images_with{};
    std::size_t damaged = 0;
    for (const auto& image : images) {
      const CheckResult result = Check(image);
      if (result.report.ok()) continue;
      ++damaged;
      for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
        if (result.report.count(static_cast<ProblemKind>(kind)) == 0) continue;
        ++images_with[kind];
        EXPECT_NE(std::find(kCutKinds.begin(), kCutKinds.end(), static_cast<ProblemKind>(kind)), kCutKinds.end())
            << "a cut left " << KindName(static_cast<ProblemKind>(kind)).English() << ":\n"
            << Describe(result.report);
      }
      for (const Problem& p : result.report.shown()) EXPECT_EQ(p.table, c.changes.table) << p.what.English();
    }
    // Cuts between a change's pages must show: otherwise the writer wrote
    // nothing apart, and every image here would be sound.
    EXPECT_GT(images_with[static_cast<std::size_t>(ProblemKind::kIndexRows)], 0u);
    EXPECT_GT(images_with[static_cast<std::size_t>(ProblemKind::kRowCount)], 0u);
    EXPECT_GT(images_with[static_cast<std::size_t>(ProblemKind::kAutoNumber)], 0u);
    std::cout << c.db.file << ": " << images.size() << " distinct images, " << damaged << " damaged;";
    for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
      if (images_with[kind] == 0) continue;
      std::cout << " " << KindName(static_cast<ProblemKind>(kind)).English() << " " << images_with[kind];
    }
    std::cout << "\n";
  }
}

// Needs the repair itself; its stub refuses everything.
TEST(PowerCut, DISABLED_EachCutIsRepairedKeepingEveryRowOrRefusedUnchanged) {
  const bool mdbtools = test::HaveMdbTools();
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.db.file);
    std::size_t repaired = 0;
    std::size_t refused = 0;
    for (const auto& image : test::PowerCutCopies(test::ReadDatabase(c.db), c.changes)) {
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
          EXPECT_EQ(after, image);
          break;
        case RepairResult::Outcome::kRefused:
          ++refused;
          EXPECT_EQ(after, image) << "refused, but the file changed";
          EXPECT_TRUE(!result.refusals.empty() || result.would_remain) << Describe(before.report);
          EXPECT_NE(planned.outcome, RepairResult::Outcome::kWouldRepair) << "the dry run promised a repair";
          break;
        case RepairResult::Outcome::kRepaired: {
          ++repaired;
          EXPECT_FALSE(before.report.ok());
          const CheckResult now = CheckDatabase(kPath, {}, &env);
          EXPECT_TRUE(now.report.ok()) << Describe(now.report);
          EXPECT_EQ(LiveRows(after, c.changes.table), LiveRows(image, c.changes.table)) << "rows changed";
          if (mdbtools) {
            test::TempFolder dir;
            test::WriteFile(dir.path() / "before.mdb", image);
            test::WriteFile(dir.path() / "after.mdb", after);
            EXPECT_EQ(test::MdbExport(dir.path() / "after.mdb", c.changes.table),
                      test::MdbExport(dir.path() / "before.mdb", c.changes.table));
          }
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
    // Most cuts leave only what the rows determine.
    EXPECT_GT(repaired, refused);
    std::cout << c.db.file << ": " << repaired << " repaired, " << refused << " refused\n";
  }
}

}  // namespace
}  // namespace jet
