// A small window with one control of each kind the program's forms use, for
// checking what the window probe reads: a menu bar, a label, an edit, a check
// box and a button that shows a message box. Wide calls only, Chinese texts.

#include <windows.h>

namespace {

constexpr int kOk = 100;
constexpr int kTick = 101;
constexpr int kMenuFirst = 200;

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, RECT r, int id) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right, r.bottom, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

LRESULT CALLBACK Frame(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      Child(hwnd, L"STATIC", L"门卡起始时间:", 0, {16, 20, 120, 16}, 1);
      HWND edit = Child(hwnd, L"EDIT", L"12", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, {150, 16, 100, 22}, 2);
      HWND tick = Child(hwnd, L"BUTTON", L"清空", WS_TABSTOP | BS_AUTOCHECKBOX, {16, 56, 120, 18}, kTick);
      SendMessageW(tick, BM_SETCHECK, BST_CHECKED, 0);
      Child(hwnd, L"BUTTON", L"确认", WS_TABSTOP | BS_PUSHBUTTON, {150, 90, 75, 25}, kOk);
      SetFocus(edit);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kOk) MessageBoxW(hwnd, L"完成了", L"提示", MB_OK | MB_ICONINFORMATION);
      if (LOWORD(wParam) == kMenuFirst + 1) MessageBoxW(hwnd, L"第二项", L"菜单", MB_OK);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Frame;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"ProbeTarget";
  RegisterClassW(&wc);
  HMENU menu = CreateMenu();
  AppendMenuW(menu, MF_STRING, kMenuFirst, L"设置");
  AppendMenuW(menu, MF_STRING, kMenuFirst + 1, L"数据库");
  HWND hwnd = CreateWindowExW(0, L"ProbeTarget", L"探针目标", WS_OVERLAPPEDWINDOW, 100, 80, 320, 200, nullptr, menu,
                              instance, nullptr);
  ShowWindow(hwnd, show);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
