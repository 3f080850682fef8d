#pragma once

// What `tarvex-jet repair` answers: the lines it prints for a repair's
// result and its exit code, apart from the engine so that every outcome can
// be shown in both languages from a result made by hand.

#include <string>
#include <vector>

#include "jet/Repair.h"
#include "system/Text.h"

namespace jet::tool {

// As the check's: 0 nothing (left) to repair, 1 the damage remains, 2 it
// could not even try.
inline constexpr int kRepairSound = 0;
inline constexpr int kRepairRefused = 1;
inline constexpr int kRepairCannotWork = 2;

struct RepairAnswer {
  std::vector<sys::Text> lines;
  int exit_code = kRepairSound;
};

// The answer to a repair (or with --dry-run, its plan) of the database
// `file`, as typed: exit 0 for a sound file, a repair done or one a dry run
// found possible, 1 for a refusal.
RepairAnswer AnswerRepair(const RepairResult& result, const std::string& file);

}  // namespace jet::tool
