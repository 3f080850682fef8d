#pragma once

// Texts a person reads, in the language of the PC. A Text is a message of the
// catalogue (its English words are its key) with the values that fill its
// places %1 to %9, or a string shown as it is in every language: a path, a
// name, the system's own words. A value may itself be a Text, rendered in the
// same language as the message around it.
//
//   throw Error(Error::Code::kIo, Tr("cannot rename %1 to %2", from, to));
//
// Tr marks the English words for the tools that keep the catalogue
// (po/README.md); only a string literal may be its first argument.

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace sys {

enum class Language { kEnglish, kChinese };

class Text {
 public:
  Text() = default;
  // Shown as it is in every language.
  static Text Verbatim(std::string text);
  // A message of the catalogue; `id` is its English text, a string literal.
  static Text Message(const char* id, std::vector<Text> values);

  // The same message with the value of place `place` (0 for %1) set; for a
  // text whose value is known only later, such as the file of an error.
  Text With(std::size_t place, Text value) const;

  std::string In(Language language) const;
  std::string English() const { return In(Language::kEnglish); }
  bool empty() const { return id_ == nullptr && verbatim_.empty(); }

 private:
  const char* id_ = nullptr;
  std::string verbatim_;
  std::vector<Text> values_;
};

namespace text_detail {
inline Text Value(Text text) { return text; }
inline Text Value(std::string text) { return Text::Verbatim(std::move(text)); }
inline Text Value(std::string_view text) { return Text::Verbatim(std::string(text)); }
inline Text Value(const char* text) { return Text::Verbatim(text); }
template <std::integral N>
  requires(!std::same_as<N, bool> && !std::same_as<N, char>)
Text Value(N number) {
  return Text::Verbatim(std::to_string(number));
}
}  // namespace text_detail

template <typename... Values>
Text Tr(const char* id, Values&&... values) {
  static_assert(sizeof...(Values) <= 9, "a message has at most nine places");
  return Text::Message(id, {text_detail::Value(std::forward<Values>(values))...});
}

// The English words for `id` in `language`: the catalogue's, or the English
// where it has none.
std::string_view Translate(const char* id, Language language);

// The language the person at this PC reads: on Windows the user's interface
// language, elsewhere the locale's message language (LC_ALL, LC_MESSAGES,
// LANG). Chinese for any Chinese, English otherwise.
Language UserLanguage();
// A program or test that chooses; Reset goes back to the PC's language.
void SetUserLanguage(Language language);
void ResetUserLanguage();

// Chinese for a locale or language name such as "zh_CN.UTF-8", "zh-TW" or "zh".
Language LanguageOfLocale(std::string_view name);

}  // namespace sys
