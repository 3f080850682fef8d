// tarvex-jet COMMAND ARGS...: exit 0 on success, 1 with the error on stderr,
// the usage text on stderr and 1 for a wrong command line. --help prints the
// usage and --version the build, both on stdout with exit 0. It speaks the
// language of the PC; --version's line is the same in every language.

#include <clocale>
#include <exception>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Version.h"
#include "jet/FileNames.h"
#include "system/Error.h"
#include "system/Text.h"
#include "tool/Arguments.h"
#include "tool/Console.h"
#include "virtualstore/RuleEnv.h"

namespace {

void PrintUsage(std::ostream& out) {
  const sys::Language language = sys::UserLanguage();
  out << sys::Tr("usage: tarvex-jet COMMAND ARGS...").In(language) << "\n";
  for (const auto& c : jet::tool::Commands()) {
    out << "  tarvex-jet " << c.name << " " << c.usage.In(language) << "\n      " << c.summary.In(language)
        << "\n";
  }
  out << "  tarvex-jet --help\n      " << sys::Tr("show this text").In(language) << "\n"
      << "  tarvex-jet --version\n      " << sys::Tr("show the version and the commit it was built from").In(language)
      << "\n";
}

int Usage() {
  PrintUsage(std::cerr);
  return 1;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  if (args.size() == 1 && args[0] == "--help") {
    PrintUsage(std::cout);
    return std::cout.flush() ? 0 : 1;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << version::VersionLine() << "\n";
    return std::cout.flush() ? 0 : 1;
  }
  for (const auto& command : jet::tool::Commands()) {
    if (args[0] != command.name) continue;
    const std::span<const std::string> rest(args.data() + 1, args.size() - 1);
    if (rest.size() < command.min_arguments || rest.size() > command.max_arguments) return Usage();
    try {
      return command.run(rest, std::cout);
    } catch (const jet::tool::UsageError&) {
      return Usage();
    } catch (const sys::Error& e) {
      std::cout.flush();
      std::cerr << "tarvex-jet: " << sys::ForCommandLine(e, sys::UserLanguage()) << "\n";
      return 1;
    } catch (const std::exception& e) {
      std::cout.flush();
      std::cerr << "tarvex-jet: " << e.what() << "\n";
      return 1;
    }
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // The C library's own words (the system's reason for a refused open) in the
  // person's language and character set; numbers stay as the program writes
  // them. Windows gives its words in the user's language by itself.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
#endif
  // A clear or undo lands where the client reads the file, or is refused
  // (Windows' per-user copies).
  virtualstore::InstallRule({jet::kJournalSuffix, jet::kClearRecordSuffix});
  const jet::tool::Console console;
  return Run(jet::tool::Arguments(argc, argv));
}
