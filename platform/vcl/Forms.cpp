#include "vcl/Forms.h"

#include "vcl/Application.h"

namespace vcl {
namespace {
int formCount = 0;
}  // namespace

int FormCount() { return formCount; }

TForm::TForm(TForm* owner, backend::FormSpec spec)
    : name_(spec.name),
      owner_(owner),
      peer_(backend::NewFormPeer(spec, owner ? &owner->Peer() : nullptr, [this] {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
      })) {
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
  modalResult_ = result;
  peer_->EndModal();
}

}  // namespace vcl
