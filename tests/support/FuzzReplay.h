#pragma once

// Kept fuzz inputs (seeds, and inputs that once broke a harness) run through
// their harness in the ordinary test run. A harness aborts on a fault, which
// fails the run; one that returns anything but 0 fails the input's case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FileBytes.h"

namespace tarvex::test {

// The inputs in `folder`, sorted; none when it is absent. Notes (README.md)
// and hidden files are not inputs.
inline std::vector<std::filesystem::path> KeptInputs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.front() != '.' && name != "README.md") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs each of `files` through `harness`; returns how many ran.
inline std::size_t Replay(int (*harness)(const std::uint8_t*, std::size_t),
                          const std::vector<std::filesystem::path>& files) {
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<std::uint8_t> bytes = ReadFile(file);
    EXPECT_EQ(harness(bytes.data(), bytes.size()), 0);
  }
  return files.size();
}

}  // namespace tarvex::test
