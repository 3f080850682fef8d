#include <cstdio>
#include <string>

#include "rtl/SysUtils.h"

#if defined(_WIN32)
#include <windows.h>

#include "rtl/WideText.h"
#endif

namespace rtl {

void ReportToSupport(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
#if defined(_WIN32)
  // A program started from Explorer has no console; a supporter reads this
  // with a debug-output viewer.
  OutputDebugStringW(Wide(line + "\n").c_str());
#endif
}

}  // namespace rtl
