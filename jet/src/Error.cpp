#include "jet/Error.h"

namespace jet {

using sys::Tr;

Error Damaged(sys::Text reason) {
  return Error(Error::Code::kDamaged, Tr("the file is damaged (%1)", std::move(reason)));
}

Error InvalidArgument(sys::Text reason) { return Error(Error::Code::kInvalidArgument, std::move(reason)); }

Error TooLarge(sys::Text reason) { return Error(Error::Code::kTooLarge, std::move(reason)); }

bool IsDamage(const Error& error) {
  return error.code() == Error::Code::kDamaged || error.code() == Error::Code::kInvalidArgument ||
         error.code() == Error::Code::kTooLarge;
}

sys::Text ReasonOf(const Error& error) {
  if (error.file().empty()) return error.message();
  return Tr("%1: %2", error.file(), error.message());
}

// The advice is taken with its place for the file still open: the file of
// the new error fills it in.
Error Reworded(const Error& error, sys::Text message) {
  return Error(error.code(), std::move(message), error.words()).WithAdvice(error.Advice({}));
}

}  // namespace jet
