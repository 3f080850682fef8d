#pragma once

// A form's menu bar and its top-level commands.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Peers.h"

namespace vcl {

class TForm;
class TMainMenu;

class TMenuItem {
 public:
  // Appends a command to `menu`'s bar.
  TMenuItem(TMainMenu& menu, std::string name, std::string caption);
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  const std::string& Name() const { return name_; }
  std::string Caption() const { return peer_->Caption(); }
  // Chooses the command as the menu bar does; OnClick runs through the
  // application's error report.
  void Click() { peer_->Click(); }
  std::function<void()> OnClick;

 private:
  std::string name_;
  std::unique_ptr<backend::MenuItemPeer> peer_;
};

class TMainMenu {
 public:
  // Gives `form` its menu bar.
  TMainMenu(TForm& form, std::string name);
  TMainMenu(const TMainMenu&) = delete;
  TMainMenu& operator=(const TMainMenu&) = delete;

  const std::string& Name() const { return name_; }
  // The commands on the bar, in order.
  const std::vector<TMenuItem*>& Items() const { return items_; }

 private:
  friend class TMenuItem;
  TForm& form_;
  std::string name_;
  std::vector<TMenuItem*> items_;
};

}  // namespace vcl
