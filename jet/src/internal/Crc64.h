#pragma once

#include <cstdint>
#include <span>

namespace jet {

// The CRC-64 of the XZ format (ECMA-182 polynomial, reflected), as journals
// and undo records use it. An undo record sums every page a clear wrote, so
// on processors with carry-less multiplication the bulk of the bytes is
// folded sixty-four at a time; elsewhere tables take eight bytes a step.
class Crc64 {
 public:
  void Update(std::span<const std::uint8_t> bytes);
  std::uint64_t value() const { return ~state_; }

 private:
  std::uint64_t state_ = ~std::uint64_t{0};
};

namespace crc64 {
// The two ways of advancing the (uninverted) register over `bytes`; they
// give the same result. Folded() is the table way where the processor lacks
// carry-less multiplication.
std::uint64_t ByTables(std::uint64_t reg, std::span<const std::uint8_t> bytes);
std::uint64_t Folded(std::uint64_t reg, std::span<const std::uint8_t> bytes);
bool CanFold();
}  // namespace crc64

}  // namespace jet
