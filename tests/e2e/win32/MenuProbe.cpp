// The part of the window probe that runs inside the probed program. Another
// process cannot read a program's menu under Wine (its menus live in the
// program's own memory), nor use the fonts the program draws with (a font
// handle means something only in its own process), so the probe hooks the
// thread of the window with this library: the system loads it into that
// program, and there, on the probe's request, it writes the names and screen
// places of the menu bar's items, and for every text of the window which of
// its characters the font it is drawn with has no glyph for, into memory the
// probe shares with it.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "MenuProbe.h"

namespace {

// The characters of text that font has no glyph for, as the system itself
// reports them (GGI_MARK_NONEXISTING_GLYPHS).
void CheckGlyphs(HDC dc, HFONT font, const std::wstring& text, MenuProbeGlyphs* glyphs) {
  *glyphs = {};
  HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  GetTextFaceW(dc, kMenuProbeFaceLength, glyphs->face);
  glyphs->charset = GetTextCharset(dc);
  int missing = 0;
  for (const wchar_t c : text) {
    if (c < L' ' || missing + 1 >= kMenuProbeMissingLength) continue;
    WORD index = 0;
    if (GetGlyphIndicesW(dc, &c, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && index == 0xffff)
      glyphs->missing[missing++] = c;
  }
  SelectObject(dc, old);
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct Texts {
  HDC dc;
  MenuProbeAnswer* answer;
};

BOOL CALLBACK CheckControl(HWND control, LPARAM context) {
  auto* texts = reinterpret_cast<Texts*>(context);
  MenuProbeAnswer* answer = texts->answer;
  if (answer->textCount >= kMenuProbeMaxTexts) return FALSE;
  MenuProbeText& entry = answer->texts[answer->textCount++];
  entry.hwnd = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(control));
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  CheckGlyphs(texts->dc, font, TextOf(control), &entry.glyphs);
  return TRUE;
}

void Answer(HWND hwnd, DWORD probe) {
  wchar_t name[64];
  std::swprintf(name, 64, L"%ls%lu", kMenuProbeShared, static_cast<unsigned long>(probe));
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return;
  auto* answer = static_cast<MenuProbeAnswer*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(MenuProbeAnswer)));
  if (answer != nullptr) {
    HDC dc = CreateCompatibleDC(nullptr);
    // The menu bar is drawn with the system's menu font.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT menuFont = CreateFontIndirectW(&metrics.lfMenuFont);
    HMENU menu = GetMenu(hwnd);
    const int count = menu != nullptr ? GetMenuItemCount(menu) : 0;
    answer->count = 0;
    for (int i = 0; i < count && i < kMenuProbeMaxItems; ++i) {
      MenuProbeItem& item = answer->items[i];
      GetMenuStringW(menu, static_cast<UINT>(i), item.name, kMenuProbeNameLength, MF_BYPOSITION);
      GetMenuItemRect(hwnd, menu, static_cast<UINT>(i), &item.rect);
      CheckGlyphs(dc, menuFont, item.name, &item.glyphs);
      answer->count = i + 1;
    }
    answer->textCount = 0;
    Texts texts{dc, answer};
    EnumChildWindows(hwnd, CheckControl, reinterpret_cast<LPARAM>(&texts));
    DeleteObject(menuFont);
    DeleteDC(dc);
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
