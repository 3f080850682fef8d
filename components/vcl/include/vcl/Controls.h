#pragma once

// The controls a form holds: labels, single-line edits, push buttons and check
// boxes. Each is created on its form, which owns it; the tab order is the order
// in which a form creates its edits, buttons and check boxes.

#include <functional>
#include <memory>
#include <string>

#include "vcl/Peers.h"
#include "vcl/Types.h"

namespace vcl {

class TForm;

class TControl {
 public:
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return name_; }
  TRect BoundsRect() const { return peer_->Bounds(); }
  bool Focused() const { return peer_->Focused(); }
  void SetFocus() { peer_->SetFocus(); }

 protected:
  TControl(TForm& form, backend::ControlParams params, std::function<void()> onClick = {});

  std::string TextOfPeer() const { return peer_->Text(); }
  void SetTextOfPeer(const std::string& text) { peer_->SetText(text); }
  backend::ControlPeer& Peer() { return *peer_; }
  const backend::ControlPeer& Peer() const { return *peer_; }

 private:
  std::string name_;
  std::unique_ptr<backend::ControlPeer> peer_;
};

class TLabel : public TControl {
 public:
  TLabel(TForm& form, std::string name, TRect bounds, std::string caption);
  std::string Caption() const { return TextOfPeer(); }
  // The label's own font: the form's, in the system's window-frame colour.
  void UseWindowFrameColour() { Peer().UseWindowFrameColour(); }
};

class TEdit : public TControl {
 public:
  TEdit(TForm& form, std::string name, TRect bounds, std::string text);
  std::string Text() const { return TextOfPeer(); }
  void SetText(const std::string& text) { SetTextOfPeer(text); }
};

// A push button that is never its form's default or cancel button: Enter
// presses it only while it has the focus, and Esc never does.
class TButton : public TControl {
 public:
  TButton(TForm& form, std::string name, TRect bounds, std::string caption);
  std::string Caption() const { return TextOfPeer(); }
  // Presses the button as a click does; OnClick runs through the application's
  // error report.
  void Click() { Peer().Click(); }
  std::function<void()> OnClick;
};

class TCheckBox : public TControl {
 public:
  TCheckBox(TForm& form, std::string name, TRect bounds, std::string caption);
  std::string Caption() const { return TextOfPeer(); }
  bool Checked() const { return Peer().Checked(); }
  void SetChecked(bool checked) { Peer().SetChecked(checked); }
  // Toggles the box as a click does.
  void Click() { Peer().Click(); }
};

}  // namespace vcl
