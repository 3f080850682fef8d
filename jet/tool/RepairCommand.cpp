// tarvex-jet repair FILE [--dry-run] [--give-up-clear-undo]: put right what
// the rows of a damaged database determine, or change nothing and say why.
// Exit codes as the check's (tool/RepairAnswer.h).

#include <iostream>
#include <ostream>
#include <span>
#include <string>

#include "Commands.h"
#include "ProgressLine.h"
#include "jet/Error.h"
#include "jet/Repair.h"
#include "tool/RepairAnswer.h"

namespace jet::tool {

namespace {

using sys::Text;
using sys::Tr;

struct RepairArguments {
  std::string file;
  RepairOptions options;
};

// Accepts the two flags in any position and exactly one file. A second file, any other argument
// starting with '-', or no file at all throws UsageError. A lone "-" counts as a file name.
RepairArguments Parse(std::span<const std::string> args) {
  RepairArguments parsed;
  bool have_file = false;
  for (const std::string& arg : args) {
    if (arg == "--dry-run") {
      parsed.options.dry_run = true;
    } else if (arg == "--give-up-clear-undo") {
      parsed.options.give_up_clear_undo = true;
    } else if ((arg.size() > 1 && arg[0] == '-') || have_file) {
      throw UsageError();
    } else {
      parsed.file = arg;
      have_file = true;
    }
  }
  if (!have_file) throw UsageError();
  return parsed;
}

// A total of zero means the count is not known yet, so only "..." is shown.
Text Counted(const RepairProgress& p) {
  return p.total > 0 ? Tr("%1 of %2", p.done, p.total) : Text::Verbatim("...");
}

// The final check is handled after the switch, so an unexpected stage also reads as checking the
// repaired file.
Text Stage(const RepairProgress& p) {
  switch (p.stage) {
    case RepairProgress::Stage::kCheck:
      return Tr("checking the file: %1", Counted(p));
    case RepairProgress::Stage::kRebuild:
      return Tr("rebuilding index %1 of table %2: %3", p.index, p.table, Counted(p));
    case RepairProgress::Stage::kFinalCheck:
      break;
  }
  return Tr("checking the repaired file: %1", Counted(p));
}

}  // namespace

// Usage errors and engine errors both exit with kRepairCannotWork (2); otherwise the exit code
// comes from AnswerRepair.
int Repair(std::span<const std::string> args, std::ostream& out) {
  const sys::Language language = sys::UserLanguage();
  RepairArguments parsed;
  try {
    parsed = Parse(args);
  } catch (const UsageError&) {
    PrintCommandUsage("repair");
    return kRepairCannotWork;
  }
  RepairResult result;
  {
    // The enclosing block ends the progress line, whose destructor clears it, before the answer is
    // written to `out`.
    ProgressLine progress(language);
    // The callback captures `progress` by reference, so it is valid only while RepairDatabase runs
    // inside this block.
    parsed.options.progress = [&](const RepairProgress& p) {
      // Due is checked first, so the stage text is worded only when it will actually show.
      if (progress.Due()) progress.Show(Stage(p));
    };
    try {
      result = RepairDatabase(parsed.file, parsed.options);
    } catch (const Error& e) {
      // Clears the progress line so the error message does not print on top of it.
      progress.Clear();
      std::cerr << "tarvex-jet: " << sys::ForCommandLine(e, language) << "\n";
      // For this error, the message also gives the full command that overrides it, with the file
      // name quoted.
      if (e.code() == ErrorCode::kClearUndoable) {
        std::cerr << Tr("to repair all the same, giving up the undo of that clear: tarvex-jet repair \"%1\" "
                        "--give-up-clear-undo",
                        parsed.file)
                         .In(language)
                  << "\n";
      }
      return kRepairCannotWork;
    }
  }
  const RepairAnswer answer = AnswerRepair(result, parsed.file);
  for (const Text& line : answer.lines) out << line.In(language) << "\n";
  out.flush();
  return answer.exit_code;
}

}  // namespace jet::tool
