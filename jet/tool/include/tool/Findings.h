#pragma once

// What the check found, in the lines `check` and `repair` both print.

#include <vector>

#include "jet/Check.h"
#include "system/Text.h"

namespace jet::tool {

// Where a problem is and what is wrong there: "table T_Room, page 8: ...".
sys::Text Where(const Problem& problem);

// The lines before an answer: what it depends on (a Jet user, a journal, a
// clear's record beside the file).
std::vector<sys::Text> Caveats(const CheckSummary& summary);

// The lines after an answer that are no damage: the check's notes and the
// pages no table uses.
std::vector<sys::Text> Notes(const CheckResult& result);

}  // namespace jet::tool
