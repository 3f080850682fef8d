#pragma once

#include <string>

#include "system/Error.h"

namespace jet {

// Every failure of the engine is a jet::Error, the system layer's error type:
// a failure of the system reaches the caller as the engine's own.
using Error = sys::Error;

// A file that contradicts itself: the reason says where.
Error Damaged(const std::string& reason);
// What the caller asked for cannot be done as asked: the reason says why.
Error InvalidArgument(const std::string& reason);
// A limit of the file format would be passed.
Error TooLarge(const std::string& reason);

}  // namespace jet
