/*
 * Creates each control's peer through its form's peer, which attaches it to the native window;
 * buttons also hand the peer a callback that runs OnClick.
 */
#include "vcl/Controls.h"

#include "vcl/Application.h"
#include "vcl/Forms.h"

namespace vcl {

TControl::TControl(TForm& form, backend::ControlParams params, std::function<void()> onClick)
    : name_(params.name), peer_(form.Peer().AddControl(params, std::move(onClick))) {}

TLabel::TLabel(TForm& form, std::string name, TRect bounds, std::string caption)
    : TControl(form, {backend::ControlKind::Label, std::move(name), bounds, std::move(caption)}) {}

TEdit::TEdit(TForm& form, std::string name, TRect bounds, std::string text)
    : TControl(form, {backend::ControlKind::Edit, std::move(name), bounds, std::move(text)}) {}

TButton::TButton(TForm& form, std::string name, TRect bounds, std::string caption)
    : TControl(form, {backend::ControlKind::Button, std::move(name), bounds, std::move(caption)},
               [this] {
                 if (OnClick) OnClick();
               }) {}

TCheckBox::TCheckBox(TForm& form, std::string name, TRect bounds, std::string caption)
    : TControl(form,
               {backend::ControlKind::CheckBox, std::move(name), bounds, std::move(caption)}) {}

}  // namespace vcl
