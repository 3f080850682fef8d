#include <gtest/gtest.h>

#include <functional>

#include "BaseItemsOptionUnit.h"
#include "RecordingMessageBoxes.h"
#include "SetBaseItemsUnit.h"
#include "TarvexUnit.h"
#include "TempFolder.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"

namespace {

using testing_support::RecordingMessageBoxes;
using tarvex::test::TempFolder;

// Runs `inside` once the command's dialog is up in its modal loop.
void WhileModal(const std::function<void(vcl::TForm*)>& inside) {
  vcl::Application->Queue([inside] { inside(vcl::Application->ModalForm()); });
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    BaseItemsOptionUnit::Initialization(dir.Directory());
    form.Show();
  }
  TempFolder dir;
  RecordingMessageBoxes boxes;
  TToolFrm form;
};

TEST_F(MainWindow, HasItsCaptionSizeAndTwoTopLevelCommands) {
  EXPECT_EQ(form.Caption(), "ToolFrm");
  EXPECT_EQ(form.Name(), "ToolFrm");
  EXPECT_EQ(form.OuterBounds().Width, 423);
  EXPECT_EQ(form.OuterBounds().Height, 249);
  EXPECT_EQ(form.mmtool.Name(), "mmtool");
  const auto& items = form.mmtool.Items();
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items[0], &form.mniSetBaseItems);
  EXPECT_EQ(items[0]->Caption(), "设置");
  EXPECT_EQ(items[1], &form.mniMDBClear);
  EXPECT_EQ(items[1]->Caption(), "数据库");
}

TEST_F(MainWindow, SettingsCommandRunsAFreshModalDialogEachTimeAndDestroysIt) {
  const int formsBefore = vcl::FormCount();
  for (int value : {4, 9}) {
    BaseItemsOption->DelayMinutes = value;
    bool seen = false;
    WhileModal([&](vcl::TForm* modal) {
      auto* dialog = dynamic_cast<TBaseItemsFrm*>(modal);
      ASSERT_NE(dialog, nullptr);
      seen = true;
      EXPECT_EQ(dialog->Owner(), &form);
      EXPECT_FALSE(form.Enabled()) << "the main window takes input while the dialog runs";
      EXPECT_TRUE(dialog->Visible());
      EXPECT_EQ(dialog->edtDelayMinutes.Text(), std::to_string(value));
      dialog->btnCancel.Click();
    });
    form.mniSetBaseItems.Click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(vcl::FormCount(), formsBefore) << "the dialog outlived its command";
    EXPECT_TRUE(form.Enabled());
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MainWindow, ClearingCommandRunsItsDialogUntickedOverTheMainWindow) {
  bool seen = false;
  WhileModal([&](vcl::TForm* modal) {
    ASSERT_NE(modal, nullptr);
    seen = true;
    EXPECT_EQ(modal->Name(), "MDBClearFrm");
    EXPECT_EQ(modal->Owner(), &form);
    EXPECT_FALSE(form.Enabled());
    modal->Close();
  });
  form.mniMDBClear.Click();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
