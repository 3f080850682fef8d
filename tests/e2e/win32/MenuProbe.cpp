// The part of the window probe that runs inside the probed program. Another
// process cannot read a program's menu under Wine (its menus live in the
// program's own memory), so the probe hooks the thread of the window with
// this library: the system loads it into that program, and there, on the
// probe's request, it writes the names and screen places of the menu bar's
// items into memory the probe shares with it.

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "MenuProbe.h"

namespace {

void Answer(HWND hwnd, DWORD probe) {
  wchar_t name[64];
  std::swprintf(name, 64, L"%ls%lu", kMenuProbeShared, static_cast<unsigned long>(probe));
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return;
  auto* answer = static_cast<MenuProbeAnswer*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(MenuProbeAnswer)));
  if (answer != nullptr) {
    HMENU menu = GetMenu(hwnd);
    const int count = menu != nullptr ? GetMenuItemCount(menu) : 0;
    answer->count = 0;
    for (int i = 0; i < count && i < kMenuProbeMaxItems; ++i) {
      MenuProbeItem& item = answer->items[i];
      GetMenuStringW(menu, static_cast<UINT>(i), item.name, kMenuProbeNameLength, MF_BYPOSITION);
      GetMenuItemRect(hwnd, menu, static_cast<UINT>(i), &item.rect);
      answer->count = i + 1;
    }
    answer->done = 1;
    UnmapViewOfFile(answer);
  }
  CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK MenuProbeHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (message->message == RegisterWindowMessageW(kMenuProbeMessage)) {
      Answer(message->hwnd, static_cast<DWORD>(message->wParam));
      message->message = WM_NULL;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
