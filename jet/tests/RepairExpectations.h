// What a repair of a damaged copy must come to, checked the same way for
// every table of damages: repaired to a file the check calls sound, whose rows
// the independent readers read as before and whose undo gives the damaged
// bytes back; or refused with the file as it was and nothing beside it.
#pragma once

#include <cstdint>
#include <vector>

namespace jet::test {

enum class RepairVerdict { kRepaired, kRefused };

// Puts `damaged` in a fresh folder and repairs it, first as a dry run (which
// must write nothing and promise what the repair then does), expecting
// `verdict`. With `readers`, mdbtools and mdb-reader (where installed) must
// read every table's rows after the repair as they read them before.
void ExpectRepair(const std::vector<std::uint8_t>& damaged, RepairVerdict verdict, bool readers = true);

}  // namespace jet::test
