#pragma once

#include "system/Error.h"
#include "system/Text.h"

namespace jet {

// Every failure of the engine is a jet::Error, the system layer's error type:
// a failure of the system reaches the caller as the engine's own.
using Error = sys::Error;

// A file that contradicts itself: the reason says where.
Error Damaged(sys::Text reason);
// What the caller asked for cannot be done as asked: the reason says why.
Error InvalidArgument(sys::Text reason);
// A limit of the file format would be passed.
Error TooLarge(sys::Text reason);

// Whether `error` is what a damaged or hostile file makes the engine raise
// while reading it: damage, and a value that cannot be decoded or would pass
// a limit of the format. A check takes these as findings; anything else (the
// system's failure to read, above all) ends it, since it says nothing about
// the file.
bool IsDamage(const Error& error);

// Another error's message, with its file in front where it names one, for a
// message that tells what went wrong in its course.
sys::Text ReasonOf(const Error& error);
// `error` told in other words, of the same kind, with the same advice and the
// system's same words.
Error Reworded(const Error& error, sys::Text message);

}  // namespace jet
