#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "jet/Format.h"

namespace jet {

// Decodes a text value or name to UTF-8. Jet 4 stores UCS-2 (a value may also
// be in Jet's compressed form, marked by FF FE); Jet 3 stores bytes in the
// database's code page, read here as Windows-1252.
std::string DecodeText(std::span<const std::uint8_t> bytes, JetVersion version);

// Jet compares object names without regard to letter case, in every script:
// both names are compared after Unicode's simple case folding (CaseFolding.inc).
bool SameName(std::string_view a, std::string_view b);

}  // namespace jet
