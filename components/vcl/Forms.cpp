/*
 * Counts live forms, records which window name tests make the system refuse, and runs modal forms
 * while keeping the application's modal stack in step with the peer's modal loop.
 */
#include "vcl/Forms.h"

#include "vcl/Application.h"

namespace vcl {
namespace {
int formCount = 0;
std::string refusedWindows;
}  // namespace

namespace backend {
void RefuseWindowsNamed(std::string name) { refusedWindows = std::move(name); }
bool WindowRefused(const std::string& name) { return !name.empty() && name == refusedWindows; }
}  // namespace backend

int FormCount() { return formCount; }

TForm::TForm(TForm* owner, backend::FormParams params)
    : name_(params.name),
      owner_(owner),
      peer_(backend::NewFormPeer(params, owner ? &owner->Peer() : nullptr, [this] {
        // A close after SetModalResult keeps that result; any other close ends a dialog with
        // mrCancel.
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
      })) {
  // Counted only after the peer exists, so a form whose window creation throws is neither counted
  // nor uncounted.
  ++formCount;
}

TForm::TForm(TForm* owner, std::string name, std::string caption, int width, int height,
             Placement placement)
    : TForm(owner, {std::move(name), std::move(caption), width, height, placement, true}) {}

TForm::TForm(std::string name, std::string caption, int width, int height)
    : TForm(nullptr,
            {std::move(name), std::move(caption), width, height, Placement::DesktopCentre, false}) {}

TForm::~TForm() { --formCount; }

int TForm::ShowModal() {
  modalResult_ = mrNone;
  Application->BeginModal(*this);
  try {
    peer_->ShowModal();
  } catch (...) {
    Application->EndModal(*this);
    throw;
  }
  Application->EndModal(*this);
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  return modalResult_;
}

void TForm::SetModalResult(int result) {
  // Set before the peer ends its loop, so ShowModal returns this value.
  modalResult_ = result;
  peer_->EndModal();
}

}  // namespace vcl
