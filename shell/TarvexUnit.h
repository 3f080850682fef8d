#pragma once

// The main window: no content of its own beyond its menu of two commands.

#include "vcl/Forms.h"

class TToolFrm : public vcl::TForm {
 public:
  TToolFrm();

  vcl::TMainMenu mmtool;
  vcl::TMenuItem mniSetBaseItems;
  vcl::TMenuItem mniMDBClear;

  void mniSetBaseItemsClick();
  void mniMDBClearClick();
};
