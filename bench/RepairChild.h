// The repair as a program of its own (`tarvex-bench repair-child FILE`): the
// engine repairs FILE through a counting Env and prints what it answered and
// what it read, wrote and flushed, one "name value" a line. Run in a child
// process so that its peak memory is the repair's alone.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "CountingEnv.h"

namespace bench {

struct RepairCounts {
  std::string outcome;  // "repaired", "refused", "sound"
  std::uint64_t problems_before = 0;
  std::uint64_t actions = 0;
  IoTotals database;
  IoTotals others;  // the journal and the repair's record
  std::uint64_t folder_syncs = 0;
  double sync_seconds = 0;
};

int RunRepairChild(const std::string& path, std::ostream& out);

// Reads what RunRepairChild printed.
RepairCounts ParseRepairCounts(const std::string& text);

}  // namespace bench
