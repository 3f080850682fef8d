#pragma once

// What the window probe and its library inside the probed program share.

#include <windows.h>

inline constexpr wchar_t kMenuProbeMessage[] = L"tarvex-window-probe-menu";
inline constexpr wchar_t kMenuProbeShared[] = L"Local\\tarvex-window-probe-menu-";
inline constexpr int kMenuProbeMaxItems = 32;
inline constexpr int kMenuProbeNameLength = 128;

struct MenuProbeItem {
  wchar_t name[kMenuProbeNameLength];
  RECT rect;
};

struct MenuProbeAnswer {
  volatile LONG done;
  int count;
  MenuProbeItem items[kMenuProbeMaxItems];
};
