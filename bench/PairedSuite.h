// Two builds side by side (scripts/bench.sh --against REV): each operation
// runs as tarvex-bench-child of the base build and of this one in turn
// (base, this, base, this ...) on fresh copies of the same files at the same
// paths, so that whatever else the machine does falls on both alike. The
// counts come from strace, the same way for both builds; the times from the
// child itself.
#pragma once

#include <string>

#include "Results.h"

namespace bench {

struct PairedOptions {
  std::string base_child;     // tarvex-bench-child of the base build
  std::string current_child;  // and of this one
  std::string scratch;        // folder for the working copies and traces
  int runs = 5;               // timed runs of each build; the median is reported
  int counting_runs = 2;      // runs under strace of each build
};

// Clearing T_Room of a copy of `database` (left unchanged), `rows` rooms.
PairedCase PairClear(const std::string& database, int rows, bool memos, const PairedOptions& options);

// Opening and closing `database` (not changed), many times a run.
PairedCase PairOpen(const std::string& label, const std::string& database, const PairedOptions& options);

// SaveOptions, then LoadOptions, on copies of `seed` (an Option.ini).
std::vector<PairedCase> PairSettings(const std::string& seed, const PairedOptions& options);

// The path of tarvex-bench-child beside the running program.
std::string CurrentChildPath();

}  // namespace bench
