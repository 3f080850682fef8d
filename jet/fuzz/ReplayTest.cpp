// Every kept fuzz input (seeds, and inputs that once broke the engine) runs
// through its harness in the ordinary test run, sanitizers included; so does
// every fixture database.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include "FuzzReplay.h"
#include "Harnesses.h"

namespace jet::fuzz {
namespace {

namespace fs = std::filesystem;
using tarvex::test::KeptInputs;
using tarvex::test::Replay;

const fs::path kHere = TARVEX_JET_FUZZ_DIR;

TEST(FuzzReplay, OpenAndClearKeptInputsAndFixtures) {
  std::size_t count = Replay(OpenAndClear, KeptInputs(kHere / "regressions" / "open-and-clear"));
  count += Replay(OpenAndClear, KeptInputs(fs::path(TARVEX_SHARED_DIR) / "fixtures" / "access"));
  if (count == 0) GTEST_SKIP() << "no inputs: no kept ones, and ../shared/fixtures/access is absent";
}

TEST(FuzzReplay, CheckKeptInputsAndFixtures) {
  std::size_t count = Replay(Check, KeptInputs(kHere / "regressions" / "check"));
  count += Replay(Check, KeptInputs(fs::path(TARVEX_SHARED_DIR) / "fixtures" / "access"));
  if (count == 0) GTEST_SKIP() << "no inputs: no kept ones, and ../shared/fixtures/access is absent";
}

TEST(FuzzReplay, RepairKeptInputsAndFixtures) {
  EXPECT_GT(Replay(Repair, KeptInputs(kHere / "seeds" / "repair")), 0u) << "the seeds are missing";
  Replay(Repair, KeptInputs(kHere / "regressions" / "repair"));
  Replay(Repair, KeptInputs(fs::path(TARVEX_SHARED_DIR) / "fixtures" / "access"));
}

TEST(FuzzReplay, RecoverJournalKeptInputs) {
  const std::size_t count = Replay(RecoverJournal, KeptInputs(kHere / "seeds" / "recover-journal")) +
                            Replay(RecoverJournal, KeptInputs(kHere / "regressions" / "recover-journal"));
  EXPECT_GT(count, 0u) << "the seeds are missing";
}

}  // namespace
}  // namespace jet::fuzz
