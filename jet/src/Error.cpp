/*
 * Builds the engine's error values. It registers per-code advice whose %1 takes the file name,
 * wraps reasons in fixed messages, and rewords errors while keeping their code, words and advice.
 */
#include "jet/Error.h"

namespace jet {

using sys::Tr;

bool detail::SetAdvice() {
  Error::SetAdvice(ErrorCode::kNotJet, Tr("%1 is not an Access database."));
  Error::SetAdvice(ErrorCode::kUnsupportedVersion, Tr("%1 is in a format this program cannot open."));
  Error::SetAdvice(ErrorCode::kPassword,
                   Tr("%1 is protected by a database password; this program cannot open it."));
  // The advice names the program's own check and repair commands, so damage reports point the user
  // at them.
  Error::SetAdvice(ErrorCode::kDamaged,
                   Tr("%1 is damaged. Keep a copy of it as it is and change nothing else; then \"tarvex-jet check\" "
                      "says what is wrong with it and \"tarvex-jet repair\" puts right what it can, or contact "
                      "support."));
  Error::SetAdvice(ErrorCode::kRelationship,
                   Tr("Records of another table refer to these records, so %1 was not changed."));
  Error::SetAdvice(ErrorCode::kTooLarge,
                   Tr("%1 would grow larger than an Access database can be; nothing was changed."));
  Error::SetAdvice(ErrorCode::kNothingToUndo, Tr("There is no clear or repair of %1 to undo."));
  Error::SetAdvice(ErrorCode::kChangedSinceClear,
                   Tr("%1 has changed since it was cleared, so the clear can no longer be undone."));
  Error::SetAdvice(ErrorCode::kClearUndoable,
                   Tr("The last clear of %1 can still be undone, and a repair would take the place of its record; "
                      "nothing was repaired. Undo the clear first, or repair giving up that undo."));
  // The others' messages say it all: a wrong statement, table name or value.
  return true;
}

// Every damage reason is wrapped in the same message, so callers only pass the specific cause.
Error Damaged(sys::Text reason) {
  return Error(ErrorCode::kDamaged, Tr("the file is damaged (%1)", std::move(reason)));
}

Error InvalidArgument(sys::Text reason) { return Error(ErrorCode::kInvalidArgument, std::move(reason)); }

Error TooLarge(sys::Text reason) { return Error(ErrorCode::kTooLarge, std::move(reason)); }

// Invalid-argument and too-large errors count as damage here because they also come from bad
// values read from the file. Callers such as the index checks catch these and report them as
// problems, and rethrow everything else.
bool IsDamage(const Error& error) {
  return error.code() == ErrorCode::kDamaged || error.code() == ErrorCode::kInvalidArgument ||
         error.code() == ErrorCode::kTooLarge;
}

sys::Text ReasonOf(const Error& error) {
  // An error not yet tied to a file gives its bare message; otherwise the file is named first, so
  // a reworded error still says where it came from.
  if (error.file().empty()) return error.message();
  return Tr("%1: %2", error.file(), error.message());
}

// The advice is taken with its place for the file still open: the file of
// the new error fills it in.
Error Reworded(const Error& error, sys::Text message) {
  return Error(error.code(), std::move(message), error.words()).WithAdvice(error.Advice({}));
}

}  // namespace jet
