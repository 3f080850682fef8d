#pragma once

// Whole files, byte for byte: as bytes for the engine's tests, as a string
// for tests that compare with text. Reading or writing that fails throws, so
// that a test never compares with what a missing file seemed to hold.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::test {

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tarvex::test
