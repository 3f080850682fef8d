// tarvex-bench-child: runs one operation of the program and prints how long
// each repetition took, so that the benchmark can time it and count its
// system calls from outside (strace), whichever layer the code goes through.
//
//   tarvex-bench-child clear FILE          open FILE, DELETE * FROM T_Room, close
//   tarvex-bench-child open FILE N         open and close FILE, N times
//   tarvex-bench-child save INI N          SaveOptions N times, a changed value each time
//   tarvex-bench-child load INI N          LoadOptions N times
//
// Prints "seconds S" for each repetition (and "rows N" for the clear). The
// repetitions lie between two marker calls, access("tarvex-bench-child:begin")
// and access("tarvex-bench-child:end"), which fail harmlessly and show in a
// trace where the operation begins and ends: what the process does to start,
// to set up and to print is left out of the counts.
//
// Keep this file to the engine's and the settings' public interfaces only:
// scripts/bench.sh --against builds it into older source trees as it is.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BaseItemsOptionUnit.h"
#include "jet/Database.h"

namespace {

void Mark(const char* where) {
  // Fails with ENOENT; only the call in the trace matters.
  static_cast<void>(::access(where, F_OK));
}

template <typename F>
void Repeat(int times, F&& step) {
  std::vector<double> seconds;
  seconds.reserve(static_cast<std::size_t>(times));
  Mark("tarvex-bench-child:begin");
  for (int i = 0; i < times; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step(i);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Mark("tarvex-bench-child:end");
  std::cout.precision(9);
  for (double s : seconds) std::cout << "seconds " << s << "\n";
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 2) throw std::invalid_argument("usage: tarvex-bench-child clear|open|save|load FILE [N]");
  const std::string& command = args[0];
  const std::string& path = args[1];
  const int times = args.size() > 2 ? std::stoi(args[2]) : 1;
  if (times < 1) throw std::invalid_argument("N must be at least 1");
  if (command == "clear") {
    std::int64_t rows = 0;
    Repeat(1, [&](int) {
      const auto db = jet::Database::Open(path);
      rows = db->Execute("DELETE * FROM T_Room");
    });
    std::cout << "rows " << rows << "\n";
  } else if (command == "open") {
    Repeat(times, [&](int) {
      const auto db = jet::Database::Open(path);
      if (!db) throw std::runtime_error("no database");
    });
  } else if (command == "save") {
    // As the settings dialog: loaded at start-up, then saved with a change.
    TBaseItemsOption options(path);
    options.LoadOptions();
    const std::int32_t first = options.DelayMinutes;
    Repeat(times, [&](int i) {
      options.DelayMinutes = (first + i + 1) % 60;
      options.SaveOptions();
    });
  } else if (command == "load") {
    TBaseItemsOption options(path);
    Repeat(times, [&](int) { options.LoadOptions(); });
  } else {
    throw std::invalid_argument("unknown command " + command);
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "tarvex-bench-child: " << e.what() << "\n";
    return 1;
  }
}
