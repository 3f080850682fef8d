#include "OperateMDB.h"

#include "MessageMDBUnit.h"
#include "vcl/Application.h"

// The box is created unticked, and before the button for the tab order.
TMDBClearFrm::TMDBClearFrm(vcl::TForm* owner)
    : vcl::TForm(owner, "MDBClearFrm", "数据库清空", 292, 213, vcl::Placement::OwnerCentre),
      chkClearMDB(*this, "chkClearMDB", {80, 64, 129, 17}, "清空Client数据库"),
      btnOK(*this, "btnOK", {96, 112, 75, 25}, "确认") {
  btnOK.OnClick = [this] { btnOKClick(); };
}

void TMDBClearFrm::btnOKClick() {
  if (!chkClearMDB.Checked()) return;
  if (MessageMDB->ClearRoomTable()) vcl::ShowMessage("Client.mdb数据清空");
}
