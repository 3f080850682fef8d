#include "SetBaseItemsUnit.h"

#include <string>

#include "BaseItemsOptionUnit.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/MessageBoxes.h"

namespace {

// "1" and "0", byte for byte, are the only texts a switch understands; any other
// leaves the value as it was.
void ReadSwitch(const vcl::TEdit& edit, bool& value) {
  const std::string text = edit.Text();
  if (text == "1") {
    value = true;
  } else if (text == "0") {
    value = false;
  }
}

}  // namespace

// The edits and buttons are created in their tab order.
TBaseItemsFrm::TBaseItemsFrm(vcl::TForm* owner)
    : vcl::TForm(owner, "BaseItemsFrm", "基本设置", 455, 283, vcl::Placement::OwnerCentre),
      lbl1(*this, "lbl1", {32, 24, 153, 13}, "门卡起始时间的提前量:"),
      edtDelayMinutes(*this, "edtDelayMinutes", {200, 19, 121, 21}, "0"),
      lbl2(*this, "lbl2", {32, 64, 153, 13}, "门卡结束时间的延迟量:"),
      edtDelayMinutes2(*this, "edtDelayMinutes2", {200, 56, 121, 21}, "0"),
      lbl3(*this, "lbl3", {32, 104, 233, 13}, "启用本地数据库记录上一次发卡时间:"),
      edtUseNativeDoorlockDb(*this, "edtUseNativeDoorlockDb", {272, 96, 121, 21}, "1"),
      lbl5(*this, "lbl5", {272, 128, 105, 13}, "1启用，0不启用"),
      lbl4(*this, "lbl4", {32, 160, 193, 13}, "启用本地数据库记录发卡记录:"),
      edtSaveDoorlockRecord(*this, "edtSaveDoorlockRecord", {232, 152, 121, 21}, "1"),
      lbl6(*this, "lbl6", {232, 184, 105, 13}, "1启用，0不启用"),
      btnOK(*this, "btnOK", {104, 208, 75, 25}, "确认"),
      btnCancel(*this, "btnCancel", {232, 208, 75, 25}, "取消") {
  lbl5.UseWindowFrameColour();
  lbl6.UseWindowFrameColour();
  btnOK.OnClick = [this] { btnOKClick(); };
  btnCancel.OnClick = [this] { btnCancelClick(); };
  vcl::Application->Dispatch([this] { FormCreate(); });
}

void TBaseItemsFrm::FormCreate() {
  edtDelayMinutes.SetText(std::to_string(BaseItemsOption->DelayMinutes));
  edtDelayMinutes2.SetText(std::to_string(BaseItemsOption->DelayMinutes2));
  edtUseNativeDoorlockDb.SetText(BaseItemsOption->UseNativeDoorlockDb ? "1" : "0");
  edtSaveDoorlockRecord.SetText(BaseItemsOption->SaveDoorlockRecord ? "1" : "0");
}

void TBaseItemsFrm::btnOKClick() {
  BaseItemsOption->DelayMinutes = rtl::StrToInt(edtDelayMinutes.Text());
  BaseItemsOption->DelayMinutes2 = rtl::StrToInt(edtDelayMinutes2.Text());
  ReadSwitch(edtUseNativeDoorlockDb, BaseItemsOption->UseNativeDoorlockDb);
  ReadSwitch(edtSaveDoorlockRecord, BaseItemsOption->SaveDoorlockRecord);
  BaseItemsOption->SaveOptions();
  vcl::Application->MessageBox("请重新启动程序,以启用设置的参数！", "提示",
                               vcl::MB_OK | vcl::MB_ICONINFORMATION);
  SetModalResult(vcl::mrOk);
}

void TBaseItemsFrm::btnCancelClick() { SetModalResult(vcl::mrCancel); }
