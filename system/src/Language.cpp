#include <atomic>
#include <cstdlib>

#include "system/Text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sys {
namespace {

// 0: the PC's; otherwise 1 + the language a program or test chose.
std::atomic<int> chosen{0};

Language FromSystem() {
#ifdef _WIN32
  // Any Chinese: zh-CN, zh-TW, zh-HK, zh-SG, zh-MO.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::kChinese : Language::kEnglish;
#else
  // The first of these that is set and not empty decides, as for setlocale.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return LanguageOfLocale(value);
  }
  return Language::kEnglish;
#endif
}

}  // namespace

Language LanguageOfLocale(std::string_view name) {
  if (name.size() < 2 || (name[0] != 'z' && name[0] != 'Z') || (name[1] != 'h' && name[1] != 'H')) {
    return Language::kEnglish;
  }
  return name.size() == 2 || name[2] == '_' || name[2] == '-' || name[2] == '.' || name[2] == '@'
             ? Language::kChinese
             : Language::kEnglish;
}

Language UserLanguage() {
  const int c = chosen.load();
  return c == 0 ? FromSystem() : static_cast<Language>(c - 1);
}

void SetUserLanguage(Language language) { chosen.store(1 + static_cast<int>(language)); }

void ResetUserLanguage() { chosen.store(0); }

}  // namespace sys
