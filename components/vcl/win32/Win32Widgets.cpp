// The USER32/GDI32 back end: each form is a top-level window of its own class,
// each control one of the system's STATIC, EDIT and BUTTON controls, the menu a
// real menu bar, and the message loop ours.
//
// No C++ error may cross a USER32 frame (with i686 MinGW's DWARF unwinding it
// could not): every window procedure and callback runs its work through
// AtEdge, which hands an escaping error to the application's default error
// report, and the message loop carries on.

// The layer's headers come before <windows.h>, whose macros (MessageBox,
// MB_OK) would otherwise rename what they declare.
#include "vcl/Application.h"
#include "vcl/Peers.h"
#include "rtl/SysUtils.h"
#include "rtl/WideText.h"

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcl::backend {
namespace {

const wchar_t kFormClass[] = L"TarvexForm";
const wchar_t kQueueClass[] = L"TarvexQueue";
constexpr UINT kRunQueued = WM_APP + 1;
constexpr int kFirstControlId = 100;
constexpr int kFirstMenuId = 1000;
constexpr WORD kMainIcon = 1;  // the ICON resource of Tarvex.rc

// Tells support about an error that reached the edge with no error report to
// take it (none yet, or the report itself failed).
void ReportEscaped(const char* what) {
  try {
    rtl::ReportToSupport(std::string("Tarvex: ") + what);
  } catch (...) {
  }
}

// Runs `work` for a window procedure or callback; an error escaping it goes to
// the application's error report and `failed` is returned instead. Nothing
// leaves here by an exception, not even from the report.
template <typename Result, typename Work>
Result AtEdge(Result failed, Work&& work) {
  Result result = failed;
  try {
    if (Application) {
      Application->Dispatch([&] { result = work(); });
    } else {
      result = work();
    }
  } catch (const std::exception& error) {
    ReportEscaped(error.what());
  } catch (...) {
    ReportEscaped("unknown error");
  }
  return result;
}

// Sizes are given at 96 dpi; the program is DPI-aware, so they are scaled to
// the screen's resolution.
int ScreenDpi() {
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return dpi;
}
int Scale(int value) { return MulDiv(value, ScreenDpi(), 96); }
int Unscale(int value) { return MulDiv(value, 96, ScreenDpi()); }
TRect Unscale(const RECT& r) {
  return {Unscale(r.left), Unscale(r.top), Unscale(r.right - r.left), Unscale(r.bottom - r.top)};
}

// The forms' font: the 8-point dialog font, 11 pixels high at 96 dpi. "MS Shell
// Dlg" is the system's name for the dialog font of its language, so Chinese
// texts are drawn on any Windows.
HFONT FormFont() {
  static HFONT font = CreateFontW(-Scale(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
  return font;
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return rtl::Utf8(text);
}

struct Control {
  HWND window;
  ControlKind kind;
  std::function<void()> onClick;
  bool windowFrameColour = false;
};

class Win32ControlPeer final : public ControlPeer {
 public:
  explicit Win32ControlPeer(Control& control) : control_(control) {}

  std::string Text() const override { return WindowText(control_.window); }
  void SetText(const std::string& text) override {
    SetWindowTextW(control_.window, rtl::Wide(text).c_str());
  }
  TRect Bounds() const override {
    RECT r;
    GetWindowRect(control_.window, &r);
    MapWindowPoints(nullptr, GetParent(control_.window), reinterpret_cast<POINT*>(&r), 2);
    return Unscale(r);
  }
  bool Checked() const override {
    return SendMessageW(control_.window, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void SetChecked(bool checked) override {
    SendMessageW(control_.window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  bool Focused() const override { return GetFocus() == control_.window; }
  void SetFocus() override { ::SetFocus(control_.window); }
  // Through the button's own window procedure, as a mouse click goes.
  void Click() override { SendMessageW(control_.window, BM_CLICK, 0, 0); }
  void UseWindowFrameColour() override {
    control_.windowFrameColour = true;
    InvalidateRect(control_.window, nullptr, TRUE);
  }

 private:
  Control& control_;
};

class Win32MenuItemPeer final : public MenuItemPeer {
 public:
  Win32MenuItemPeer(HWND form, HMENU menu, UINT id) : form_(form), menu_(menu), id_(id) {}
  std::string Caption() const override {
    wchar_t text[256] = {};
    GetMenuStringW(menu_, id_, text, 256, MF_BYCOMMAND);
    return rtl::Utf8(text);
  }
  // The message the menu bar sends when the command is chosen.
  void Click() override { SendMessageW(form_, WM_COMMAND, MAKEWPARAM(id_, 0), 0); }

 private:
  HWND form_;
  HMENU menu_;
  UINT id_;
};

// The program's other windows, disabled while a form runs modally and enabled
// again afterwards.
class DisabledWindows {
 public:
  explicit DisabledWindows(HWND modal) : modal_(modal) {
    EnumThreadWindows(GetCurrentThreadId(), &DisabledWindows::Collect,
                      reinterpret_cast<LPARAM>(this));
    for (HWND window : windows_) EnableWindow(window, FALSE);
  }
  ~DisabledWindows() {
    for (HWND window : windows_) EnableWindow(window, TRUE);
  }
  DisabledWindows(const DisabledWindows&) = delete;
  DisabledWindows& operator=(const DisabledWindows&) = delete;

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM self) {
    return AtEdge(FALSE, [&] {
      auto* disabled = reinterpret_cast<DisabledWindows*>(self);
      if (window != disabled->modal_ && IsWindowVisible(window) && IsWindowEnabled(window)) {
        disabled->windows_.push_back(window);
      }
      return TRUE;
    });
  }

  HWND modal_;
  std::vector<HWND> windows_;
};

class Win32FormPeer;
Win32FormPeer* FormOf(HWND window);
bool PreTranslate(const MSG& message);

void Pump(MSG& message) {
  if (PreTranslate(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

class Win32FormPeer final : public FormPeer {
 public:
  Win32FormPeer(const FormParams& params, Win32FormPeer* owner, std::function<void()> onClose)
      : params_(params), owner_(owner), onClose_(std::move(onClose)) {
    window_ = CreateWindowExW(0, kFormClass, rtl::Wide(params.caption).c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, Scale(params.width), Scale(params.height),
                              owner ? owner->window_ : nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_) {
      std::string text = "Cannot create the window " + params.name;
      if (const DWORD code = GetLastError(); code != 0) {
        text += " (system error " + std::to_string(code) + ": " + rtl::SysErrorMessage(code) + ")";
      }
      throw std::runtime_error(text);
    }
  }

  ~Win32FormPeer() override {
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }

  std::unique_ptr<ControlPeer> AddControl(const ControlParams& params,
                                          std::function<void()> onClick) override {
    const wchar_t* className = L"BUTTON";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    switch (params.kind) {
      case ControlKind::Label:
        className = L"STATIC";
        style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX;
        break;
      case ControlKind::Edit:
        className = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::Button:
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case ControlKind::CheckBox:
        style |= WS_TABSTOP | BS_AUTOCHECKBOX;
        break;
    }
    const int id = kFirstControlId + static_cast<int>(controls_.size());
    HWND window = CreateWindowExW(
        exStyle, className, rtl::Wide(params.text).c_str(), style, Scale(params.bounds.Left),
        Scale(params.bounds.Top), Scale(params.bounds.Width), Scale(params.bounds.Height), window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!window) throw std::runtime_error("Cannot create the control " + params.name);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
    controls_.push_back(std::make_unique<Control>(Control{window, params.kind, std::move(onClick)}));
    return std::make_unique<Win32ControlPeer>(*controls_.back());
  }

  void AddMainMenu(const std::string&) override {
    if (menu_) return;
    menu_ = CreateMenu();
    SetMenu(window_, menu_);
  }

  std::unique_ptr<MenuItemPeer> AddMenuItem(const std::string&, const std::string& caption,
                                            std::function<void()> onClick) override {
    AddMainMenu({});
    const auto id = static_cast<UINT>(kFirstMenuId + menuClicks_.size());
    AppendMenuW(menu_, MF_STRING, id, rtl::Wide(caption).c_str());
    DrawMenuBar(window_);
    menuClicks_.push_back(std::move(onClick));
    return std::make_unique<Win32MenuItemPeer>(window_, menu_, id);
  }

  std::string Caption() const override { return WindowText(window_); }
  TRect OuterBounds() const override {
    RECT r;
    GetWindowRect(window_, &r);
    return Unscale(r);
  }
  void MoveTo(int left, int top) override {
    placed_ = true;
    SetWindowPos(window_, nullptr, Scale(left), Scale(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  bool Visible() const override { return IsWindowVisible(window_) != FALSE; }
  bool Enabled() const override { return IsWindowEnabled(window_) != FALSE; }

  void Show() override {
    if (!placed_) Place();
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
  }

  void ShowModal() override {
    disabled_ = std::make_unique<DisabledWindows>(window_);
    modalEnded_ = false;
    Show();
    MSG message;
    while (!modalEnded_) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got <= 0) {
        // The application is ending: leave the loop and let the outer one see it.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      Pump(message);
    }
    FinishModal();
  }

  void EndModal() override {
    modalEnded_ = true;
    FinishModal();
    PostMessageW(window_, WM_NULL, 0, 0);  // wakes the modal loop
  }

  void Close() override { SendMessageW(window_, WM_CLOSE, 0, 0); }

  void TypeKey(TKey key) override {
    HWND target = GetFocus();
    if (!target || (target != window_ && !IsChild(window_, target))) target = window_;
    const WPARAM vk = key == TKey::Enter ? VK_RETURN : key == TKey::Escape ? VK_ESCAPE : VK_TAB;
    BYTE state[256];
    GetKeyboardState(state);
    const BYTE shift = state[VK_SHIFT];
    if (key == TKey::ShiftTab) {
      state[VK_SHIFT] = 0x80;
      SetKeyboardState(state);
    }
    PostMessageW(target, WM_KEYDOWN, vk, 1);
    PostMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001U));
    ProcessMessages();
    state[VK_SHIFT] = shift;
    SetKeyboardState(state);
  }

  // The dialog keys of a form: Tab and Shift+Tab move through the tab order,
  // Enter presses the focused push button and nothing else, Esc does nothing.
  bool HandleDialogKey(WPARAM key) {
    HWND focus = GetFocus();
    switch (key) {
      case VK_TAB: {
        if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
        const bool back = GetKeyState(VK_SHIFT) < 0;
        HWND from = focus && IsChild(window_, focus) ? focus : nullptr;
        if (HWND next = GetNextDlgTabItem(window_, from, back ? TRUE : FALSE)) {
          ::SetFocus(next);
          if (const Control* control = ControlOf(next); control && control->kind == ControlKind::Edit) {
            SendMessageW(next, EM_SETSEL, 0, -1);
          }
        }
        return true;
      }
      case VK_RETURN: {
        const Control* control = ControlOf(focus);
        if (control && control->kind == ControlKind::Button) {
          SendMessageW(window_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                       reinterpret_cast<LPARAM>(focus));
        }
        return true;
      }
      case VK_ESCAPE:
        return true;
      default:
        return false;
    }
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_COMMAND:
        OnCommand(wParam, lParam);
        return 0;
      case WM_CTLCOLORSTATIC:
        return ColourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
      case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
          HWND focus = GetFocus();
          if (focus && IsChild(window_, focus)) lastFocus_ = focus;
        } else {
          RestoreFocus();
        }
        return 0;
      case WM_SETFOCUS:
        RestoreFocus();
        return 0;
      case WM_CLOSE:
        OnClose();
        return 0;
      default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
  }

  void Attach(HWND window) { window_ = window; }
  const std::string& Name() const { return params_.name; }
  HWND Window() const { return window_; }

 private:
  const Control* ControlOf(HWND window) const {
    for (const auto& control : controls_) {
      if (control->window == window) return control.get();
    }
    return nullptr;
  }

  void OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (lParam == 0) {
      const auto index = static_cast<std::size_t>(id - kFirstMenuId);
      if (id >= kFirstMenuId && index < menuClicks_.size() && menuClicks_[index]) {
        menuClicks_[index]();
      }
      return;
    }
    if (HIWORD(wParam) != BN_CLICKED) return;
    const Control* control = ControlOf(reinterpret_cast<HWND>(lParam));
    if (control && control->onClick) control->onClick();
  }

  LRESULT ColourStatic(HDC dc, HWND child) {
    const Control* control = ControlOf(child);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(control && control->windowFrameColour ? COLOR_WINDOWFRAME
                                                                        : COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }

  void RestoreFocus() {
    HWND target = lastFocus_ && IsWindow(lastFocus_) ? lastFocus_
                                                     : GetNextDlgTabItem(window_, nullptr, FALSE);
    if (target) ::SetFocus(target);
  }

  // The frame's close button: a dialog ends its modal run, the main window
  // ends the application's message loop.
  void OnClose() {
    onClose_();
    if (params_.dialog) {
      modalEnded_ = true;
      FinishModal();
    } else {
      ShowWindow(window_, SW_HIDE);
      PostQuitMessage(0);
    }
  }

  // The other windows take input again before this one hides, so that the
  // system gives the activation back to the owner.
  void FinishModal() {
    disabled_.reset();
    if (IsWindowVisible(window_)) {
      SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (owner_ && GetActiveWindow() == nullptr) SetActiveWindow(owner_->window_);
    }
  }

  void Place() {
    placed_ = true;
    RECT area{};
    switch (params_.placement) {
      case Placement::DesktopCentre:
        area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        break;
      case Placement::OwnerCentre:
        if (owner_) {
          GetWindowRect(owner_->window_, &area);
          break;
        }
        [[fallthrough]];
      case Placement::ScreenCentre: {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcMonitor;
        break;
      }
    }
    RECT outer;
    GetWindowRect(window_, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  FormParams params_;
  Win32FormPeer* owner_;
  std::function<void()> onClose_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HWND lastFocus_ = nullptr;
  bool placed_ = false;
  bool modalEnded_ = true;
  std::unique_ptr<DisabledWindows> disabled_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::function<void()>> menuClicks_;
};

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* peer = static_cast<Win32FormPeer*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // Refused here, CreateWindowExW fails as it does when the system refuses.
    if (WindowRefused(peer->Name())) return FALSE;
    peer->Attach(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(peer));
  }
  Win32FormPeer* peer = FormOf(window);
  if (!peer) return DefWindowProcW(window, message, wParam, lParam);
  return AtEdge(LRESULT{0}, [&] { return peer->Handle(message, wParam, lParam); });
}

Win32FormPeer* FormOf(HWND window) {
  if (!window) return nullptr;
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  if (lstrcmpW(className, kFormClass) != 0) return nullptr;
  return reinterpret_cast<Win32FormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool PreTranslate(const MSG& message) {
  if (message.message != WM_KEYDOWN || !message.hwnd) return false;
  Win32FormPeer* form = FormOf(GetAncestor(message.hwnd, GA_ROOT));
  return form && AtEdge(false, [&] { return form->HandleDialogKey(message.wParam); });
}

// Tasks for the message loop, run by a message-only window so that any loop,
// a message box's included, runs them.
std::deque<std::function<void()>>& QueuedTasks() {
  static std::deque<std::function<void()>> tasks;
  return tasks;
}

HWND QueueWindow() {
  static HWND window = CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
  return window;
}

LRESULT CALLBACK QueueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kRunQueued) return DefWindowProcW(window, message, wParam, lParam);
  return AtEdge(LRESULT{0}, [] {
    auto& tasks = QueuedTasks();
    if (tasks.empty()) return LRESULT{0};
    std::function<void()> task = std::move(tasks.front());
    tasks.pop_front();
    task();
    return LRESULT{0};
  });
}

void RegisterClasses() {
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = &FormProc;
  form.hInstance = GetModuleHandleW(nullptr);
  form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The program's own icon (resource 1, the first icon Explorer shows) in the
  // frames and on the taskbar, at the sizes the system asks for; a program
  // without one (a test) gets the system's.
  const HINSTANCE self = GetModuleHandleW(nullptr);
  form.hIcon = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(kMainIcon), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  form.hIconSm = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(kMainIcon), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (!form.hIcon) form.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  form.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  form.lpszClassName = kFormClass;
  RegisterClassExW(&form);

  WNDCLASSEXW queue{};
  queue.cbSize = sizeof queue;
  queue.lpfnWndProc = &QueueProc;
  queue.hInstance = GetModuleHandleW(nullptr);
  queue.lpszClassName = kQueueClass;
  RegisterClassExW(&queue);
}

}  // namespace

std::unique_ptr<FormPeer> NewFormPeer(const FormParams& params, FormPeer* owner,
                                      std::function<void()> onClose) {
  return std::make_unique<Win32FormPeer>(params, static_cast<Win32FormPeer*>(owner),
                                         std::move(onClose));
}

void RunMessageLoop(FormPeer& mainForm) {
  mainForm.Show();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) Pump(message);
}

void ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Pump(message);
  }
}

void SetApplicationIcon(const unsigned char*, std::size_t) {}

void Queue(std::function<void()> task) {
  QueuedTasks().push_back(std::move(task));
  PostMessageW(QueueWindow(), kRunQueued, 0, 0);
}

}  // namespace vcl::backend

namespace vcl {

TWidgetLibrary::TWidgetLibrary(int&, char**) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  backend::RegisterClasses();
}

TWidgetLibrary::~TWidgetLibrary() = default;

}  // namespace vcl
