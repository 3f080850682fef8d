// Counting what an operation asks of the kernel, from outside: the program
// runs under strace and the trace is added up between the two marker calls
// tarvex-bench-child makes around the operation. Counted this way, the
// figures do not depend on which layer of the program the calls go through,
// so two builds of different structure compare fairly.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "Results.h"

namespace bench {

// Adds up an `strace -f -y` trace (see RunTraced for the options).
SystemCalls ParseTrace(std::istream& trace);

struct Traced {
  SystemCalls calls;
  std::string output;  // the program's standard output
};

// Runs `argv` under strace, writing the trace to `trace_file` (removed
// afterwards), and counts it.
Traced RunTraced(const std::vector<std::string>& argv, const std::string& trace_file);

}  // namespace bench
