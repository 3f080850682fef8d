#include "jet/Error.h"

namespace jet {

Error Damaged(const std::string& reason) {
  return Error(Error::Code::kDamaged, "the file is damaged (" + reason + ")");
}

Error InvalidArgument(const std::string& reason) { return Error(Error::Code::kInvalidArgument, reason); }

Error TooLarge(const std::string& reason) { return Error(Error::Code::kTooLarge, reason); }

}  // namespace jet
