#include "TarvexUnit.h"

#include <memory>

#include "OperateMDB.h"
#include "SetBaseItemsUnit.h"

namespace {

// Creates the dialog owned by the main window, runs it modally and destroys it,
// also when showing it raises.
template <typename Dialog>
void RunDialog(vcl::TForm* owner) {
  const std::unique_ptr<Dialog> dialog = std::make_unique<Dialog>(owner);
  dialog->ShowModal();
}

}  // namespace

// Top-level commands in their own right: no sub-items, no shortcut keys.
TToolFrm::TToolFrm()
    : vcl::TForm("ToolFrm", "ToolFrm", 423, 249),
      mmtool(*this, "mmtool"),
      mniSetBaseItems(mmtool, "mniSetBaseItems", "设置"),
      mniMDBClear(mmtool, "mniMDBClear", "数据库") {
  mniSetBaseItems.OnClick = [this] { mniSetBaseItemsClick(); };
  mniMDBClear.OnClick = [this] { mniMDBClearClick(); };
}

void TToolFrm::mniSetBaseItemsClick() { RunDialog<TBaseItemsFrm>(this); }

void TToolFrm::mniMDBClearClick() { RunDialog<TMDBClearFrm>(this); }
