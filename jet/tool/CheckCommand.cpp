// tarvex-jet check FILE [TABLE...]: whether the database is sound. Exit 0
// and "ok" when nothing is wrong, 1 with the problems and a summary, 2 when
// it cannot check at all, as cmp and diff answer.

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "jet/Check.h"
#include "jet/Error.h"

namespace jet::tool {

namespace {

constexpr int kSound = 0;
constexpr int kProblems = 1;
constexpr int kCannotCheck = 2;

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

}  // namespace

int Check(std::span<const std::string> args, std::ostream& out) {
  const CheckArguments parsed = Parse(args);
  const sys::Language language = sys::UserLanguage();
  CheckResult result;
  try {
    result = CheckDatabase(parsed.file, parsed.options);
  } catch (const Error& e) {
    std::cerr << "tarvex-jet: " << sys::ForCommandLine(e, language) << "\n";
    return kCannotCheck;
  }
  if (result.report.ok()) {
    out << "ok\n";
    return kSound;
  }
  for (const Problem& p : result.report.shown()) out << p.table << ": " << p.what.In(language) << "\n";
  return kProblems;
}

}  // namespace jet::tool
