// The system's own message boxes.

// The layer's names come first: <windows.h> defines MB_OK and friends, and
// MessageBox, as macros.
#include "vcl/MessageBoxes.h"
#include "rtl/WideText.h"

#include <windows.h>
#undef MessageBox

namespace vcl {
namespace {

class Win32MessageBoxes final : public MessageBoxes {
 public:
  // Owned by the active window, which the box disables while it is up; with no
  // window active, every window of the program is disabled instead.
  int MessageBox(BoxOwner owner, const std::string& text, const std::string& caption,
                 unsigned flags) override {
    HWND window = owner == BoxOwner::ActiveWindow ? GetActiveWindow() : nullptr;
    UINT style = flags;
    if (owner == BoxOwner::ActiveWindow && !window) style |= MB_TASKMODAL;
    return MessageBoxW(window, rtl::Wide(text).c_str(), rtl::Wide(caption).c_str(), style);
  }

  // The system's box with one OK button is the plain message dialog: Enter and
  // Esc both close it, and it has no icon.
  void ShowMessage(const std::string& text, const std::string& caption) override {
    HWND window = GetActiveWindow();
    MessageBoxW(window, rtl::Wide(text).c_str(), rtl::Wide(caption).c_str(),
                MB_OK | (window ? 0U : static_cast<UINT>(MB_TASKMODAL)));
  }
};

}  // namespace

namespace backend {

MessageBoxes& SystemMessageBoxes() {
  static Win32MessageBoxes boxes;
  return boxes;
}

}  // namespace backend
}  // namespace vcl
