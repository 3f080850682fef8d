// tarvex-jet check FILE [TABLE...] [--quiet]: whether the database is sound.
// Exit 0 and "ok" when nothing is wrong, 1 with the problems and a summary,
// 2 when it cannot check at all (a wrong command line too), as cmp and diff
// answer.

#include <array>
#include <iostream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "Commands.h"
#include "ProgressLine.h"
#include "jet/Check.h"
#include "jet/Error.h"
#include "tool/Findings.h"

namespace jet::tool {

namespace {

using sys::Text;
using sys::Tr;
using sys::TrN;

constexpr int kSound = 0;
constexpr int kProblems = 1;
constexpr int kCannotCheck = 2;

struct CheckArguments {
  std::string file;
  CheckOptions options;
  bool quiet = false;
};

// The first argument not starting with '-' is the file and every later one a table to check. A
// lone "-" counts as a name, and any other dash argument but --quiet is a usage error. For
// example, "x.mdb T_Room --quiet T_Guest" gives file x.mdb, tables T_Room and T_Guest, quiet on.
CheckArguments Parse(std::span<const std::string> args) {
  CheckArguments parsed;
  bool have_file = false;
  for (const std::string& arg : args) {
    if (arg == "--quiet") {
      parsed.quiet = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError();
    } else if (!have_file) {
      parsed.file = arg;
      have_file = true;
    } else {
      parsed.options.tables.push_back(arg);
    }
  }
  // With no file, including no arguments at all, the command line is wrong.
  if (!have_file) throw UsageError();
  return parsed;
}

// The answer: "ok", or how many problems of which kinds, and of what.
std::vector<Text> Summary(const CheckResult& result) {
  const CheckReport& report = result.report;
  const CheckSummary& summary = result.summary;
  // A sound report gives the single line "ok". Otherwise there is one line for each kind with any
  // problems, in the order of ProblemKind, then a line with the total and what was covered.
  if (report.ok()) return {Text::Verbatim("ok")};
  std::vector<Text> lines;
  for (std::size_t k = 0; k < kProblemKinds; ++k) {
    const auto kind = static_cast<ProblemKind>(k);
    if (report.count(kind) > 0) lines.push_back(Tr("problems with %1: %2", KindName(kind), report.count(kind)));
  }
  lines.push_back(Tr("problems found: %1 (checked %2 with %3, %4)", report.total(),
                     TrN("%1 table", "%1 tables", summary.tables_checked, summary.tables_checked),
                     TrN("%1 row", "%1 rows", summary.live_rows, summary.live_rows),
                     TrN("%1 page", "%1 pages", summary.page_count, summary.page_count)));
  return lines;
}

}  // namespace

int Check(std::span<const std::string> args, std::ostream& out) {
  const sys::Language language = sys::UserLanguage();
  CheckArguments parsed;
  try {
    parsed = Parse(args);
  } catch (const UsageError&) {
    // Exit 2, as for anything else that keeps it from checking.
    PrintCommandUsage("check");
    return kCannotCheck;
  }
  // Each line of the answer goes to out in the user's language, ended by a bare "\n".
  auto line = [&](const Text& text) { out << text.In(language) << "\n"; };
  CheckResult result;
  {
    // The progress line lives only inside this block, so it is gone before any caveat, finding or
    // summary is written to out.
    ProgressLine progress(language);
    CheckOptions options = parsed.options;
    options.progress = [&](const CheckProgress& p) {
      // Calls that are not yet due show nothing, so a check over many pages does not redraw the
      // line on every callback.
      if (!progress.Due()) return;
      progress.Show(Tr("checking: %1, %2",
                       TrN("%1 of %2 table", "%1 of %2 tables", p.tables_total, p.tables_done, p.tables_total),
                       TrN("%1 of %2 page", "%1 of %2 pages", p.pages_total, p.pages_done, p.pages_total)));
    };
    try {
      result = CheckDatabase(parsed.file, options);
    } catch (const Error& e) {
      progress.Clear();
      std::cerr << "tarvex-jet: " << sys::ForCommandLine(e, language) << "\n";
      return kCannotCheck;
    }
  }
  for (const Text& caveat : Caveats(result.summary)) line(caveat);
  const CheckReport& report = result.report;
  if (!parsed.quiet) {
    // Counts the printed problems of each kind, so that the rest of report.count can be told as a
    // remainder. For example, 250 of a kind counted with 100 shown adds "... and 150 more of the
    // kind ...".
    std::array<std::uint64_t, kProblemKinds> shown{};
    for (const Problem& p : report.shown()) {
      line(Where(p));
      ++shown[static_cast<std::size_t>(p.kind)];
    }
    for (std::size_t k = 0; k < kProblemKinds; ++k) {
      const auto kind = static_cast<ProblemKind>(k);
      if (report.count(kind) > shown[k]) {
        line(Tr("... and %1 more of the kind \"%2\"", report.count(kind) - shown[k], KindName(kind)));
      }
    }
  }
  // The summary is written even with --quiet; only the findings, remainders and notes are left
  // out.
  for (const Text& summary : Summary(result)) line(summary);
  if (!parsed.quiet) {
    for (const Text& note : Notes(result)) line(note);
  }
  out.flush();
  // Caveats and notes do not change the exit code; only problems in the report make it 1.
  return report.ok() ? kSound : kProblems;
}

}  // namespace jet::tool
