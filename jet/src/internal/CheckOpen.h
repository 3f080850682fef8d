#pragma once

// The whole-file check of jet/Check.h on a file its caller already holds,
// for a change that must know the file is sound before it takes effect (a
// repair, with its own journal beside the file still in force).

#include <functional>
#include <string>

#include "jet/Check.h"
#include "system/Env.h"

namespace jet {

// Checks what `database` holds, as CheckDatabase checks a file: the same
// problems, remedies and notes. Nothing beside the file is looked at or read
// through (no journal, no clear's record), and whether a Jet user has the
// file is not asked: who holds the file knows. Damage is the report's; a
// failure to read the file is thrown (jet::Error, naming no path).
CheckResult CheckOpenDatabase(sys::File& database, const CheckOptions& options = {});

// What is done with a file once checked, on the file as the check saw it.
using SeenFileWork = std::function<void(sys::File& database, CheckResult& result)>;

// Checks the file at `path` as CheckDatabase does, then runs `then` on it as
// the check read it (through the journal of a change that died, in memory),
// before anything is closed: a dry run decides on what the check saw, never
// writing a byte.
CheckResult CheckDatabaseThen(sys::Env& env, const std::string& path, const CheckOptions& options,
                              const SeenFileWork& then);

}  // namespace jet
