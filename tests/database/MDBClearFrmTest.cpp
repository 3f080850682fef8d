/*
 * Drives the database-clearing dialog TMDBClearFrm the way a user would, with clicks, key presses
 * and focus changes, and checks what it shows and what it does to Client.mdb. Each test gets a
 * fresh temporary folder holding a sample Client.mdb with 30 rooms, and the database module is
 * started on that folder before the test and shut down after it. Boxes are recorded rather than
 * shown. Comparing the file's bytes before and after is how a test proves nothing was written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "MessageMDBUnit.h"
#include "OperateMDB.h"
#include "RecordingMessageBoxes.h"
#include "FileBytes.h"
#include "TempFolder.h"
#include "TestSupport.h"
#include "vcl/Forms.h"
#include "tool/SampleDatabase.h"

namespace {

using tarvex::test::ReadBytes;
using testing_support::RecordingMessageBoxes;
using tarvex::test::TempFolder;

const char* const kCleared = "Client.mdb数据清空";

class ClearingDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    jet::writer::CreateSampleClientDatabase(DatabasePath(), 30);
    MessageMDBUnit::Initialization(dir.Directory());
  }
  void TearDown() override { MessageMDBUnit::Finalization(); }

  std::string DatabasePath() const { return dir.File("Client.mdb"); }

  // The form has no owner and is shown without a modal loop, so the test keeps driving it directly
  // after Open returns.
  std::unique_ptr<TMDBClearFrm> Open() {
    auto form = std::make_unique<TMDBClearFrm>(nullptr);
    form->Show();
    return form;
  }

  TempFolder dir;
  RecordingMessageBoxes boxes;
};

TEST_F(ClearingDialog, OpensUntickedWithItsCaptionAndControls) {
  auto form = Open();
  EXPECT_EQ(form->Caption(), "数据库清空");
  EXPECT_EQ(form->Name(), "MDBClearFrm");
  EXPECT_FALSE(form->chkClearMDB.Checked());
  EXPECT_EQ(form->chkClearMDB.Caption(), "清空Client数据库");
  EXPECT_EQ(form->chkClearMDB.BoundsRect(), (vcl::TRect{80, 64, 129, 17}));
  EXPECT_TRUE(form->chkClearMDB.Focused()) << "the box has the focus on opening";
  EXPECT_EQ(form->btnOK.Caption(), "确认");
  EXPECT_EQ(form->btnOK.BoundsRect(), (vcl::TRect{96, 112, 75, 25}));
  EXPECT_EQ(form->OuterBounds().Width, 292);
  EXPECT_EQ(form->OuterBounds().Height, 213);
}

TEST_F(ClearingDialog, KeysMoveBetweenBoxAndButtonAndNeverCloseTheDialog) {
  const std::string before = ReadBytes(DatabasePath());
  auto form = Open();
  form->chkClearMDB.SetFocus();
  form->TypeKey(vcl::TKey::Tab);
  EXPECT_TRUE(form->btnOK.Focused());
  form->TypeKey(vcl::TKey::Tab);
  EXPECT_TRUE(form->chkClearMDB.Focused());
  // Enter on the focused box neither ticks it nor presses the button, and Escape does not close
  // the dialog.
  form->TypeKey(vcl::TKey::Enter);
  form->TypeKey(vcl::TKey::Escape);
  EXPECT_TRUE(form->Visible());
  EXPECT_FALSE(form->chkClearMDB.Checked());
  // Enter on the focused button with the box unticked: still nothing.
  form->btnOK.SetFocus();
  form->TypeKey(vcl::TKey::Enter);
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(ReadBytes(DatabasePath()), before);
}

TEST_F(ClearingDialog, EnterOnTheFocusedButtonClearsWhenTicked) {
  auto form = Open();
  form->chkClearMDB.Click();
  EXPECT_TRUE(form->chkClearMDB.Checked()) << "a click ticks the box";
  form->btnOK.SetFocus();
  // With the button focused, Enter acts like a click: the success message is shown once and the
  // dialog stays open.
  form->TypeKey(vcl::TKey::Enter);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kCleared}));
  EXPECT_EQ(boxes.boxes[0].caption, "Tarvex");
  EXPECT_TRUE(form->Visible());
}

TEST_F(ClearingDialog, UntickedPressChangesNothingAndShowsNothing) {
  const std::string before = ReadBytes(DatabasePath());
  auto form = Open();
  form->btnOK.Click();
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(ReadBytes(DatabasePath()), before);
  EXPECT_TRUE(form->Visible());
}

TEST_F(ClearingDialog, TickedPressEmptiesTheRoomTableAndSaysSoEachTime) {
  const bool haveTools = jet::test::HaveMdbTools();
  const std::string neighbourBefore =
      haveTools ? jet::test::MdbExport(DatabasePath(), "T_Building") : "";
  auto form = Open();
  form->chkClearMDB.SetChecked(true);
  form->btnOK.Click();
  // A second press on the already empty table still succeeds and repeats the message.
  form->btnOK.Click();

  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kCleared, kCleared}));
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(form->chkClearMDB.Checked());
  // The skip comes after the box checks, so those still count when mdbtools is missing; only the
  // independent reading of the file is skipped.
  if (!haveTools) GTEST_SKIP() << "mdbtools is not installed: the independent check was skipped";
  EXPECT_EQ(jet::test::CountExportedRows(jet::test::MdbExport(DatabasePath(), "T_Room")), 0U);
  EXPECT_EQ(jet::test::MdbExport(DatabasePath(), "T_Building"), neighbourBefore);
  if (jet::test::HaveMdbReader()) {
    const auto tables = jet::test::MdbReaderTables(DatabasePath());
    EXPECT_NE(tables.at("T_Room").find("\"rows\":[]"), std::string::npos) << tables.at("T_Room");
  }
}

TEST_F(ClearingDialog, AFailedDeleteShowsTheProvidersMessageAndNoSuccess) {
  auto form = Open();
  form->chkClearMDB.SetChecked(true);
  // Another file in the database's place makes every statement fail.
  std::filesystem::resize_file(DatabasePath(), 100);
  form->btnOK.Click();
  ASSERT_EQ(boxes.boxes.size(), 1U);
  EXPECT_NE(boxes.boxes[0].text, kCleared);
  EXPECT_FALSE(boxes.boxes[0].text.empty());
}

TEST_F(ClearingDialog, ReopeningShowsTheBoxUntickedAgain) {
  {
    auto form = Open();
    form->chkClearMDB.SetChecked(true);
    // Leaving the block destroys this form, so the next Open builds a new one and the tick does
    // not carry over.
    form->Close();
  }
  auto again = Open();
  EXPECT_FALSE(again->chkClearMDB.Checked());
}

}  // namespace
