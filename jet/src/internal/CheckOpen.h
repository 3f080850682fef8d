#pragma once

// The whole-file check of jet/Check.h on a file its caller already holds,
// for a change that must know the file is sound before it takes effect (a
// repair, with its own journal beside the file still in force).

#include "jet/Check.h"
#include "system/Env.h"

namespace jet {

// Checks what `database` holds, as CheckDatabase checks a file: the same
// problems, remedies and notes. Nothing beside the file is looked at or read
// through (no journal, no clear's record), and whether a Jet user has the
// file is not asked: who holds the file knows. Damage is the report's; a
// failure to read the file is thrown (jet::Error, naming no path).
CheckResult CheckOpenDatabase(sys::File& database, const CheckOptions& options = {});

}  // namespace jet
