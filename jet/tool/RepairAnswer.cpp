/*
 * Turns a RepairResult into the lines that tarvex-jet repair prints and the exit code it returns.
 * AnswerRepair chooses one builder by the result's outcome. Each builder begins with the Caveats
 * of the check made before the repair and reuses Where and Notes from Findings. Sound and Repaired
 * keep exit code 0, while WouldRepair and Refused set 1. Only Refused explains what stays wrong,
 * through AddRefusals and AddRemains.
 */
#include "tool/RepairAnswer.h"

#include <cstdint>
#include <utility>

#include "tool/Findings.h"

namespace jet::tool {
namespace {

using sys::Text;
using sys::Tr;
using sys::TrN;

// The file as a command to type names it: in quotes, for a folder with a
// space ("D:\门锁 系统\Client.mdb").
std::string Quoted(const std::string& file) { return "\"" + file + "\""; }

// Works like Where but has no page: an action names a table, or the file when the table name is
// empty.
Text Subject(const RepairAction& action) {
  return action.table.empty() ? Tr("the file: %1", action.what) : Tr("table %1: %2", action.table, action.what);
}

// Moves each line of `more` onto the end of `lines` in the same order.
void Append(std::vector<Text>& lines, std::vector<Text> more) {
  for (Text& line : more) lines.push_back(std::move(line));
}

// What the repair does not put right: each refusal with its reason, or,
// should the engine name none, the problems the check found.
void AddRefusals(std::vector<Text>& lines, const RepairResult& result) {
  // Refusals named by the engine come first. refused_total can exceed the number listed, and the
  // rest are given as a count: with 5 refused and 3 named, it adds "... and 2 more".
  if (!result.refusals.empty()) {
    for (const RepairRefusal& r : result.refusals) {
      lines.push_back(Tr("cannot repair: %1 (why: %2)", Where(r.problem), r.why));
    }
    const std::uint64_t named = result.refusals.size();
    if (result.refused_total > named) {
      const std::uint64_t more = result.refused_total - named;
      lines.push_back(TrN("... and %1 more problem it cannot repair", "... and %1 more problems it cannot repair",
                          more, more));
    }
    return;
  }
  // A repair that was tried and taken back is explained by AddRemains instead, so the check's
  // problems are not listed a second time.
  if (result.would_remain) return;
  const CheckReport& report = result.before.report;
  // When there are no named refusals, each problem the check showed is given as one it cannot
  // repair. The remainder up to total() is given as a count.
  for (const Problem& p : report.shown()) lines.push_back(Tr("cannot repair: %1", Where(p)));
  const std::uint64_t shown = report.shown().size();
  if (report.total() > shown) {
    lines.push_back(TrN("... and %1 more problem it cannot repair", "... and %1 more problems it cannot repair",
                        report.total() - shown, report.total() - shown));
  }
}

// A repair tried and taken back: what the file would still have had.
void AddRemains(std::vector<Text>& lines, const CheckReport& remains) {
  lines.push_back(Tr("the repair was taken back: the repaired file would not have been sound"));
  // Lists the problems the check of the repaired file found, with a count for any that were not
  // shown.
  for (const Problem& p : remains.shown()) lines.push_back(Tr("would have remained: %1", Where(p)));
  const std::uint64_t shown = remains.shown().size();
  if (remains.total() > shown) {
    lines.push_back(TrN("... and %1 more problem would have remained", "... and %1 more problems would have remained",
                        remains.total() - shown, remains.total() - shown));
  }
}

// A sound file gives only the caveats, the ok line and the check's notes, with exit code 0.
RepairAnswer Sound(const RepairResult& result) {
  RepairAnswer answer;
  answer.lines = Caveats(result.before.summary);
  answer.lines.push_back(Tr("ok, nothing to repair"));
  Append(answer.lines, Notes(result.before));
  return answer;
}

RepairAnswer Repaired(const RepairResult& result, const std::string& file) {
  RepairAnswer answer;
  answer.lines = Caveats(result.before.summary);
  for (const RepairAction& action : result.actions) answer.lines.push_back(Tr("done: %1", Subject(action)));
  // The count comes from the check made before the repair, since the repaired file is reported
  // sound.
  const std::uint64_t problems = result.before.report.total();
  answer.lines.push_back(TrN("put right %1 problem; the check finds the file sound now",
                             "put right %1 problems; the check finds the file sound now", problems, problems));
  // When clear_undoable is set, this line says that the clear's undo was lost because the repair's
  // record replaced it.
  if (result.clear_undoable) {
    answer.lines.push_back(
        Tr("the last clear can no longer be undone: the repair's record took the place of its record"));
  }
  // The undo hint is given only when the repair left a record; the file name is quoted as it was
  // typed.
  if (!result.record.empty()) {
    answer.lines.push_back(Tr("what the repair replaced is kept in %1", result.record));
    answer.lines.push_back(Tr("to put the file back as it was before the repair: tarvex-jet undo %1", Quoted(file)));
  }
  return answer;
}

RepairAnswer WouldRepair(const RepairResult& result, const std::string& file) {
  RepairAnswer answer;
  answer.exit_code = kRepairRefused;  // the damage remains until the repair
  answer.lines = Caveats(result.before.summary);
  for (const RepairAction& action : result.actions) answer.lines.push_back(Tr("would repair: %1", Subject(action)));
  const std::uint64_t problems = result.before.report.total();
  answer.lines.push_back(TrN("%1 problem can be put right; nothing was written (a dry run)",
                             "%1 problems can be put right; nothing was written (a dry run)", problems, problems));
  answer.lines.push_back(Tr("to repair it, keep a copy of the file first, then: tarvex-jet repair %1", Quoted(file)));
  // Warns that the real repair will be refused unless --give-up-clear-undo is given.
  if (result.clear_undoable) {
    answer.lines.push_back(Tr("the last clear can still be undone; a repair takes the place of its record, so it "
                              "is refused unless you give that undo up with --give-up-clear-undo"));
  }
  return answer;
}

RepairAnswer Refused(const RepairResult& result) {
  RepairAnswer answer;
  answer.exit_code = kRepairRefused;
  answer.lines = Caveats(result.before.summary);
  AddRefusals(answer.lines, result);
  // would_remain holds the check of the repaired file, and it is present only when the repair was
  // taken back.
  if (result.would_remain) AddRemains(answer.lines, *result.would_remain);
  // These actions were possible, but because the whole repair was refused they were left undone.
  for (const RepairAction& action : result.actions) {
    answer.lines.push_back(Tr("could be repaired, but was left as it is: %1", Subject(action)));
  }
  answer.lines.push_back(Tr("nothing was changed"));
  answer.lines.push_back(Tr("Keep a copy of the file as it is. Access's \"Compact and Repair\", run on another copy, "
                            "may put right what this repair cannot; otherwise contact support."));
  return answer;
}

}  // namespace

RepairAnswer AnswerRepair(const RepairResult& result, const std::string& file) {
  // Only kRefused breaks out of the switch. It, and any value outside the enumerators, ends in
  // Refused with exit code 1.
  switch (result.outcome) {
    case RepairResult::Outcome::kSound:
      return Sound(result);
    case RepairResult::Outcome::kRepaired:
      return Repaired(result, file);
    case RepairResult::Outcome::kWouldRepair:
      return WouldRepair(result, file);
    case RepairResult::Outcome::kRefused:
      break;
  }
  return Refused(result);
}

}  // namespace jet::tool
