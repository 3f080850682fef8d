#pragma once

// The check of a database already open and held, as the check of a path
// (jet/Check.h) would find it: for a change that must know the file it
// wrote is sound before the change takes effect.

#include "jet/Check.h"
#include "system/Env.h"

namespace jet {

CheckResult CheckOpenDatabase(sys::File& database, const CheckOptions& options = {});

}  // namespace jet
