#pragma once

// A form: a top-level window with a caption, an outer size and a placement,
// holding controls and, for the main window, a menu bar. Its look is the
// system's button face and the 8-point dialog font (11 pixels high at 96 dpi);
// its frame is sizeable, with the system menu and the minimise and maximise
// buttons.

#include <memory>
#include <string>

#include "vcl/Controls.h"
#include "vcl/Menus.h"
#include "vcl/Peers.h"
#include "vcl/Types.h"

namespace vcl {

class TForm {
 public:
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Name() const { return name_; }
  TForm* Owner() const { return owner_; }
  std::string Caption() const { return peer_->Caption(); }
  // Frame included, on the screen.
  TRect OuterBounds() const { return peer_->OuterBounds(); }
  // Moves the frame's top left corner there, as dragging the caption does.
  void MoveTo(int left, int top) { peer_->MoveTo(left, top); }
  bool Visible() const { return peer_->Visible(); }
  // False while another form runs modally.
  bool Enabled() const { return peer_->Enabled(); }

  void Show() { peer_->Show(); }
  // Shows the form and returns once it closes, with how it closed. Its owner
  // and the program's other forms take no input meanwhile.
  int ShowModal();
  // Ends the modal run (or hides a form shown normally) with `result`.
  void SetModalResult(int result);
  int ModalResult() const { return modalResult_; }
  // As the frame's close button does: a dialog ends with mrCancel, the main
  // form ends the application's message loop.
  void Close() { peer_->Close(); }
  // Types `key` into the focused control, as the keyboard does; the events it
  // causes are handled before this returns.
  void TypeKey(TKey key) { peer_->TypeKey(key); }

  backend::FormPeer& Peer() { return *peer_; }

 protected:
  // A dialog form, owned by `owner` (nullptr: none).
  TForm(TForm* owner, std::string name, std::string caption, int width, int height,
        Placement placement);
  // The application's main window.
  TForm(std::string name, std::string caption, int width, int height);

 private:
  TForm(TForm* owner, backend::FormParams params);

  std::string name_;
  TForm* owner_;
  int modalResult_ = mrNone;
  std::unique_ptr<backend::FormPeer> peer_;
};

// How many forms exist now.
int FormCount();

}  // namespace vcl
