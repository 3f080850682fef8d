// What tarvex-jet repair answers for every outcome of a repair, in both
// languages, from results made by hand (the command itself: ToolTest.cpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChineseText.h"
#include "jet/Repair.h"
#include "system/Text.h"
#include "tool/RepairAnswer.h"

namespace jet {
namespace {

using sys::Tr;
using sys::TrN;

// The path has a space and non-ASCII characters, so the test can check that the answer quotes the
// file exactly as typed in both languages.
const std::string kFile = "D:\\门锁 系统\\Client.mdb";

Problem RowCountProblem() {
  // Page 8 and the counts 481 and 480 give the expected line kRowCount; 481 selects the plural
  // form of TrN, so the line reads "481 rows". The row-count remedy makes this a problem the
  // repair can put right.
  return {"T_Room", ProblemKind::kRowCount, 8,
          Tr("its definition counts %1, but %2", TrN("%1 row", "%1 rows", 481, 481),
             TrN("%1 row is stored", "%1 rows are stored", 480, 480)),
          {Remedy::Kind::kRowCount, 0}};
}

Problem UnreadableRow(std::uint32_t row) {
  // It has an empty remedy, so this is a problem with nothing to put it right. The row number is
  // the only part that changes, which lets each call give a distinct line, as Unreadable(row)
  // spells out below.
  return {"T_Room", ProblemKind::kDataPage, 12,
          Tr("row %1 starts at byte %2, outside the page's row area (bytes %3 to %4)", row, 4104, 14, 4095), {}};
}

Problem FreeMapProblem() {
  // The empty table name stands for the whole file; the answer calls it "the file" rather than
  // "table ...".
  return {"", ProblemKind::kPageOwner, 30, Tr("used by this table, but the file's map of free pages lists it as free"),
          {Remedy::Kind::kMarkPageUsed, 0}};
}

CheckResult Found(const std::vector<Problem>& problems) {
  CheckResult found;
  for (const Problem& p : problems) found.report.Add(p);
  // Page count 40 is the total in the sound case's note "3 of 40 pages".
  found.summary.all_tables = true;
  found.summary.page_count = 40;
  return found;
}

RepairResult Result(RepairResult::Outcome outcome, CheckResult before) {
  RepairResult result;
  result.outcome = outcome;
  result.before = std::move(before);
  return result;
}

std::vector<RepairAction> TwoActions() {
  // The first action names T_Room and the second names no table, so the answer writes them as
  // "table T_Room:" and "the file:".
  return {{"T_Room", sys::Text::Verbatim("set the stored row count to 480 (it said 481)")},
          {"", sys::Text::Verbatim("mark page 30 as in use in the map of free pages")}};
}

RepairResult SoundWithNotes() {
  CheckResult before = Found({});
  // Three unused pages and a journal path each add a note line to an otherwise plain "ok, nothing
  // to repair".
  before.summary.unused_pages = 3;
  before.summary.journal = kFile + "-journal";
  return Result(RepairResult::Outcome::kSound, std::move(before));
}

RepairResult RepairedOverAClear() {
  CheckResult before = Found({RowCountProblem(), FreeMapProblem()});
  RepairResult result = Result(RepairResult::Outcome::kRepaired, std::move(before));
  result.actions = TwoActions();
  result.record = kFile + "-undo";
  // A repair made while a clear could still be undone makes the answer say the clear's undo is
  // gone, then name the record and the undo command.
  result.clear_undoable = true;
  return result;
}

RepairResult WouldRepairBesideAClear() {
  CheckResult before = Found({RowCountProblem(), FreeMapProblem()});
  // The undo record in the check's summary gives the opening note that a clear's record lies
  // beside the file. clear_undoable adds the closing line about --give-up-clear-undo.
  before.summary.undo_record = kFile + "-undo";
  RepairResult result = Result(RepairResult::Outcome::kWouldRepair, std::move(before));
  result.actions = TwoActions();
  result.clear_undoable = true;
  return result;
}

RepairResult RefusedForUnreadableRows() {
  RepairResult result =
      Result(RepairResult::Outcome::kRefused, Found({RowCountProblem(), UnreadableRow(3), UnreadableRow(4)}));
  for (std::uint32_t row : {3u, 4u}) {
    result.refusals.push_back({UnreadableRow(row), sys::Text::Verbatim("rows that cannot be read")});
  }
  // Two refusals are listed and seven are counted, so the answer shows both and adds "... and 5
  // more problems" (7 - 2).
  result.refused_total = 7;
  // Only the first action is kept, giving the line "could be repaired, but was left as it is".
  result.actions = {TwoActions()[0]};
  return result;
}

RepairResult RefusedForWhatWouldRemain() {
  RepairResult result = Result(RepairResult::Outcome::kRefused, Found({RowCountProblem()}));
  CheckReport remains;
  remains.Add(UnreadableRow(5));
  // Rows 5 to 11 make seven problems that would remain. The expected answer lists five of them
  // (rows 5 to 9) and then "... and 2 more".
  for (std::uint32_t row = 6; row < 12; ++row) remains.Add(UnreadableRow(row));
  result.would_remain = remains;
  result.actions = {TwoActions()[0]};
  return result;
}

// A refusal that names no reason: the check's problems stand in for them.
RepairResult RefusedWithoutReasons() {
  // The problems are given unreadable row first, and the expected answer keeps that order.
  return Result(RepairResult::Outcome::kRefused, Found({UnreadableRow(3), RowCountProblem()}));
}

std::string Joined(const tool::RepairAnswer& answer, sys::Language language) {
  std::string text;
  // Every line, the last included, ends in a newline, so each expected English text ends in "\n".
  for (const sys::Text& line : answer.lines) text += line.In(language) + "\n";
  return text;
}

struct AnswerCase {
  const char* label;
  RepairResult (*result)();
  int exit_code;
  // The whole answer in English, one line per answer line, compared word for word.
  std::string english;
};

// The file is quoted so the command works with the space in the path.
const std::string kUndo = "to put the file back as it was before the repair: tarvex-jet undo \"" + kFile + "\"\n";
// This closes every refused case and opens with "nothing was changed".
const std::string kAdvice =
    "nothing was changed\n"
    "Keep a copy of the file as it is. Access's \"Compact and Repair\", run on another copy, may put right what "
    "this repair cannot; otherwise contact support.\n";
const std::string kRowCount = "table T_Room, page 8: its definition counts 481 rows, but 480 rows are stored";
std::string Unreadable(int row) {
  return "table T_Room, page 12: row " + std::to_string(row) +
         " starts at byte 4104, outside the page's row area (bytes 14 to 4095)";
}

// The cases exit 0 only when the file is sound or was repaired; a dry run that would repair and
// every refusal exit 1.
const AnswerCase kAnswers[] = {
    {"sound", SoundWithNotes, 0,
     "note: the journal " + kFile + "-journal lies beside the file\n"
     "ok, nothing to repair\n"
     "note: 3 of 40 pages belong to no table: space Jet can use again\n"},
    {"repaired", RepairedOverAClear, 0,
     "done: table T_Room: set the stored row count to 480 (it said 481)\n"
     "done: the file: mark page 30 as in use in the map of free pages\n"
     "put right 2 problems; the check finds the file sound now\n"
     "the last clear can no longer be undone: the repair's record took the place of its record\n"
     "what the repair replaced is kept in " + kFile + "-undo\n" + kUndo},
    {"would repair", WouldRepairBesideAClear, 1,
     "note: the record of the last clear lies beside the file: " + kFile + "-undo\n"
     "would repair: table T_Room: set the stored row count to 480 (it said 481)\n"
     "would repair: the file: mark page 30 as in use in the map of free pages\n"
     "2 problems can be put right; nothing was written (a dry run)\n"
     "to repair it, keep a copy of the file first, then: tarvex-jet repair \"" + kFile + "\"\n"
     "the last clear can still be undone; a repair takes the place of its record, so it is refused unless you "
     "give that undo up with --give-up-clear-undo\n"},
    {"refused", RefusedForUnreadableRows, 1,
     "cannot repair: " + Unreadable(3) + " (why: rows that cannot be read)\n"
     "cannot repair: " + Unreadable(4) + " (why: rows that cannot be read)\n"
     "... and 5 more problems it cannot repair\n"
     "could be repaired, but was left as it is: table T_Room: set the stored row count to 480 (it said 481)\n" +
         kAdvice},
    {"would remain", RefusedForWhatWouldRemain, 1,
     "the repair was taken back: the repaired file would not have been sound\n"
     "would have remained: " + Unreadable(5) + "\n"
     "would have remained: " + Unreadable(6) + "\n"
     "would have remained: " + Unreadable(7) + "\n"
     "would have remained: " + Unreadable(8) + "\n"
     "would have remained: " + Unreadable(9) + "\n"
     "... and 2 more problems would have remained\n"
     "could be repaired, but was left as it is: table T_Room: set the stored row count to 480 (it said 481)\n" +
         kAdvice},
    {"refused without reasons", RefusedWithoutReasons, 1,
     "cannot repair: " + Unreadable(3) + "\ncannot repair: " + kRowCount + "\n" + kAdvice},
};

// Every outcome, word for word in English; in Chinese the same lines, each
// in Chinese, with the file named as typed and the exit code the same.
TEST(RepairAnswer, EveryOutcomeInBothLanguages) {
  for (const AnswerCase& c : kAnswers) {
    SCOPED_TRACE(c.label);
    const tool::RepairAnswer answer = tool::AnswerRepair(c.result(), kFile);
    EXPECT_EQ(answer.exit_code, c.exit_code);
    EXPECT_EQ(Joined(answer, sys::Language::kEnglish), c.english);
    for (const sys::Text& line : answer.lines) {
      const std::string chinese = line.In(sys::Language::kChinese);
      // Each line must really be in Chinese and be valid UTF-8, not an English line passed
      // through.
      EXPECT_TRUE(tarvex::test::HasChinese(chinese)) << chinese;
      EXPECT_TRUE(tarvex::test::IsUtf8(chinese)) << chinese;
    }
    const std::string english = Joined(answer, sys::Language::kEnglish);
    const std::string chinese = Joined(answer, sys::Language::kChinese);
    // The quoted file, the flag and the table name are not translated: each must appear in the
    // Chinese answer exactly when it appears in the English one.
    for (const std::string& named : {"\"" + kFile + "\"", std::string("--give-up-clear-undo"), std::string("T_Room")}) {
      EXPECT_EQ(english.find(named) != std::string::npos, chinese.find(named) != std::string::npos) << named;
    }
  }
}

}  // namespace
}  // namespace jet
