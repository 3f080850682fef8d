// The settings' save cut as the clear of the database is: stopped at every
// step that changes the disk, under every model of what a crash keeps, the
// file is the old one or the new one byte for byte, never a temporary in its
// place, and the other sections and keys are as they were. An I/O error at
// any step refuses the save with the dialog's text and its cause, and leaves
// the file as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ErrorOf.h"
#include "inifiles/IniFiles.h"
#include "system/CrashModels.h"
#include "system/FaultEnv.h"

namespace {

using sys::test::Crash;
using sys::test::FaultEnv;
using tarvex::test::ErrorOf;

constexpr char kPath[] = "Option.ini";

struct Case {
  const char* name;
  std::optional<std::string> before;  // nothing: no Option.ini yet
};

const Case kCases[] = {
    {"Existing",
     "; the client's settings\r\n[Main]\r\nTitle=front desk\r\n[DoorlockOption]\r\nDelayMinutes=5\r\n"
     "RoomDigits=4\r\n[Tail]\r\nLast=1\r\n"},
    {"WithoutLineEnd", "[DoorlockOption]\r\nDelayMinutes=5"},
    {"Missing", std::nullopt},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProfileSaveCut : public ::testing::TestWithParam<Case> {
 protected:
  // The dialog's save of one key, through whatever Env is installed.
  static void Save(FaultEnv& env) {
    struct Installed {
      explicit Installed(sys::Env& faulty) : before(sys::Env::Default()) { sys::Env::Install(&faulty); }
      ~Installed() { sys::Env::Install(before); }
      sys::Env* before;
    } installed(env);
    inifiles::TIniFile ini(kPath);
    ini.WriteString("DoorlockOption", "DelayMinutes", "15");
  }

  void Prepare(FaultEnv& env) const {
    if (GetParam().before) env.Put(kPath, Bytes(*GetParam().before));
  }

  static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  // What a save that ran to its end leaves.
  std::vector<std::uint8_t> After() const {
    FaultEnv env;
    Prepare(env);
    Save(env);
    return env.Get(kPath);
  }

  std::uint64_t Steps() const {
    FaultEnv env;
    Prepare(env);
    Save(env);
    return env.steps();
  }

  // The file at the name: the old one (or none, if there was none) or the new one.
  void ExpectOldOrNew(const FaultEnv& env, const std::vector<std::uint8_t>& after, const std::string& trace) const {
    const std::vector<std::string> paths = env.Paths();
    const bool there = std::find(paths.begin(), paths.end(), kPath) != paths.end();
    if (!GetParam().before && !there) return;
    ASSERT_TRUE(there) << trace << ": no file at the name";
    const std::vector<std::uint8_t> now = env.Get(kPath);
    const bool old = GetParam().before && now == Bytes(*GetParam().before);
    EXPECT_TRUE(old || now == after) << trace << ": neither the old file nor the new one: "
                                     << std::string(now.begin(), now.end());
  }
};

TEST_P(ProfileSaveCut, TheSaveChangesOnlyTheOneKey) {
  const std::vector<std::uint8_t> after = After();
  const std::string text(after.begin(), after.end());
  EXPECT_NE(text.find("DelayMinutes=15"), std::string::npos) << text;
  if (GetParam().before && GetParam().before->find("[Tail]") != std::string::npos) {
    EXPECT_EQ(text, "; the client's settings\r\n[Main]\r\nTitle=front desk\r\n[DoorlockOption]\r\nDelayMinutes=15\r\n"
                    "RoomDigits=4\r\n[Tail]\r\nLast=1\r\n");
  }
}

TEST_P(ProfileSaveCut, EveryCrashPointLeavesTheOldFileOrTheNewOne) {
  const std::vector<std::uint8_t> after = After();
  const std::uint64_t steps = Steps();
  ASSERT_GE(steps, 3u) << "a save writes, flushes and renames";
  for (std::uint64_t step = 0; step <= steps; ++step) {
    for (const Crash& crash : sys::test::Crashes(static_cast<std::size_t>(step))) {
      FaultEnv env;
      Prepare(env);
      env.CrashAt(step);
      // The crash stops the save or comes after its end: what the disk kept decides.
      (void)ErrorOf<inifiles::EIniFileException>([&] { Save(env); });
      const std::vector<std::string> log = env.log();
      env.Restart(crash.loss, crash.seed);
      const std::string trace = "crash at step " + std::to_string(step) + " (" +
                                (step < log.size() ? log[static_cast<std::size_t>(step)] : std::string("after the last")) +
                                "), " + sys::test::Describe(crash);
      ExpectOldOrNew(env, after, trace);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST_P(ProfileSaveCut, AnIoErrorAtAnyStepRefusesWithTheDialogsTextAndItsCause) {
  const std::uint64_t steps = Steps();
  for (std::uint64_t step = 0; step < steps; ++step) {
    FaultEnv env;
    Prepare(env);
    env.FailAt(step);
    const auto error = ErrorOf<inifiles::EIniFileException>([&] { Save(env); });
    if (error) {
      EXPECT_STREQ(error->what(), "Unable to write to Option.ini");
      EXPECT_NE(error->Detail().find("No space left on device"), std::string::npos) << error->Detail();
    }
    const std::string what = step < env.log().size() ? env.log()[static_cast<std::size_t>(step)] : std::string();
    // A failed flush of the folder after the rename is no failure of the save:
    // the new file is in place.
    if (what == "flush the folder") continue;
    EXPECT_TRUE(error) << "step " << step << " (" << what << ")";
    const std::vector<std::string> paths = env.Paths();
    if (GetParam().before) {
      EXPECT_EQ(env.Get(kPath), Bytes(*GetParam().before)) << "step " << step << " (" << what << ")";
      EXPECT_EQ(paths, std::vector<std::string>{kPath}) << "step " << step << " (" << what << ")";
    } else {
      EXPECT_TRUE(paths.empty()) << "step " << step << " (" << what << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileSaveCut, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
