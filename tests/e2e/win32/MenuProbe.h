#pragma once

// What the window probe and its library inside the probed program share.

#include <windows.h>

inline constexpr wchar_t kMenuProbeMessage[] = L"tarvex-window-probe-menu";
inline constexpr wchar_t kMenuProbeShared[] = L"Local\\tarvex-window-probe-menu-";
inline constexpr int kMenuProbeMaxItems = 32;
inline constexpr int kMenuProbeNameLength = 128;
inline constexpr int kMenuProbeMaxTexts = 64;
inline constexpr int kMenuProbeMissingLength = 16;
inline constexpr int kMenuProbeFaceLength = 32;

// The font a text is drawn with, and the characters of the text that font
// has no glyph for (a person sees an empty box in their place).
struct MenuProbeGlyphs {
  wchar_t missing[kMenuProbeMissingLength];
  wchar_t face[kMenuProbeFaceLength];
  int charset;
};

struct MenuProbeItem {
  wchar_t name[kMenuProbeNameLength];
  RECT rect;
  MenuProbeGlyphs glyphs;
};

// The window's own text (its caption, drawn by the window manager under Wine)
// is left out; its controls' texts are in.
struct MenuProbeText {
  DWORD hwnd;  // window handles fit 32 bits, in 64-bit processes too
  MenuProbeGlyphs glyphs;
};

struct MenuProbeAnswer {
  volatile LONG done;
  int count;
  MenuProbeItem items[kMenuProbeMaxItems];
  int textCount;
  MenuProbeText texts[kMenuProbeMaxTexts];
};
