// The kept inputs of the INI fuzz harness (seeds, and inputs that once broke
// the reader) run through it in the ordinary test run.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "FuzzReplay.h"

namespace winapi::fuzz {
int ReadAndEditProfile(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

TEST(ProfileFuzzReplay, KeptInputsPass) {
  const fs::path here = TARVEX_PROFILE_FUZZ_DIR;
  const std::size_t count = tarvex::test::Replay(ReadAndEditProfile, tarvex::test::KeptInputs(here / "seeds")) +
                            tarvex::test::Replay(ReadAndEditProfile, tarvex::test::KeptInputs(here / "regressions"));
  EXPECT_GT(count, 0u) << "the seeds are missing";
}

}  // namespace
}  // namespace winapi::fuzz
