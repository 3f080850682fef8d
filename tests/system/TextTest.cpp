#include <gtest/gtest.h>

#include <string>

#include "system/Error.h"
#include "system/Text.h"

namespace {

using sys::Error;
using sys::Language;
using sys::Text;
using sys::Tr;

TEST(LanguageOfLocale, ChineseForAnyChineseLocale) {
  struct Case {
    const char* name;
    Language language;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", Language::kChinese}, {"zh_TW.Big5", Language::kChinese}, {"zh", Language::kChinese},
      {"zh-CN", Language::kChinese},       {"zh_SG@x", Language::kChinese},    {"ZH_cn", Language::kChinese},
      {"C", Language::kEnglish},           {"C.UTF-8", Language::kEnglish},    {"POSIX", Language::kEnglish},
      {"en_US.UTF-8", Language::kEnglish}, {"zu_ZA", Language::kEnglish},      {"zhx", Language::kEnglish},
      {"", Language::kEnglish},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::LanguageOfLocale(c.name), c.language) << c.name;
}

TEST(Text, FillsPlacesInTheTranslationsOrder) {
  // The Chinese puts the file first where the English has it last.
  const Text text = Tr("Cannot find %1.", "Client.mdb");
  EXPECT_EQ(text.In(Language::kEnglish), "Cannot find Client.mdb.");
  EXPECT_EQ(text.In(Language::kChinese), "找不到 Client.mdb。");
}

TEST(Text, RendersAValueInTheLanguageAroundIt) {
  const Text inner = Tr("the file");
  const Text outer = Tr("(%1)", inner);
  EXPECT_EQ(outer.In(Language::kEnglish), "(the file)");
  EXPECT_EQ(outer.In(Language::kChinese), "（该文件）");
}

TEST(Text, KeepsVerbatimTextAndTextsOutsideTheCatalogue) {
  EXPECT_EQ(Text::Verbatim("门锁 %1 系统").In(Language::kChinese), "门锁 %1 系统");
  EXPECT_EQ(Tr("no such message %1 %2", 7, std::string("x")).In(Language::kChinese), "no such message 7 x");
  // A place without a value is left empty rather than shown as "%3".
  EXPECT_EQ(Tr("a %1 b %3 c", 1).In(Language::kEnglish), "a 1 b  c");
}

// A count picks the English form for one or for any other number, and
// Chinese's one form; a context picks its own Chinese for the same English.
// Messages of the catalogue, as the programs use them.
TEST(Text, CountsAndContextsPickTheirWords) {
  struct Case {
    const char* label;
    Text text;
    Language language;
    const char* words;
  };
  const Case cases[] = {
      {"one", sys::TrN("%1 row", "%1 rows", 1, 1), Language::kEnglish, "1 row"},
      {"two", sys::TrN("%1 row", "%1 rows", 2, 2), Language::kEnglish, "2 rows"},
      {"none", sys::TrN("%1 row", "%1 rows", 0, 0), Language::kEnglish, "0 rows"},
      {"one in Chinese", sys::TrN("%1 row", "%1 rows", 1, 1), Language::kChinese, "1 行"},
      {"two in Chinese", sys::TrN("%1 row", "%1 rows", 2, 2), Language::kChinese, "2 行"},
      {"the count in another place", sys::TrN("created %1 with %2 room", "created %1 with %2 rooms", 1, "a.mdb", 1),
       Language::kEnglish, "created a.mdb with 1 room"},
      {"a count the catalogue lacks", sys::TrN("%1 apple", "%1 apples", 1, 1), Language::kChinese, "1 apple"},
      {"a map", sys::TrC("map", "data pages"), Language::kChinese, "所属数据页"},
      {"a kind of problem", sys::TrC("problem", "data pages"), Language::kChinese, "数据页"},
      {"a context in English", sys::TrC("map", "data pages"), Language::kEnglish, "data pages"},
      {"a context the catalogue lacks", sys::TrC("nowhere", "data pages"), Language::kChinese, "data pages"},
      {"no context", Tr("data pages"), Language::kChinese, "data pages"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text.In(c.language), c.words) << c.label;
}

TEST(UserLanguage, AProgramsChoiceHoldsUntilReset) {
  sys::SetUserLanguage(Language::kChinese);
  EXPECT_EQ(sys::UserLanguage(), Language::kChinese);
  sys::SetUserLanguage(Language::kEnglish);
  EXPECT_EQ(sys::UserLanguage(), Language::kEnglish);
  sys::ResetUserLanguage();
}

TEST(ErrorText, APersonReadsTheFilesNameAndSupportTheWholePath) {
  const Error error =
      Error(Error::Code::kNotFound, Tr("(%1)", "detail")).InFile("/srv/门锁 系统/Client.mdb");
  EXPECT_EQ(std::string(error.what()), "/srv/门锁 系统/Client.mdb: (detail)");
  EXPECT_EQ(sys::ForPerson(error, Language::kChinese), "找不到 Client.mdb。\n\n（detail）");
  EXPECT_EQ(sys::ForPerson(error, Language::kEnglish), "Cannot find Client.mdb.\n\n(detail)");
  EXPECT_EQ(sys::ForCommandLine(error, Language::kChinese), "找不到 /srv/门锁 系统/Client.mdb。 （（detail））");
}

TEST(ErrorText, TheFirstFileNamedStays) {
  const Error error = Error(Error::Code::kIo, std::string("x")).InFile("C:\\a\\Client.mdb").InFile("/other");
  EXPECT_EQ(error.file(), "C:\\a\\Client.mdb");
  EXPECT_EQ(sys::ForPerson(error, Language::kEnglish).substr(0, 11), "Client.mdb ");
}

// The system's kinds; the engine's are held to the same in its own tests.
TEST(ErrorText, EveryKindWithAdviceHasItsChinese) {
  for (int c = 0; c < Error::kFirstCodeAbove; ++c) {
    const Error error = Error(static_cast<Error::Code>(c), std::string()).InFile("Client.mdb");
    const std::string english = sys::ForPerson(error, Language::kEnglish);
    const std::string chinese = sys::ForPerson(error, Language::kChinese);
    if (english.empty()) continue;  // the message says it all
    EXPECT_NE(english, chinese) << "kind " << c;
    EXPECT_NE(chinese.find("Client.mdb"), std::string::npos) << "kind " << c;
  }
}

TEST(ErrorText, AnErrorWithoutAFileStillReadsWhole) {
  const Error error(Error::Code::kNotFound, std::string());
  EXPECT_EQ(sys::ForPerson(error, Language::kChinese), "找不到 该文件。");
}

}  // namespace
