#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Harnesses.h"
#include "Journal.h"
#include "jet/Check.h"
#include "jet/Error.h"
#include "jet/Repair.h"

namespace jet::fuzz {

namespace {

constexpr char kPath[] = "fuzz.mdb";

void Require(bool promise) {
  if (!promise) std::abort();
}

// Runs the repair (or its dry run) and holds it to its promise; the outcome,
// or nothing when it threw.
std::optional<RepairResult::Outcome> RepairOnce(sys::MemEnv& env, const std::vector<std::uint8_t>& bytes,
                                                bool dry_run) {
  RepairOptions options;
  options.dry_run = dry_run;
  std::optional<RepairResult::Outcome> outcome;
  try {
    const RepairResult result = RepairDatabase(kPath, options, &env);
    outcome = result.outcome;
    switch (result.outcome) {
      case RepairResult::Outcome::kSound:
        Require(result.before.report.ok());
        Require(env.Get(kPath) == bytes);
        break;
      case RepairResult::Outcome::kRefused:
        Require(!result.before.report.ok() || result.would_remain.has_value());
        Require(env.Get(kPath) == bytes);
        break;
      case RepairResult::Outcome::kWouldRepair:
        Require(dry_run);
        Require(env.Get(kPath) == bytes);
        break;
      case RepairResult::Outcome::kRepaired:
        Require(!dry_run);
        Require(CheckDatabase(kPath, {}, &env).report.ok());
        break;
    }
  } catch (const Error&) {
    // Could not even try, or gave up: as it was, whatever the reason.
    Require(env.Get(kPath) == bytes);
  }
  Require(!env.Exists(JournalPath(kPath)));
  return outcome;
}

}  // namespace

int Repair(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  sys::MemEnv env;
  env.Put(kPath, bytes);
  const auto planned = RepairOnce(env, bytes, true);
  const auto done = RepairOnce(env, bytes, false);
  // The dry run tells what the repair does: a sound file is sound to both, and
  // what the dry run refuses the repair refuses.
  if (planned && done) {
    Require((*planned == RepairResult::Outcome::kSound) == (*done == RepairResult::Outcome::kSound));
    Require(*planned != RepairResult::Outcome::kRefused || *done == RepairResult::Outcome::kRefused);
  }
  return 0;
}

}  // namespace jet::fuzz

#ifdef TARVEX_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return jet::fuzz::Repair(data, size);
}
#endif
