/*
 * Implements the checks every damage table shares. ExpectRepair writes the damaged bytes into a
 * fresh folder and runs a dry run, which must leave the file and its surroundings untouched. It
 * then runs the real repair and checks that both agree with the verdict and with each other. A
 * repair must leave a file the check calls sound, whose rows mdbtools and mdb-reader read as
 * before, and whose undo restores the damaged bytes. The Lines and Actions helpers turn results
 * into English text for failure messages.
 */
#include "RepairExpectations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FileBytes.h"
#include "TempFolder.h"
#include "TestSupport.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "jet/FileNames.h"
#include "jet/Repair.h"

namespace jet::test {

namespace {

using tarvex::test::ReadFile;
using tarvex::test::TempFolder;
using tarvex::test::WriteFile;

// Every user table's rows as mdb-export gives them: it reads the data pages
// alone, which a repair never writes, so a damaged file's rows read the same.
std::map<std::string, std::string> Exported(const std::string& path) {
  std::map<std::string, std::string> rows;
  // With mdbtools absent both exports are empty maps, so the before-and-after comparison passes
  // and the mdb-reader check is skipped.
  if (!HaveMdbTools()) return rows;
  for (const std::string& table : MdbTables(path)) rows[table] = MdbExport(path, table);
  return rows;
}

// The rows of one table in mdb-reader-dump's JSON: the arrays inside "rows".
std::size_t JsonRows(const std::string& json) {
  std::size_t at = json.find("\"rows\":[");
  if (at == std::string::npos) return 0;
  // The 8 skips past `"rows":[`, so depth 0 means directly inside the rows array.
  at += 8;
  std::size_t rows = 0;
  int depth = 0;
  bool in_string = false;
  for (; at < json.size(); ++at) {
    const char c = json[at];
    if (in_string) {
      // Skipping the escaped character keeps a `\"` inside a value from ending the string.
      if (c == '\\') ++at;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[') {
      // Only arrays opened at depth 1 are rows: `"rows":[[1,"]"],[2,[3]]]` counts 2, since the
      // bracket in the string and the nested [3] are ignored.
      if (++depth == 1) ++rows;
    } else if (c == ']') {
      // The bracket closing the rows array itself is met at depth 0 and ends the scan.
      if (depth-- == 0) break;
    }
  }
  return rows;
}

// mdb-reader reads each table of the repaired file whole: as many rows as
// its definition counts, which the repair made the live rows.
void ExpectMdbReaderAgrees(const std::string& path, const std::map<std::string, std::string>& exported) {
  if (!HaveMdbReader() || exported.empty()) return;
  const auto tables = MdbReaderTables(path);
  for (const auto& entry : exported) {
    const auto found = tables.find(entry.first);
    ASSERT_NE(found, tables.end()) << "mdb-reader did not read " << entry.first;
    const std::string& json = found->second;
    // The trailing comma keeps a count of 48 from matching a stored "rowCount":480.
    const std::string count = "\"rowCount\":" + std::to_string(JsonRows(json)) + ",";
    EXPECT_NE(json.find(count), std::string::npos) << entry.first << " (" << JsonRows(json) << " rows): " << json.substr(0, 200);
  }
}

void ExpectNothingBeside(const std::string& path) {
  EXPECT_FALSE(std::filesystem::exists(JournalPath(path)));
  // This checks both the journal and the clear's record.
  EXPECT_FALSE(std::filesystem::exists(ClearRecordPath(path)));
}

}  // namespace

std::string Lines(const CheckReport& report) {
  std::string text;
  for (const Problem& p : report.shown()) text += "  [" + p.table + "] " + p.what.English() + "\n";
  return text;
}

std::string Lines(const RepairResult& result) {
  std::string text = Lines(result.before.report);
  for (const RepairAction& a : result.actions) text += "  did [" + a.table + "] " + a.what.English() + "\n";
  for (const RepairRefusal& r : result.refusals) {
    text += "  refused [" + r.problem.table + "] " + r.problem.what.English() + ": " + r.why.English() + "\n";
  }
  if (result.would_remain) text += "  would remain:\n" + Lines(*result.would_remain);
  return text;
}

std::vector<std::string> Actions(const RepairResult& result) {
  std::vector<std::string> actions;
  for (const RepairAction& a : result.actions) actions.push_back(a.table + ": " + a.what.English());
  return actions;
}

void ExpectRepair(const std::vector<std::uint8_t>& damaged, RepairVerdict verdict, bool readers) {
  TempFolder dir;
  const std::string path = dir.File("Client.mdb");
  WriteFile(path, damaged);
  // A damaged file is read by mdb-export only where the repair will write:
  // elsewhere its rows may be what a reader cannot get through.
  const auto before = readers && verdict == RepairVerdict::kRepaired ? Exported(path)
                                                                       : std::map<std::string, std::string>{};

  RepairOptions dry_run;
  dry_run.dry_run = true;
  const RepairResult dry = RepairDatabase(path, dry_run);
  // A dry run must leave every byte as it was.
  EXPECT_EQ(ReadFile(path), damaged) << "the dry run wrote";
  ExpectNothingBeside(path);

  const RepairResult repair = RepairDatabase(path);
  if (verdict == RepairVerdict::kRefused) {
    EXPECT_EQ(dry.outcome, RepairResult::Outcome::kRefused) << Lines(dry);
    EXPECT_EQ(repair.outcome, RepairResult::Outcome::kRefused) << Lines(repair);
    // A refusal must name at least one reason, and the bytes must stay as they were.
    EXPECT_FALSE(repair.refusals.empty()) << Lines(repair);
    EXPECT_EQ(ReadFile(path), damaged) << "a refused repair changed the file";
    ExpectNothingBeside(path);
    return;
  }
  EXPECT_EQ(dry.outcome, RepairResult::Outcome::kWouldRepair) << Lines(dry);
  ASSERT_EQ(repair.outcome, RepairResult::Outcome::kRepaired) << Lines(repair);
  // Each promise of the dry run must match what the real repair did, word for word and in the same
  // order.
  EXPECT_EQ(Actions(dry), Actions(repair)) << "the dry run promised otherwise";
  const CheckResult after = CheckDatabase(path);
  EXPECT_TRUE(after.report.ok()) << Lines(after.report);
  // The record is not checked here: it must stay so the undo below can use it.
  EXPECT_FALSE(std::filesystem::exists(JournalPath(path)));
  if (readers) {
    const auto exported = Exported(path);
    EXPECT_EQ(exported, before);
    ExpectMdbReaderAgrees(path, exported);
  }

  // Undo must give back the damaged bytes and then remove everything beside the file.
  Database::Open(path)->UndoLastClear();
  EXPECT_EQ(ReadFile(path), damaged) << "the undo did not give the damaged file back";
  ExpectNothingBeside(path);
}

}  // namespace jet::test
