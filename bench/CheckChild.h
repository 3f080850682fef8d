// The check as a program of its own (`tarvex-bench check-child FILE`): the
// engine checks FILE through a counting Env and prints what it found and
// read, one "name value" a line. Run in a child process so that its peak
// memory is the check's alone.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "CountingEnv.h"

namespace bench {

struct CheckCounts {
  std::uint64_t problems = 0;
  std::int64_t rows = 0;  // live rows of every table checked
  IoTotals database;
  IoTotals others;  // every other file the check opened (it should open none)
};

int RunCheckChild(const std::string& path, std::ostream& out);

// Reads what RunCheckChild printed.
CheckCounts ParseCheckCounts(const std::string& text);

}  // namespace bench
