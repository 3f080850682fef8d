#pragma once

// The basic settings dialog: the four door-lock settings as plain text fields.

#include "vcl/Forms.h"

class TBaseItemsFrm : public vcl::TForm {
 public:
  explicit TBaseItemsFrm(vcl::TForm* owner);

  vcl::TLabel lbl1;
  vcl::TEdit edtDelayMinutes;
  vcl::TLabel lbl2;
  vcl::TEdit edtDelayMinutes2;
  vcl::TLabel lbl3;
  vcl::TEdit edtUseNativeDoorlockDb;
  vcl::TLabel lbl5;
  vcl::TLabel lbl4;
  vcl::TEdit edtSaveDoorlockRecord;
  vcl::TLabel lbl6;
  vcl::TButton btnOK;
  vcl::TButton btnCancel;

  void FormCreate();
  void btnOKClick();
  void btnCancelClick();
};
