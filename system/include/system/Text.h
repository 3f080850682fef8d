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
// (po/README.md); only a string literal may be its first argument. Two more
// mark messages of their own kind, with string literals likewise:
//
//   TrN("restored %1 row", "restored %1 rows", rows, rows)
//       a count: the first English form for one, the second for any other
//       number (gettext's msgid_plural); Chinese has one form for all;
//   TrC("map", "data pages")
//       a text that means more than one thing in English, told apart by a
//       context (gettext's msgctxt), so that each can have its own Chinese.

#include <concepts>
#include <cstdint>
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
  // A message whose words depend on `count`: `one` and `other` are its
  // English forms.
  static Text Plural(const char* one, const char* other, std::uint64_t count, std::vector<Text> values);
  // A message of the catalogue told apart from the same English by `context`.
  static Text InContext(const char* context, const char* id, std::vector<Text> values);

  // The same message with the value of place `place` (0 for %1) set; for a
  // text whose value is known only later, such as the file of an error.
  Text With(std::size_t place, Text value) const;

  std::string In(Language language) const;
  std::string English() const { return In(Language::kEnglish); }
  bool empty() const { return id_ == nullptr && verbatim_.empty(); }

 private:
  const char* id_ = nullptr;
  const char* plural_ = nullptr;   // the English for any count but one; set for a count's message
  const char* context_ = nullptr;  // set for a message with a context
  std::uint64_t count_ = 0;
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
template <std::integral N>
std::uint64_t Count(N number) {
  if constexpr (std::is_signed_v<N>) {
    if (number < 0) return 0;
  }
  return static_cast<std::uint64_t>(number);
}
}  // namespace text_detail

template <typename... Values>
Text Tr(const char* id, Values&&... values) {
  static_assert(sizeof...(Values) <= 9, "a message has at most nine places");
  return Text::Message(id, {text_detail::Value(std::forward<Values>(values))...});
}

// The count chooses the form; it fills a place only where it is among the
// values too.
template <std::integral N, typename... Values>
Text TrN(const char* one, const char* other, N count, Values&&... values) {
  static_assert(sizeof...(Values) <= 9, "a message has at most nine places");
  return Text::Plural(one, other, text_detail::Count(count), {text_detail::Value(std::forward<Values>(values))...});
}

template <typename... Values>
Text TrC(const char* context, const char* id, Values&&... values) {
  static_assert(sizeof...(Values) <= 9, "a message has at most nine places");
  return Text::InContext(context, id, {text_detail::Value(std::forward<Values>(values))...});
}

// The English words for `id` in `language`: the catalogue's, or the English
// where it has none.
std::string_view Translate(const char* id, Language language);
// The same for a count's message: in English `one` for 1 and `other` for
// any other count; in Chinese the catalogue's one form.
std::string_view TranslatePlural(const char* one, const char* other, std::uint64_t count, Language language);
// The same for a message with a context.
std::string_view TranslateInContext(const char* context, const char* id, Language language);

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
