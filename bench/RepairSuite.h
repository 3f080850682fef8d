// Repairing a damaged T_Room beside checking the same damaged file: a copy of
// the database is damaged once by tarvex-bench-damage (every index of T_Room
// in a few hundred places, the stored row count off), then checked, and
// repaired on a fresh copy each run.
#pragma once

#include <string>

#include "Results.h"

namespace bench {

struct RepairBenchOptions {
  std::string scratch;  // folder for the damaged file and the working copies
  int runs = 5;         // per operation; the median is reported
};

// The path of tarvex-bench-damage beside the running program, or empty when
// it was not built (it needs the tests' libraries).
std::string DamageProgramPath();

// Measures the check and the repair of a damaged copy of `database` (left
// unchanged), a sample made by the writer with `rows` rooms.
ClearCase MeasureRepairCase(const std::string& database, int rows, bool memos, const RepairBenchOptions& options);

}  // namespace bench
