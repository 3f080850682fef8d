// tarvex-jet check FILE [TABLE...] [--quiet]: whether the database is sound.
// Exit 0 and "ok" when nothing is wrong, 1 with the problems and a summary,
// 2 when it cannot check at all (a wrong command line too), as cmp and diff
// answer.

#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "Commands.h"
#include "jet/Check.h"
#include "jet/Error.h"

namespace jet::tool {

namespace {

using sys::Text;
using sys::Tr;
using sys::TrN;

constexpr int kSound = 0;
constexpr int kProblems = 1;
constexpr int kCannotCheck = 2;

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

struct CheckArguments {
  std::string file;
  CheckOptions options;
  bool quiet = false;
};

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
  if (!have_file) throw UsageError();
  return parsed;
}

// How far the check has come, on one line of standard error rewritten in
// place: only on a terminal (never into a file or a pipe), and only once the
// check has taken a second.
class ProgressLine {
 public:
  explicit ProgressLine(sys::Language language)
      : language_(language), shown_(IsTerminal(stderr) && IsTerminal(stdout)), start_(Clock::now()) {}
  ~ProgressLine() { Clear(); }

  void Update(const CheckProgress& progress) {
    if (!shown_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const std::string line =
        Tr("checking: %1, %2",
           TrN("%1 of %2 table", "%1 of %2 tables", progress.tables_total, progress.tables_done,
               progress.tables_total),
           TrN("%1 of %2 page", "%1 of %2 pages", progress.pages_total, progress.pages_done, progress.pages_total))
            .In(language_);
    std::cerr << "\r" << line << std::string(width_ > line.size() ? width_ - line.size() : 0, ' ') << std::flush;
    width_ = line.size();
  }

  void Clear() {
    if (width_ == 0) return;
    std::cerr << "\r" << std::string(width_, ' ') << "\r" << std::flush;
    width_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  sys::Language language_;
  bool shown_;
  Clock::time_point start_;
  Clock::time_point last_{};
  std::size_t width_ = 0;
};

Text Where(const Problem& p) {
  if (p.table.empty()) return p.page ? Tr("the file, page %1: %2", *p.page, p.what) : Tr("the file: %1", p.what);
  return p.page ? Tr("table %1, page %2: %3", p.table, *p.page, p.what) : Tr("table %1: %2", p.table, p.what);
}

// The lines before the answer: what the answer depends on.
std::vector<Text> Caveats(const CheckSummary& summary) {
  std::vector<Text> lines;
  if (summary.jet_user_open) {
    lines.push_back(Tr("note: the file is open in a program that uses it through Jet; changes it is making may "
                       "show as problems"));
  }
  if (summary.journal_applied) {
    lines.push_back(Tr("note: a change was interrupted; the file was checked as it will be once the journal %1 "
                       "puts it back, as the next open does",
                       summary.journal));
  } else if (!summary.journal.empty()) {
    lines.push_back(Tr("note: the journal %1 lies beside the file", summary.journal));
  }
  if (!summary.undo_record.empty()) {
    lines.push_back(Tr("note: the record of the last clear lies beside the file: %1", summary.undo_record));
  }
  return lines;
}

// The answer: "ok", or how many problems of which kinds, and of what.
std::vector<Text> Summary(const CheckResult& result) {
  const CheckReport& report = result.report;
  const CheckSummary& summary = result.summary;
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
    for (const Command& command : Commands()) {
      if (command.name == "check") std::cerr << Tr("usage: tarvex-jet check %1", command.usage).In(language) << "\n";
    }
    return kCannotCheck;
  }
  auto line = [&](const Text& text) { out << text.In(language) << "\n"; };
  CheckResult result;
  {
    ProgressLine progress(language);
    CheckOptions options = parsed.options;
    options.progress = [&](const CheckProgress& p) { progress.Update(p); };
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
  for (const Text& summary : Summary(result)) line(summary);
  if (!parsed.quiet) {
    for (const Text& note : report.notes()) line(note);
    if (result.summary.all_tables && result.summary.unused_pages > 0) {
      line(TrN("note: %1 of %2 pages belongs to no table: space Jet can use again",
               "note: %1 of %2 pages belong to no table: space Jet can use again", result.summary.unused_pages,
               result.summary.unused_pages, result.summary.page_count));
    }
  }
  out.flush();
  return report.ok() ? kSound : kProblems;
}

}  // namespace jet::tool
