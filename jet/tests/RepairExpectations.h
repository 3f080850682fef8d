// What a repair of a damaged copy must come to, checked the same way for
// every table of damages: repaired to a file the check calls sound, whose rows
// the independent readers read as before and whose undo gives the damaged
// bytes back; or refused with the file as it was and nothing beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/Repair.h"

namespace jet::test {

enum class RepairVerdict { kRepaired, kRefused };

// Puts `damaged` in a fresh folder and repairs it, first as a dry run (which
// must write nothing and promise what the repair then does), expecting
// `verdict`. With `readers`, mdbtools and mdb-reader (where installed) must
// read every table's rows after the repair as they read them before.
void ExpectRepair(const std::vector<std::uint8_t>& damaged, RepairVerdict verdict, bool readers = true);

// For failure messages: the problems found, one a line, in English.
std::string Lines(const CheckReport& report);
// The same for a repair's result: what it found, did and refused.
std::string Lines(const RepairResult& result);
// What a repair did or would do, "table: what", in English.
std::vector<std::string> Actions(const RepairResult& result);

}  // namespace jet::test
