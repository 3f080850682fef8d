#pragma once

// What `tarvex-jet repair` answers: the lines it prints for a repair's
// result and its exit code, apart from the engine so that every outcome can
// be shown in both languages from a result made by hand.

#include <string>
#include <vector>

#include "jet/Repair.h"
#include "system/Text.h"

namespace jet::tool {

// As the check's: 0 nothing (left) to repair, 1 the damage remains (refused,
// or only a dry run), 2 it could not even try.
inline constexpr int kRepairSound = 0;
inline constexpr int kRepairRefused = 1;
inline constexpr int kRepairCannotWork = 2;

struct RepairAnswer {
  std::vector<sys::Text> lines;
  int exit_code = kRepairSound;
};

// The answer to a repair (or with --dry-run, its plan) of the database
// `file`, as typed: exit 0 for a sound file or a repair done, 1 for a
// refusal or a dry run that found damage (it remains).
RepairAnswer AnswerRepair(const RepairResult& result, const std::string& file);

}  // namespace jet::tool
