#pragma once

// The database clearing dialog: the room table is emptied only when the box is
// ticked and the button pressed.

#include "vcl/Forms.h"

class TMDBClearFrm : public vcl::TForm {
 public:
  explicit TMDBClearFrm(vcl::TForm* owner);

  vcl::TCheckBox chkClearMDB;
  vcl::TButton btnOK;

  void btnOKClick();
};
