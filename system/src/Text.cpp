/*
 * Text holds either verbatim words or a message id with its values, chosen by which factory made
 * it, and In() turns it into a string for one language. In() translates the id by the plural form,
 * the context or neither, then puts each value in, itself rendered through In(), in place of "%1"
 * to "%9". A value can be a message too, so messages nest to any depth.
 */
#include "system/Text.h"

namespace sys {

Text Text::Verbatim(std::string text) {
  Text t;
  t.verbatim_ = std::move(text);
  return t;
}

Text Text::Message(const char* id, std::vector<Text> values) {
  Text t;
  t.id_ = id;
  t.values_ = std::move(values);
  return t;
}

Text Text::Plural(const char* one, const char* other, std::uint64_t count, std::vector<Text> values) {
  Text t = Message(one, std::move(values));
  t.plural_ = other;
  t.count_ = count;
  return t;
}

Text Text::InContext(const char* context, const char* id, std::vector<Text> values) {
  Text t = Message(id, std::move(values));
  t.context_ = context;
  return t;
}

Text Text::With(std::size_t place, Text value) const {
  Text t = *this;
  // Places may be set in any order: setting place 2 on a message with no values grows the list to
  // three, and the two left empty are default Texts.
  if (t.values_.size() <= place) t.values_.resize(place + 1);
  t.values_[place] = std::move(value);
  return t;
}

std::string Text::In(Language language) const {
  if (id_ == nullptr) return verbatim_;
  const std::string_view words = plural_ != nullptr    ? TranslatePlural(id_, plural_, count_, language)
                                 : context_ != nullptr ? TranslateInContext(context_, id_, language)
                                                       : Translate(id_, language);
  std::string out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const char c = words[i];
    // Only one digit counts, so "%10" is the first value followed by "0". A "%" before any other
    // character, or at the end, stays as written; a place past the values drops the marker and
    // puts in nothing.
    if (c == '%' && i + 1 < words.size() && words[i + 1] >= '1' && words[i + 1] <= '9') {
      const auto place = static_cast<std::size_t>(words[i + 1] - '1');
      if (place < values_.size()) out += values_[place].In(language);
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sys
