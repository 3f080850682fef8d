#include "jet/Repair.h"

namespace jet {

// Checks only, for now: anything found is refused.
RepairResult RepairDatabase(const std::string& path, const RepairOptions&, sys::Env* env) {
  RepairResult result;
  result.before = CheckDatabase(path, {}, env);
  result.outcome = result.before.report.ok() ? RepairResult::Outcome::kSound : RepairResult::Outcome::kRefused;
  return result;
}

}  // namespace jet
