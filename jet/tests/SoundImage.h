#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet::test {

// Fails the test unless the check finds the database `image` holds sound,
// with `rows` live rows in `table`, and leaves its bytes as they were. The
// crash tests compare every state a cut leaves with their two expected
// images byte for byte, so checking each image once covers every cut.
void ExpectSoundImage(const std::vector<std::uint8_t>& image, const std::string& table, std::int64_t rows);

}  // namespace jet::test
