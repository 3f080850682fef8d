// tarvex-jet COMMAND ARGS...: exit 0 on success, 1 with the error on stderr,
// the usage text on stderr and 1 for a wrong command line. --help prints the
// usage and --version the build, both on stdout with exit 0.

#include <exception>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Version.h"
#include "virtualstore/RuleEnv.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: tarvex-jet COMMAND ARGS...\n";
  for (const auto& c : jet::tool::Commands()) {
    out << "  tarvex-jet " << c.name << " " << c.usage << "\n      " << c.summary << "\n";
  }
  out << "  tarvex-jet --help\n      show this text\n"
      << "  tarvex-jet --version\n      show the version and the commit it was built from\n";
}

int Usage() {
  PrintUsage(std::cerr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A clear or undo lands where the client reads the file, or is refused
  // (Windows' per-user copies).
  virtualstore::InstallRule();
  const std::vector<std::string> args(argv + 1, argv + argc);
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
    } catch (const std::exception& e) {
      std::cout.flush();
      std::cerr << "tarvex-jet: " << e.what() << "\n";
      return 1;
    }
  }
  return Usage();
}
