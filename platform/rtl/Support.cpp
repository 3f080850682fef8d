#include <cstdio>
#include <string>

#include "rtl/SysUtils.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace rtl {

void ReportToSupport(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
#if defined(_WIN32)
  // A program started from Explorer has no console; a supporter reads this
  // with a debug-output viewer.
  const std::string text = line + "\n";
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  OutputDebugStringW(wide.c_str());
#endif
}

}  // namespace rtl
