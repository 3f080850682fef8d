/*
 * Tests the settings dialog TBaseItemsFrm end to end against a real Option.ini in a temporary
 * folder, recording each message box instead of showing it. The fixture's SetUp points the global
 * BaseItemsOption at that folder, so every test starts with no file and the default values. Tests
 * open a form, set edit texts, press buttons or type keys, then check the global option object,
 * the file's bytes, the recorded boxes and whether the form is still visible. Parameterised suites
 * cover how confirming converts the four texts and how a refused write is reported in each user
 * language, and the last tests pin down focus order and layout.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "BaseItemsOptionUnit.h"
#include "RecordingMessageBoxes.h"
#include "SetBaseItemsUnit.h"
#include "FileBytes.h"
#include "TempFolder.h"
#include "system/Text.h"
#include "vcl/Forms.h"

namespace {

using tarvex::test::ReadBytes;
using testing_support::RecordingMessageBoxes;
using tarvex::test::TempFolder;
using tarvex::test::WriteBytes;

// A successful confirm shows exactly one box, and this is its whole text; the tests compare full
// box texts against it.
const char* const kRestartNotice = "请重新启动程序,以启用设置的参数！";

class SettingsDialog : public ::testing::Test {
 protected:
  // dir is a fresh TempFolder for each test, so every test's option object reads and writes a
  // different, initially empty folder and no test sees another's file.
  void SetUp() override { BaseItemsOptionUnit::Initialization(dir.Directory()); }

  std::string IniPath() const { return dir.File("Option.ini"); }

  // The form has no owner and is shown non-modally, so a test can click and then still inspect
  // Visible and ModalResult. The unique_ptr destroys the form when the test or block ends.
  std::unique_ptr<TBaseItemsFrm> Open() {
    auto form = std::make_unique<TBaseItemsFrm>(nullptr);
    form->Show();
    return form;
  }

  // The four arguments follow the edits' tab order: the two minute counts, then the two 1/0
  // switches.
  static void Fill(TBaseItemsFrm& form, const char* minutes, const char* minutes2,
                   const char* useNative, const char* saveRecord) {
    form.edtDelayMinutes.SetText(minutes);
    form.edtDelayMinutes2.SetText(minutes2);
    form.edtUseNativeDoorlockDb.SetText(useNative);
    form.edtSaveDoorlockRecord.SetText(saveRecord);
  }

  // dir must exist before SetUp runs because SetUp passes its Directory to the option unit;
  // members are built before SetUp is called.
  TempFolder dir;
  RecordingMessageBoxes boxes;
};

// Only opening, with no file present, shows the defaults 0, 0, 1, 0 and does not create
// Option.ini; reading alone never writes.
TEST_F(SettingsDialog, ShowsTheDefaultsWhenOptionIniIsMissing) {
  auto form = Open();
  EXPECT_EQ(form->Caption(), "基本设置");
  EXPECT_EQ(form->edtDelayMinutes.Text(), "0");
  EXPECT_EQ(form->edtDelayMinutes2.Text(), "0");
  EXPECT_EQ(form->edtUseNativeDoorlockDb.Text(), "1");
  EXPECT_EQ(form->edtSaveDoorlockRecord.Text(), "0");
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

// Only DelayMinutes is edited, yet all four keys are written under [DoorlockOption] in fixed order
// with CRLF line ends; the untouched ones keep their defaults.
TEST_F(SettingsDialog, TypicalUseWritesTheFourKeysAndShowsTheRestartNotice) {
  auto form = Open();
  form->edtDelayMinutes.SetText("15");
  form->btnOK.Click();

  EXPECT_EQ(ReadBytes(IniPath()),
            "[DoorlockOption]\r\nDelayMinutes=15\r\nDelayMinutes2=0\r\n"
            "UseNativeDoorlockDb=1\r\nSaveDoorlockRecord=0\r\n");
  // ASSERT rather than EXPECT, so the boxes[0] reads below are never reached on an empty list.
  ASSERT_EQ(boxes.boxes.size(), 1U);
  EXPECT_EQ(boxes.boxes[0].text, kRestartNotice);
  EXPECT_EQ(boxes.boxes[0].caption, "提示");
  EXPECT_EQ(boxes.boxes[0].flags, 0x40U);
  // A successful confirm both hides the form and sets ModalResult to mrOk.
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->ModalResult(), vcl::mrOk);
}

// What confirming the dialog does with the four texts, starting from stored
// values 5, 6, true, true.
struct ConfirmCase {
  // Becomes the suffix of the generated test name through the lambda at the end of the
  // instantiation.
  const char* name;
  // The edit texts in the order Fill takes them.
  const char* texts[4];
  std::optional<std::int32_t> minutes, minutes2;  // nullopt: the conversion error
  bool useNative, saveRecord;
  const char* error;  // the error report's text, or ""
};

// Inherits the fixture, so each case gets its own temp folder and box recorder.
class ConfirmTexts : public SettingsDialog, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmTexts, StoreWhatTheRulesAccept) {
  const ConfirmCase& c = GetParam();
  // These starting values differ from every default, so a case whose switch text is ignored can be
  // told apart from one that resets the value.
  BaseItemsOption->DelayMinutes = 5;
  BaseItemsOption->DelayMinutes2 = 6;
  BaseItemsOption->UseNativeDoorlockDb = true;
  BaseItemsOption->SaveDoorlockRecord = true;
  auto form = Open();
  Fill(*form, c.texts[0], c.texts[1], c.texts[2], c.texts[3]);
  form->btnOK.Click();

  // Both minute texts converted: memory and file must agree, one restart notice is shown and the
  // form closes.
  if (c.minutes && c.minutes2) {
    EXPECT_EQ(BaseItemsOption->DelayMinutes, *c.minutes);
    EXPECT_EQ(BaseItemsOption->DelayMinutes2, *c.minutes2);
    EXPECT_EQ(BaseItemsOption->UseNativeDoorlockDb, c.useNative);
    EXPECT_EQ(BaseItemsOption->SaveDoorlockRecord, c.saveRecord);
    // A second TBaseItemsOption reads the file itself, proving the save reached disk and not only
    // memory.
    TBaseItemsOption reread(IniPath());
    reread.LoadOptions();
    EXPECT_EQ(reread.DelayMinutes, *c.minutes);
    EXPECT_EQ(reread.DelayMinutes2, *c.minutes2);
    EXPECT_EQ(reread.UseNativeDoorlockDb, c.useNative);
    EXPECT_EQ(reread.SaveDoorlockRecord, c.saveRecord);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kRestartNotice});
    EXPECT_FALSE(form->Visible());
  } else {
    // On a conversion error the minutes stored before the failing text stay in memory: value_or(5)
    // gives 5 when the first text failed, and 12 in the case where only the second text "abc"
    // failed. DelayMinutes2 stays 6, no file is written and the only box is the error.
    EXPECT_EQ(BaseItemsOption->DelayMinutes, c.minutes.value_or(5));
    EXPECT_EQ(BaseItemsOption->DelayMinutes2, 6);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.error});
    EXPECT_TRUE(form->Visible()) << "the dialog stays open for correction";
  }
}

// The cases show the minute texts accept the $ and 0x hex prefixes ($1E and 0x1E are both 30), a
// minus sign, leading zeros and leading blanks, but reject a trailing blank, a fraction, empty
// text and words. Switch texts other than exactly 1 or 0, such as "1 ", "01", "yes" or "", leave
// the stored true unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmTexts,
    ::testing::Values(
        ConfirmCase{"Plain", {"15", "30", "1", "0"}, 15, 30, true, false, ""},
        ConfirmCase{"Negative", {"-10", "0", "0", "1"}, -10, 0, false, true, ""},
        ConfirmCase{"HexAndPadded", {"$1E", "0x1E", "1", "1"}, 30, 30, true, true, ""},
        ConfirmCase{"LeadingZerosAndBlanks", {"0030", "  20", "1", "1"}, 30, 20, true, true, ""},
        ConfirmCase{"SwitchTextsOtherThan1Or0KeepTheValue",
                    {"1", "2", "1 ", "01"}, 1, 2, true, true, ""},
        ConfirmCase{"SwitchWordsKeepTheValue", {"1", "2", "yes", ""}, 1, 2, true, true, ""},
        ConfirmCase{"TrailingBlank", {"20 ", "1", "1", "1"}, std::nullopt, std::nullopt, true,
                    true, "'20 ' is not a valid integer value."},
        ConfirmCase{"Fraction", {"1.5", "1", "1", "1"}, std::nullopt, std::nullopt, true, true,
                    "'1.5' is not a valid integer value."},
        ConfirmCase{"Empty", {"", "1", "1", "1"}, std::nullopt, std::nullopt, true, true,
                    "'' is not a valid integer value."},
        ConfirmCase{"Word", {"abc", "1", "1", "1"}, std::nullopt, std::nullopt, true, true,
                    "'abc' is not a valid integer value."},
        ConfirmCase{"SecondInvalidKeepsTheFirstInMemoryOnly", {"12", "abc", "0", "0"}, 12,
                    std::nullopt, true, true, "'abc' is not a valid integer value."}),
    [](const auto& param) { return std::string(param.param.name); });

// "12" converts and is stored in memory before "abc" fails, so nothing is saved, and Cancel does
// not undo it. Reopening fills the edits from memory and shows 12, while the file still says 7.
TEST_F(SettingsDialog, AFirstValueStoredBeforeAFailureShowsOnReopeningButNotInTheFile) {
  // The file holds only DelayMinutes=7; LoadOptions makes memory match it before the form opens.
  WriteBytes(IniPath(), "[DoorlockOption]\r\nDelayMinutes=7\r\n");
  BaseItemsOption->LoadOptions();
  const std::string before = ReadBytes(IniPath());
  {
    auto form = Open();
    Fill(*form, "12", "abc", "1", "0");
    form->btnOK.Click();
    // Cancel is needed because the failed confirm left the dialog open.
    form->btnCancel.Click();
  }
  // This second form is created after the first was destroyed at the closing brace above.
  auto again = Open();
  EXPECT_EQ(again->edtDelayMinutes.Text(), "12");
  EXPECT_EQ(ReadBytes(IniPath()), before);
}

// "Unable to write to <path>." is the box's whole text, the same in every
// language; support finds the cause on standard error in the user's language.
struct RefusedSave {
  sys::Language language;
  const char* cause;  // what support's line says of a read-only file
};

// TearDown restores the user language so later tests do not inherit the one this case set.
class RefusedSaveTest : public SettingsDialog, public ::testing::WithParamInterface<RefusedSave> {
 protected:
  void TearDown() override { sys::ResetUserLanguage(); }
};

TEST_P(RefusedSaveTest, IsReportedWithTheFullPathTheCauseInTheUsersLanguageAndTheDialogStaysOpen) {
  sys::SetUserLanguage(GetParam().language);
  WriteBytes(IniPath(), "[DoorlockOption]\r\nDelayMinutes=7\r\n");
  // Removing the owner's write permission makes the file read-only for the test's user, so the
  // save is refused.
  std::filesystem::permissions(IniPath(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const std::string before = ReadBytes(IniPath());
  auto form = Open();
  Fill(*form, "15", "30", "0", "1");
  // Standard error is captured only around the click, so the support line must come from the
  // confirm.
  testing::internal::CaptureStderr();
  form->btnOK.Click();
  const std::string err = testing::internal::GetCapturedStderr();

  ASSERT_EQ(boxes.Texts().size(), 1U);
  EXPECT_EQ(boxes.Texts()[0], "Unable to write to " + IniPath() + ".");
  // The support line names the path twice, once after "Unable to write to" and again before the
  // cause in the user's language; only this prefix is searched for, so any text after the cause is
  // not checked.
  const std::string support = "Unable to write to " + IniPath() + ": " + IniPath() + " " + GetParam().cause;
  EXPECT_NE(err.find(support), std::string::npos) << err;
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(ReadBytes(IniPath()), before);
  // The converted values stay in memory even though the write was refused: 15 from the first edit
  // and true from "1" in the last.
  EXPECT_EQ(BaseItemsOption->DelayMinutes, 15);
  EXPECT_EQ(BaseItemsOption->SaveDoorlockRecord, true);
}

INSTANTIATE_TEST_SUITE_P(Languages, RefusedSaveTest,
                         ::testing::Values(RefusedSave{sys::Language::kEnglish, "can only be read: "},
                                           RefusedSave{sys::Language::kChinese, "只能读取，无法更改："}));

TEST_F(SettingsDialog, CancelStoresNothing) {
  WriteBytes(IniPath(), "[DoorlockOption]\r\nDelayMinutes=7\r\n");
  BaseItemsOption->LoadOptions();
  const std::string before = ReadBytes(IniPath());
  auto form = Open();
  Fill(*form, "99", "98", "0", "1");
  form->btnCancel.Click();
  EXPECT_FALSE(form->Visible());
  // 7 comes from the file; true is the default for UseNativeDoorlockDb, which the file lacks.
  EXPECT_EQ(BaseItemsOption->DelayMinutes, 7);
  EXPECT_EQ(BaseItemsOption->UseNativeDoorlockDb, true);
  EXPECT_EQ(ReadBytes(IniPath()), before);
  EXPECT_TRUE(boxes.boxes.empty());
}

// Closing through the window frame behaves as Cancel: nothing is stored in memory and no file is
// created, so DelayMinutes keeps its default 0.
TEST_F(SettingsDialog, ClosingByTheFrameStoresNothing) {
  auto form = Open();
  Fill(*form, "99", "98", "0", "1");
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(BaseItemsOption->DelayMinutes, 0);
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

// Neither key is bound form-wide: Esc does not cancel, and Enter in an edit neither confirms nor
// moves the focus.
TEST_F(SettingsDialog, EscPressesNothingAndEnterInAnEditPressesNothing) {
  auto form = Open();
  ASSERT_TRUE(form->edtDelayMinutes.Focused()) << "the first edit has the focus on opening";
  form->edtDelayMinutes.SetText("15");
  form->TypeKey(vcl::TKey::Escape);
  EXPECT_TRUE(form->Visible()) << "Esc closed the dialog";
  form->TypeKey(vcl::TKey::Enter);
  EXPECT_TRUE(form->Visible()) << "Enter in an edit pressed a button";
  EXPECT_TRUE(form->edtDelayMinutes.Focused());
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  EXPECT_TRUE(boxes.boxes.empty());
}

// Enter on a focused button presses that button and no other.
TEST_F(SettingsDialog, EnterPressesTheFocusedButton) {
  // Both buttons run in one test; each round removes the file and clears the recorded boxes so its
  // checks see only that round's effects.
  for (const bool onOK : {true, false}) {
    SCOPED_TRACE(onOK ? "OK" : "Cancel");
    std::filesystem::remove(IniPath());
    boxes.boxes.clear();
    auto form = Open();
    form->edtDelayMinutes.SetText("15");
    (onOK ? form->btnOK : form->btnCancel).SetFocus();
    form->TypeKey(vcl::TKey::Enter);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->ModalResult(), onOK ? vcl::mrOk : vcl::mrCancel);
    // Only OK writes the file and shows the restart notice; Cancel does neither.
    EXPECT_EQ(std::filesystem::exists(IniPath()), onOK);
    EXPECT_EQ(boxes.Texts().size(), onOK ? 1U : 0U);
  }
}

// Tab visits the four edits and the two buttons and wraps back to the first edit; Shift+Tab from
// there wraps back to Cancel.
TEST_F(SettingsDialog, TabVisitsTheEditsThenTheButtonsInOrderAndShiftTabGoesBack) {
  auto form = Open();
  form->edtDelayMinutes.SetFocus();
  const std::vector<const vcl::TControl*> order = {
      &form->edtDelayMinutes2, &form->edtUseNativeDoorlockDb, &form->edtSaveDoorlockRecord,
      &form->btnOK,            &form->btnCancel,              &form->edtDelayMinutes};
  for (const vcl::TControl* expected : order) {
    form->TypeKey(vcl::TKey::Tab);
    EXPECT_TRUE(expected->Focused()) << expected->Name();
  }
  form->TypeKey(vcl::TKey::ShiftTab);
  EXPECT_TRUE(form->btnCancel.Focused());
}

TEST_F(SettingsDialog, ControlsSitWhereTheFormPlacesThemWithTheirCaptions) {
  auto form = Open();
  struct Expected {
    const vcl::TLabel& label;
    vcl::TRect bounds;
    const char* caption;
  };
  // Listed top to bottom on the form; lbl5 sits above lbl4, so the label numbers do not follow
  // their positions.
  const Expected labels[] = {
      {form->lbl1, {32, 24, 153, 13}, "门卡起始时间的提前量:"},
      {form->lbl2, {32, 64, 153, 13}, "门卡结束时间的延迟量:"},
      {form->lbl3, {32, 104, 233, 13}, "启用本地数据库记录上一次发卡时间:"},
      {form->lbl5, {272, 128, 105, 13}, "1启用，0不启用"},
      {form->lbl4, {32, 160, 193, 13}, "启用本地数据库记录发卡记录:"},
      {form->lbl6, {232, 184, 105, 13}, "1启用，0不启用"},
  };
  for (const Expected& e : labels) {
    EXPECT_EQ(e.label.BoundsRect(), e.bounds) << e.label.Name();
    EXPECT_EQ(e.label.Caption(), e.caption) << e.label.Name();
  }
  // Positions, sizes and captions are compared exactly, so any change to the form's layout must
  // update these numbers.
  EXPECT_EQ(form->edtDelayMinutes.BoundsRect(), (vcl::TRect{200, 19, 121, 21}));
  EXPECT_EQ(form->edtDelayMinutes2.BoundsRect(), (vcl::TRect{200, 56, 121, 21}));
  EXPECT_EQ(form->edtUseNativeDoorlockDb.BoundsRect(), (vcl::TRect{272, 96, 121, 21}));
  EXPECT_EQ(form->edtSaveDoorlockRecord.BoundsRect(), (vcl::TRect{232, 152, 121, 21}));
  EXPECT_EQ(form->btnOK.BoundsRect(), (vcl::TRect{104, 208, 75, 25}));
  EXPECT_EQ(form->btnOK.Caption(), "确认");
  EXPECT_EQ(form->btnCancel.BoundsRect(), (vcl::TRect{232, 208, 75, 25}));
  EXPECT_EQ(form->btnCancel.Caption(), "取消");
  EXPECT_EQ(form->Name(), "BaseItemsFrm");
  EXPECT_EQ(form->OuterBounds().Width, 455);
  EXPECT_EQ(form->OuterBounds().Height, 283);
}

}  // namespace
