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

namespace {

bool ValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80            ? 1
                               : (lead >> 5) == 0x6   ? 2
                               : (lead >> 4) == 0xE   ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                      : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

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
  EXPECT_TRUE(ValidUtf8(error.words())) << error.words();
  EXPECT_EQ(error.message().In(sys::Language::kChinese), "无法打开文件：" + error.words());
  EXPECT_EQ(error.message().In(sys::Language::kEnglish), "cannot open the file: " + error.words());
}

#if !defined(_WIN32)
bool HasChinese(const std::string& text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xE4 && lead <= 0xE9 && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) return true;
  }
  return false;
}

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
    EXPECT_TRUE(ValidUtf8(error.words())) << error.words();
    EXPECT_EQ(HasChinese(error.words()), c.chinese) << error.words();
  }
}
#endif

}  // namespace
