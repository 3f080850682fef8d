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

void PrintLine(const std::string& line) {
#if defined(_WIN32)
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      const std::wstring text = Wide(line + "\r\n");
      DWORD written = 0;
      WriteConsoleW(console, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
      CloseHandle(console);
    }
    FreeConsole();
    return;
  }
#endif
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace rtl
