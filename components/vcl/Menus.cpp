/*
 * Adds the menu bar and its commands to the form's peer; the bar lists its items as pointers it
 * does not own.
 */
#include "vcl/Menus.h"

#include "vcl/Application.h"
#include "vcl/Forms.h"

namespace vcl {

TMainMenu::TMainMenu(TForm& form, std::string name) : form_(form), name_(std::move(name)) {
  form_.Peer().AddMainMenu(name_);
}

TMenuItem::TMenuItem(TMainMenu& menu, std::string name, std::string caption)
    : name_(std::move(name)),
      peer_(menu.form_.Peer().AddMenuItem(name_, caption, [this] {
        if (OnClick) OnClick();
      })) {
  menu.items_.push_back(this);
}

}  // namespace vcl
