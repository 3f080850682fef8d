#pragma once

// What `--version` prints, the same for Tarvex and tarvex-jet, so that a
// supporter can tell which build a hotel runs.

#include <string>

namespace version {

// "Tarvex 1.0.0 (commit abc123def456)", without a line end.
std::string VersionLine();

}  // namespace version
