/*
 * Checks the application layer's shared behaviour: how the title is derived from the executable's
 * name, how an error message becomes box text, and how exceptions from dispatched calls, button
 * handlers and queued tasks are caught and shown while the message loop keeps running. Each test
 * that can show a box builds a RecordingMessageBoxes first, and the assertions read its recorded
 * kind, text, caption and flags. The modal tests queue work with Application->Queue before calling
 * ShowModal, so that work runs inside the modal loop and ends it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "RecordingMessageBoxes.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"
#include "vcl/MessageBoxes.h"

namespace {

using testing_support::RecordingMessageBoxes;
using testing_support::ShownBox;

struct TitleCase {
  const char* exeName;
  const char* title;
};

class ApplicationTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitle, IsTheFileNameCutAtItsFirstDotWithTheRestInLowerCase) {
  EXPECT_EQ(vcl::ApplicationTitle(GetParam().exeName), GetParam().title);
}

// Only the file name counts: in /opt/my.dir/Tool.Main.exe the dot in the folder is ignored and the
// name is cut at its first dot, giving Tool. TARVEX becomes Tarvex while tarvex stays tarvex, so
// the first letter is kept as it is and only the rest is lowered. In .hidden the first dot is at
// position 0, so the title is empty.
INSTANTIATE_TEST_SUITE_P(Cases, ApplicationTitle,
                         ::testing::Values(TitleCase{"/opt/client/Tarvex", "Tarvex"},
                                           TitleCase{"/opt/client/TARVEX", "Tarvex"},
                                           TitleCase{"/opt/client/tarvex", "tarvex"},
                                           TitleCase{"/opt/my.dir/Tool.Main.exe", "Tool"},
                                           TitleCase{"Tarvex.EXE", "Tarvex"},
                                           TitleCase{"/opt/client/.hidden", ""}));

struct ReportCase {
  const char* message;
  const char* shown;
};

class ErrorReportText : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReportText, AddsAFullStopOnlyAfterCharactersAboveCode46) {
  EXPECT_EQ(vcl::ErrorReportText(GetParam().message), GetParam().shown);
}

// '.' is 46, so a text ending in '.', '-' (45), ',' (44), ')' (41), ' ' (32) or '\'' (39) is left
// as it is. One ending in '7' (55) or '/' gets a full stop, the Chinese text gets one too, and an
// empty message stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorReportText,
    ::testing::Values(ReportCase{"", ""}, ReportCase{"Unable to write to /x/Option.ini",
                                                     "Unable to write to /x/Option.ini."},
                      ReportCase{"'abc' is not a valid integer value",
                                 "'abc' is not a valid integer value."},
                      ReportCase{"ends in digit 7", "ends in digit 7."},
                      ReportCase{"ends in slash/", "ends in slash/."},  // '/' is 47
                      ReportCase{"already.", "already."}, ReportCase{"dash -", "dash -"},
                      ReportCase{"comma,", "comma,"}, ReportCase{"paren)", "paren)"},
                      ReportCase{"blank ", "blank "}, ReportCase{"quote'", "quote'"},
                      ReportCase{"中文", "中文."}));

TEST(DefaultErrorReport, ShowsTheTextWithTitleErrorIconAndOneButton) {
  RecordingMessageBoxes boxes;
  // The exception must not leave Dispatch: it is caught there and turned into exactly one box.
  vcl::Application->Dispatch([] { throw rtl::EConvertError("'x' is not a valid integer value"); });
  ASSERT_EQ(boxes.boxes.size(), 1U);
  const ShownBox& box = boxes.boxes[0];
  EXPECT_EQ(box.kind, ShownBox::Kind::MessageBox);
  EXPECT_EQ(box.text, "'x' is not a valid integer value.");
  EXPECT_EQ(box.caption, "Tarvex");
  EXPECT_EQ(box.flags, vcl::MB_OK | vcl::MB_ICONSTOP);
}

TEST(DefaultErrorReport, KeepsTheBoxTextAndReportsTheCauseToSupport) {
  RecordingMessageBoxes boxes;
  testing::internal::CaptureStderr();
  vcl::Application->Dispatch(
      [] { throw rtl::Exception("Unable to write to /c/Option.ini", "the file is read-only"); });
  vcl::Application->Dispatch([] { throw rtl::Exception("no cause"); });
  // Only the first exception writes to standard error, as title, message and cause joined by ": ".
  // The one without a cause writes nothing there, and the box keeps only the message, not the
  // cause.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tarvex: Unable to write to /c/Option.ini: the file is read-only\n");
  ASSERT_EQ(boxes.boxes.size(), 2U);
  EXPECT_EQ(boxes.boxes[0].text, "Unable to write to /c/Option.ini.");
}

// A dialog with one button whose handler raises.
class RaisingDialog : public vcl::TForm {
 public:
  RaisingDialog()
      : vcl::TForm(nullptr, "RaisingDialog", "raising", 200, 120, vcl::Placement::ScreenCentre),
        raise(*this, "raise", {10, 10, 75, 25}, "raise") {
    // The count goes up before the throw, so it shows how many times the handler ran even though
    // no call returns normally.
    raise.OnClick = [this] {
      ++clicks;
      throw std::runtime_error("handler failed");
    };
  }
  vcl::TButton raise;
  int clicks = 0;
};

// On Windows the click goes through the system's button and window procedures,
// so this also shows that no error crosses them.
TEST(DefaultErrorReport, AHandlerThatRaisesInsideAModalLoopLeavesTheLoopRunning) {
  RecordingMessageBoxes boxes;
  RaisingDialog dialog;
  bool visibleAfterClicks = false;
  // Press the button twice while the dialog runs modally, then close it.
  vcl::Application->Queue([&] {
    dialog.raise.Click();
    dialog.raise.Click();
    // Read after both clicks and before the close, so it is true only if neither exception ended
    // the modal loop or hid the dialog.
    visibleAfterClicks = dialog.Visible();
    dialog.Close();
  });
  // Closing a modal dialog without setting a result makes ShowModal give mrCancel.
  EXPECT_EQ(dialog.ShowModal(), vcl::mrCancel);
  EXPECT_TRUE(visibleAfterClicks);
  EXPECT_FALSE(dialog.Visible());
  EXPECT_EQ(dialog.clicks, 2);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"handler failed.", "handler failed."}));
}

TEST(DefaultErrorReport, ATaskThatRaisesFromTheMessageLoopIsReportedToo) {
  RecordingMessageBoxes boxes;
  RaisingDialog dialog;
  // The failing task is queued ahead of the one that closes the dialog, so it runs while the modal
  // loop is up.
  vcl::Application->Queue([] { throw rtl::Exception("queued task failed"); });
  vcl::Application->Queue([&] { dialog.Close(); });
  dialog.ShowModal();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"queued task failed."}));
}

TEST(ModalRun, DisablesTheOwnerUntilTheDialogEndsAndGivesItsResult) {
  RecordingMessageBoxes boxes;
  RaisingDialog owner;
  owner.Show();
  struct Child : vcl::TForm {
    explicit Child(vcl::TForm* o)
        : vcl::TForm(o, "Child", "child", 150, 100, vcl::Placement::OwnerCentre) {}
  } child(&owner);
  bool ownerEnabledInside = true;
  bool childEnabledInside = false;
  vcl::TForm* modalInside = nullptr;
  vcl::Application->Queue([&] {
    ownerEnabledInside = owner.Enabled();
    childEnabledInside = child.Enabled();
    modalInside = vcl::Application->ModalForm();
    // Setting a modal result from inside the loop is what ends it, and ShowModal returns that
    // value.
    child.SetModalResult(vcl::mrOk);
  });
  EXPECT_TRUE(owner.Enabled());
  EXPECT_EQ(child.ShowModal(), vcl::mrOk);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(childEnabledInside);
  EXPECT_EQ(modalInside, &child);
  EXPECT_TRUE(owner.Enabled()) << "the owner stays disabled after the dialog";
  EXPECT_EQ(vcl::Application->ModalForm(), nullptr);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(PlainMessageDialog, IsCaptionedWithTheTitleAndHasNoIcon) {
  RecordingMessageBoxes boxes;
  // Unlike an error report, a plain message is shown unchanged, with no full stop added.
  vcl::ShowMessage("Client.mdb数据清空");
  ASSERT_EQ(boxes.boxes.size(), 1U);
  EXPECT_EQ(boxes.boxes[0].kind, ShownBox::Kind::PlainMessage);
  EXPECT_EQ(boxes.boxes[0].caption, "Tarvex");
  EXPECT_EQ(boxes.boxes[0].text, "Client.mdb数据清空");
}

TEST(ApplicationDirectory, IsTheExecutablesFolderWithATrailingSeparator) {
  const std::string dir = rtl::ApplicationDirectory();
  ASSERT_FALSE(dir.empty());
#if defined(_WIN32)
  EXPECT_EQ(dir.back(), '\\');
#else
  EXPECT_EQ(dir.back(), '/');
#endif
  // ExtractFilePath keeps the trailing separator, so the folder of the executable's path equals
  // the application directory exactly.
  EXPECT_EQ(rtl::ExtractFilePath(rtl::ExeName()), dir);
  EXPECT_EQ(rtl::ExtractFileName("/a/b/Option.ini"), "Option.ini");
  EXPECT_EQ(rtl::ExtractFilePath("/a/b/Option.ini"), "/a/b/");
}

}  // namespace
