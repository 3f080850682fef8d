// Prints what a person sees of the visible top-level windows on this desktop
// as one JSON document on standard output: for each window and each of its
// controls the class, the role, the text, where it sits on the screen, whether
// it is enabled, ticked and has the keyboard focus, and the items of a menu
// bar, and for each text the characters the font it is drawn with has no glyph
// for (what a person sees as empty boxes). The end-to-end cases read the
// program under Wine through it, as they read its accessibility tree on Linux.
//
// Texts of another process's controls are asked for with WM_GETTEXT (which
// the system carries across processes); every such call gives up after two
// seconds, so a program that hangs cannot hang the probe.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "MenuProbe.h"

namespace {

constexpr UINT kPatienceMs = 2000;

std::wstring LibraryBeside(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

std::string Quoted(const std::wstring& wide) {
  std::string out = "\"";
  for (const char c : Utf8(wide)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Rect(const RECT& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
         std::to_string(r.bottom - r.top) + "]";
}

bool Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
  return SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, kPatienceMs, result) != 0;
}

std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!Ask(hwnd, WM_GETTEXTLENGTH, 0, 0, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!Ask(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &copied)) return {};
  text.resize(copied);
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256];
  const int length = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The names the end-to-end cases use on Linux too (the AT-SPI role names).
std::string RoleOf(HWND hwnd, const std::wstring& cls, bool topLevel) {
  if (topLevel) return cls == L"#32770" ? "dialog" : "frame";
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  if (lstrcmpiW(cls.c_str(), L"Edit") == 0) return "text";
  if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
    const LONG kind = style & SS_TYPEMASK;
    return kind == SS_ICON || kind == SS_BITMAP ? "icon" : "label";
  }
  if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        return "check box";
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return "radio button";
      case BS_GROUPBOX:
        return "panel";
      default:
        return "push button";
    }
  }
  return "unknown";
}

struct Context {
  HWND focus = nullptr;
  // What the library read inside the window's program, if it could.
  const MenuProbeAnswer* inside = nullptr;
};

std::string Glyphs(const MenuProbeGlyphs& glyphs) {
  return ",\"missing_glyphs\":" + Quoted(glyphs.missing) + ",\"font\":" + Quoted(glyphs.face) +
         ",\"charset\":" + std::to_string(glyphs.charset);
}

std::string Node(HWND hwnd, const Context& context, bool topLevel);

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
  auto* children = reinterpret_cast<std::vector<HWND>*>(list);
  // Only direct children: each node lists its own.
  if (GetAncestor(child, GA_PARENT) == children->front()) children->push_back(child);
  return TRUE;
}

std::string Children(HWND hwnd, const Context& context) {
  std::vector<HWND> found{hwnd};
  EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&found));
  std::string out = "[";
  for (std::size_t i = 1; i < found.size(); ++i) {
    if (!IsWindowVisible(found[i])) continue;
    if (out.size() > 1) out += ",";
    out += Node(found[i], context, false);
  }
  return out + "]";
}

std::string MenuItems(const MenuProbeAnswer& answer) {
  std::string out = "[";
  for (int i = 0; i < answer.count; ++i) {
    if (i != 0) out += ",";
    out += "{\"name\":" + Quoted(answer.items[i].name) + ",\"rect\":" + Rect(answer.items[i].rect);
    if (answer.items[i].glyphs.face[0] != L'\0') out += Glyphs(answer.items[i].glyphs);
    out += "}";
  }
  return out + "]";
}

// Reads the menu bar here, where the system lets another process do so.
bool ReadMenuHere(HWND hwnd, HMENU menu, MenuProbeAnswer* answer) {
  const int count = GetMenuItemCount(menu);
  if (count < 0) return false;
  answer->count = 0;
  for (int i = 0; i < count && i < kMenuProbeMaxItems; ++i) {
    MenuProbeItem& item = answer->items[i];
    if (GetMenuStringW(menu, static_cast<UINT>(i), item.name, kMenuProbeNameLength, MF_BYPOSITION) < 0) return false;
    if (!GetMenuItemRect(hwnd, menu, static_cast<UINT>(i), &item.rect)) return false;
    item.glyphs = {};
    answer->count = i + 1;
  }
  return true;
}

// Has the library beside the probe read the menu bar and the fonts of the
// window's texts inside the program (MenuProbe.cpp).
bool ReadThere(HWND hwnd, MenuProbeAnswer* answer) {
  // The library stays loaded and each thread hooked for the probe's whole
  // run: hooking a thread anew loads the library into its program again.
  static HMODULE library = LoadLibraryW(LibraryBeside(L"window-probe-menu.dll").c_str());
  static FARPROC hook = [] {
    FARPROC found = library != nullptr ? GetProcAddress(library, "MenuProbeHook") : nullptr;
    return found != nullptr || library == nullptr ? found : GetProcAddress(library, "MenuProbeHook@12");
  }();
  static std::vector<std::pair<DWORD, HHOOK>> hooked;
  if (hook == nullptr) return false;
  const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
  HHOOK installed = nullptr;
  for (const auto& [id, h] : hooked) {
    if (id == thread) installed = h;
  }
  if (installed == nullptr) {
    installed = SetWindowsHookExW(WH_GETMESSAGE, reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(hook)), library,
                                  thread);
    if (installed == nullptr) return false;
    hooked.emplace_back(thread, installed);
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"%ls%lu", kMenuProbeShared, GetCurrentProcessId());
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(MenuProbeAnswer), name);
  if (mapping == nullptr) return false;
  auto* shared = static_cast<MenuProbeAnswer*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(MenuProbeAnswer)));
  bool read = false;
  if (shared != nullptr) {
    PostMessageW(hwnd, RegisterWindowMessageW(kMenuProbeMessage), GetCurrentProcessId(), 0);
    for (DWORD waited = 0; shared->done == 0 && waited < kPatienceMs; waited += 2) Sleep(2);
    read = shared->done != 0;
    if (read) *answer = *shared;
    UnmapViewOfFile(shared);
  }
  CloseHandle(mapping);
  return read;
}

// The items of the window's menu bar and where each sits on the screen, or
// null where there is no menu bar or it cannot be read.
std::string MenuBar(HWND hwnd, const MenuProbeAnswer* inside) {
  HMENU menu = GetMenu(hwnd);
  if (menu == nullptr) return "null";
  if (inside != nullptr) return MenuItems(*inside);
  static MenuProbeAnswer answer;
  if (ReadMenuHere(hwnd, menu, &answer)) return MenuItems(answer);
  return "null";
}

std::string Node(HWND hwnd, const Context& context, bool topLevel) {
  const std::wstring cls = ClassOf(hwnd);
  const std::string role = RoleOf(hwnd, cls, topLevel);
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  std::string out = "{\"hwnd\":" + std::to_string(reinterpret_cast<UINT_PTR>(hwnd)) + ",\"class\":" + Quoted(cls) +
                    ",\"role\":\"" + role + "\",\"name\":" + Quoted(TextOf(hwnd)) + ",\"rect\":" + Rect(outer) +
                    ",\"enabled\":" + (IsWindowEnabled(hwnd) ? "true" : "false") +
                    ",\"focused\":" + (hwnd == context.focus ? "true" : "false");
  if (role == "check box" || role == "radio button") {
    DWORD_PTR state = 0;
    Ask(hwnd, BM_GETCHECK, 0, 0, &state);
    out += std::string(",\"checked\":") + (state == BST_CHECKED ? "true" : "false");
  }
  if (topLevel) {
    RECT client{};
    GetClientRect(hwnd, &client);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HWND owner = GetWindow(hwnd, GW_OWNER);
    out += ",\"client\":" + Rect(client) + ",\"pid\":" + std::to_string(pid) +
           ",\"owner\":" + std::to_string(reinterpret_cast<UINT_PTR>(owner)) +
           ",\"menu\":" + MenuBar(hwnd, context.inside) +
           ",\"glyphs_checked\":" + (context.inside != nullptr ? "true" : "false");
  } else if (context.inside != nullptr) {
    const auto key = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(hwnd));
    for (int i = 0; i < context.inside->textCount; ++i) {
      if (context.inside->texts[i].hwnd == key) out += Glyphs(context.inside->texts[i].glyphs);
    }
  }
  return out + ",\"children\":" + Children(hwnd, context) + "}";
}

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM list) {
  if (IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

std::string Dump() {
  std::vector<HWND> windows;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
  std::string out = "[";
  for (HWND hwnd : windows) {
    // The keyboard focus of the thread that owns the window, wherever it is.
    Context context;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info)) context.focus = info.hwndFocus;
    static MenuProbeAnswer inside;
    if (ReadThere(hwnd, &inside)) context.inside = &inside;
    if (out.size() > 1) out += ",";
    out += Node(hwnd, context, true);
  }
  return out + "]\n";
}

}  // namespace

// Once, or with --serve once for every line read from standard input, so that
// a caller polling the windows does not start a program each time.
int main(int argc, char** argv) {
  const bool serve = argc > 1 && std::string(argv[1]) == "--serve";
  char line[64];
  do {
    const std::string out = Dump();
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  } while (serve && std::fgets(line, sizeof line, stdin) != nullptr);
  return 0;
}
