// On Windows the message boxes are the system's own: the box is found among the
// program's windows and answered with the keyboard while it is up.

#include <gtest/gtest.h>

#include <string>

#include "vcl/Application.h"
#include "vcl/Forms.h"
#include "vcl/MessageBoxes.h"

#include <windows.h>
#undef MessageBox

namespace {

// The system's message box windows are dialogs of class "#32770".
HWND FindBox(const std::wstring& caption) { return FindWindowW(L"#32770", caption.c_str()); }

std::wstring BoxText(HWND box) {
  wchar_t text[512] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 512);  // the message's static control
  return text;
}

struct SeenBox {
  bool found = false;
  std::wstring text;
  bool ownerEnabled = true;
  bool ownedByForm = false;
};

class Owner : public vcl::TForm {
 public:
  Owner() : vcl::TForm(nullptr, "Owner", "owner", 300, 200, vcl::Placement::ScreenCentre) {}
};

// Looks at the box captioned `caption` from inside its loop, then presses Enter
// on it. A box that does not come up within a few hundred tries fails the test;
// any box of the program that is up then is answered, so that nothing hangs.
void AnswerWithEnter(const std::wstring& caption, const std::wstring& ownerCaption, SeenBox& seen,
                     int triesLeft = 500) {
  vcl::Application->Queue([=, &seen] {
    HWND box = FindBox(caption);
    if (!box && triesLeft > 0) {
      Sleep(1);
      AnswerWithEnter(caption, ownerCaption, seen, triesLeft - 1);
      return;
    }
    seen.found = box != nullptr;
    if (box) {
      seen.text = BoxText(box);
      HWND owner = FindWindowW(L"TarvexForm", ownerCaption.c_str());
      seen.ownerEnabled = owner && IsWindowEnabled(owner);
      seen.ownedByForm = owner && GetWindow(box, GW_OWNER) == owner;
    } else {
      box = FindWindowW(L"#32770", nullptr);
    }
    HWND target = GetFocus() ? GetFocus() : box;
    PostMessageW(target, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(target, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001U));
  });
}

TEST(SystemMessageBoxes, TheInformationBoxBelongsToTheActiveFormWhichItDisables) {
  Owner owner;
  owner.Show();
  SeenBox seen;
  AnswerWithEnter(L"提示", L"owner", seen);
  const int answer = vcl::backend::SystemMessageBoxes().MessageBox(
      vcl::BoxOwner::ActiveWindow, "请重新启动程序,以启用设置的参数！", "提示",
      MB_OK | MB_ICONINFORMATION);  // the system's own numbers for the layer's flags
  EXPECT_EQ(answer, IDOK);
  ASSERT_TRUE(seen.found) << "no system box captioned 提示";
  EXPECT_EQ(seen.text, L"请重新启动程序,以启用设置的参数！");
  EXPECT_TRUE(seen.ownedByForm);
  EXPECT_FALSE(seen.ownerEnabled) << "the form took input while the box was up";
  EXPECT_TRUE(owner.Enabled());
  EXPECT_EQ(FindBox(L"提示"), nullptr) << "Enter left the box up";
}

TEST(SystemMessageBoxes, ThePlainMessageDialogIsCaptionedWithTheTitleAndClosedByEnter) {
  Owner owner;
  owner.Show();
  SeenBox seen;
  AnswerWithEnter(L"Tarvex", L"owner", seen);
  vcl::backend::SystemMessageBoxes().ShowMessage("Client.mdb数据清空", "Tarvex");
  ASSERT_TRUE(seen.found) << "no system box captioned Tarvex";
  EXPECT_EQ(seen.text, L"Client.mdb数据清空");
  EXPECT_FALSE(seen.ownerEnabled);
  EXPECT_EQ(FindBox(L"Tarvex"), nullptr);
}

}  // namespace
