// The system's own words for a refusal, as they reach a person: in the
// language the system speaks to this user, as UTF-8, after what was being
// done in the program's words.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

#include "system/Env.h"
#include "system/Error.h"
#include "system/Text.h"
#include "ChineseText.h"

namespace {

using tarvex::test::HasChinese;
using tarvex::test::IsUtf8;

sys::Error MissingFileRefusal() {
  try {
    sys::Env::System()->Open("no-such-folder-of-tarvex/Client.mdb", sys::Access::kReadOnly);
  } catch (const sys::Error& error) {
    return error;
  }
  ADD_FAILURE() << "a missing file was opened";
  return sys::Error(sys::Error::Code::kIo, std::string());
}

// The locale a program sets from its environment as it starts, for one test.
class Locale {
 public:
  explicit Locale(const char* name)
      : before_(std::setlocale(LC_ALL, nullptr)), set_(std::setlocale(LC_ALL, name) != nullptr) {}
  ~Locale() { std::setlocale(LC_ALL, before_.c_str()); }
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;
  bool set() const { return set_; }

 private:
  std::string before_;
  bool set_;
};

TEST(SystemWords, FollowWhatWasBeingDoneInTheUsersLanguage) {
  const sys::Error error = MissingFileRefusal();
  EXPECT_EQ(error.code(), sys::Error::Code::kNotFound);
  EXPECT_FALSE(error.words().empty());
  EXPECT_TRUE(IsUtf8(error.words())) << error.words();
  EXPECT_EQ(error.message().In(sys::Language::kChinese), "无法打开文件：" + error.words());
  EXPECT_EQ(error.message().In(sys::Language::kEnglish), "cannot open the file: " + error.words());
}

#if !defined(_WIN32)
// The C library's words come in the locale's language and character set; the
// program hands them on as UTF-8.
TEST(SystemWords, AreTheCLibrarysUnderTheLocaleAsUtf8) {
  struct Case {
    const char* locale;
    bool chinese;
  };
  for (const Case c : {Case{"C", false}, Case{"zh_CN.UTF-8", true}}) {
    SCOPED_TRACE(c.locale);
    const Locale locale(c.locale);
    if (!locale.set()) {
      std::printf("the locale %s is not installed; its case is left out\n", c.locale);
      continue;
    }
    const sys::Error error = MissingFileRefusal();
    EXPECT_TRUE(IsUtf8(error.words())) << error.words();
    EXPECT_EQ(HasChinese(error.words()), c.chinese) << error.words();
  }
}
#endif

}  // namespace
