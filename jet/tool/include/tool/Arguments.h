#pragma once

#include <string>
#include <vector>

namespace jet::tool {

// The program's arguments after its name, in UTF-8. On Windows they are read
// as the system keeps them, in UTF-16: main's argv has them in the ANSI code
// page, which loses what that page cannot write (a Chinese folder on an
// English system) and gives another page's bytes where it can.
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace jet::tool
