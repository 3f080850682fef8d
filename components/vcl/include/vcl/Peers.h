#pragma once

// What a widget back end provides to the component classes: a native
// counterpart ("peer") for each form, control and menu item. The component
// classes hold no toolkit type; one back end is linked in, Qt Widgets on Linux
// or USER32/GDI32 on Windows.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "vcl/Types.h"

namespace vcl::backend {

enum class ControlKind { Label, Edit, Button, CheckBox };

struct ControlParams {
  ControlKind kind;
  std::string name;
  TRect bounds;  // inside the form's client area, at 96 dpi
  std::string text;
};

class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual TRect Bounds() const = 0;
  virtual bool Checked() const = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual bool Focused() const = 0;
  virtual void SetFocus() = 0;
  // Presses the control the way the toolkit does for a mouse click.
  virtual void Click() = 0;
  // Draws the text in the system's window-frame colour.
  virtual void UseWindowFrameColour() = 0;
};

class MenuItemPeer {
 public:
  virtual ~MenuItemPeer() = default;
  virtual std::string Caption() const = 0;
  // Chooses the command as the menu bar does.
  virtual void Click() = 0;
};

class FormPeer {
 public:
  virtual ~FormPeer() = default;

  // `onClick` runs when a person presses the control (buttons and check boxes).
  virtual std::unique_ptr<ControlPeer> AddControl(const ControlParams& params,
                                                  std::function<void()> onClick) = 0;
  virtual void AddMainMenu(const std::string& name) = 0;
  virtual std::unique_ptr<MenuItemPeer> AddMenuItem(const std::string& name,
                                                    const std::string& caption,
                                                    std::function<void()> onClick) = 0;

  virtual std::string Caption() const = 0;
  virtual TRect OuterBounds() const = 0;  // frame included, on the screen
  virtual void MoveTo(int left, int top) = 0;  // the frame's top left corner
  virtual bool Visible() const = 0;
  // False while another form runs modally.
  virtual bool Enabled() const = 0;

  virtual void Show() = 0;
  // Runs the form modally until EndModal or a close by its frame; the other
  // forms take no input meanwhile.
  virtual void ShowModal() = 0;
  virtual void EndModal() = 0;
  // As the frame's close button does.
  virtual void Close() = 0;
  // Delivers `key` to the focused control as the keyboard does.
  virtual void TypeKey(TKey key) = 0;
};

struct FormParams {
  std::string name;
  std::string caption;
  int width;   // outer size, frame included, at 96 dpi
  int height;
  Placement placement;
  bool dialog;  // a dialog form rather than the application's main window
};

// For tests: the system refuses the windows of forms named `name` (empty:
// none), as a desktop without a display or an exhausted desktop heap refuses
// them. On Windows the window's creation itself fails; Qt, which has no such
// failure of its own, raises what the Windows back end raises then.
void RefuseWindowsNamed(std::string name);
bool WindowRefused(const std::string& name);

// `onClose` runs when the form closes by any means other than EndModal.
std::unique_ptr<FormPeer> NewFormPeer(const FormParams& params, FormPeer* owner,
                                      std::function<void()> onClose);

// The icon of the forms' frames, from the bytes of a .ico file (Qt only: the
// Windows back end takes the program's icon resource).
void SetApplicationIcon(const unsigned char* ico, std::size_t size);

// The application's message loop for its main form, and the pieces of it a
// test needs.
void RunMessageLoop(FormPeer& mainForm);
void ProcessMessages();
void Queue(std::function<void()> task);

}  // namespace vcl::backend
