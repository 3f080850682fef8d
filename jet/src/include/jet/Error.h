#pragma once

#include "system/Error.h"
#include "system/Text.h"

namespace jet {

// Every failure of the engine is a jet::Error, the system layer's error type:
// a failure of the system reaches the caller as the engine's own.
using Error = sys::Error;

// The engine's kinds of failure, beside the system's (sys::Error::Code): of
// the same type, numbered after them. Each kind's advice, the sentence a
// person acts on, is in Error.cpp.
struct ErrorCode {
  using Code = sys::Error::Code;
  static constexpr int kBase = sys::Error::kFirstCodeAbove;

  static constexpr Code kNotJet{kBase + 0};                // not a Jet database at all
  static constexpr Code kUnsupportedVersion{kBase + 1};    // Access 2007+ (ACE) or an unknown version
  static constexpr Code kPassword{kBase + 2};              // protected by a database password
  static constexpr Code kDamaged{kBase + 3};               // truncated or inconsistent file
  static constexpr Code kTableNotFound{kBase + 4};         // no such table
  static constexpr Code kNotATable{kBase + 5};             // a query, a linked table or a system table
  static constexpr Code kUnsupportedStatement{kBase + 6};  // a statement this engine does not run
  static constexpr Code kRelationship{kBase + 7};          // an enforced relationship forbids the change
  static constexpr Code kInvalidArgument{kBase + 8};       // a value, definition or call the writer cannot take
  static constexpr Code kTooLarge{kBase + 9};              // more than a Jet file can hold
  static constexpr Code kNothingToUndo{kBase + 10};        // no finished clear is recorded beside the database
  static constexpr Code kChangedSinceClear{kBase + 11};    // what the last clear wrote was changed since
  static constexpr Code kClearUndoable{kBase + 12};        // a repair would take the place of a clear's record
};

namespace detail {
// Gives the engine's kinds their advice; done before main wherever this
// header is used, so that no error of the engine is made without it.
bool SetAdvice();
inline const bool kAdviceSet = SetAdvice();
}  // namespace detail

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
