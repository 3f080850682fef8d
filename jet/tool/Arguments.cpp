/*
 * Gives the command's arguments, program name dropped, as UTF-8 strings: on Windows from the wide
 * command line, elsewhere argv as it stands.
 */
#include "tool/Arguments.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "system/WideText.h"
#endif

namespace jet::tool {

std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(sys::Utf8(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  // Also reached on Windows if the wide command line cannot be split.
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace jet::tool
