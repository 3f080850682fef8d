#include "Version.h"

// The one C++ file that reads the generated header, so that a new commit
// rebuilds this file, the resources and the links, no other code.
#include "TarvexVersion.h"

namespace version {

std::string VersionLine() { return "Tarvex " TARVEX_VERSION " (commit " TARVEX_COMMIT ")"; }

}  // namespace version
