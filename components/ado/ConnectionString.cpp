/*
 * Parses an OLE DB connection string into a map of lower-cased keys and their values, and quotes a
 * single value so that it parses back whole. Parse walks the text with one shared position,
 * skipping blank segments and handing each pair to ReadKey and then ReadValue. Each of these
 * advances the position past what it consumes, the separating semicolon included. Get lower-cases
 * its key the same way, so lookups ignore ASCII letter case.
 */
#include "ado/ConnectionString.h"

#include <algorithm>
#include <cctype>

#include "rtl/SysUtils.h"

namespace ado {
namespace {

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only ASCII letters are folded; bytes of 0x80 and above, as in UTF-8 text, are kept as they
    // are and never reach tolower as a negative char.
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::tolower(c));
  }
  return lower;
}

[[noreturn]] void Malformed() {
  throw rtl::Exception("The connection string is not well formed");
}

// Reads the key up to its "=", where "==" stands for a literal "=".
std::string ReadKey(std::string_view text, std::size_t& pos) {
  std::string key;
  while (pos < text.size()) {
    if (text[pos] == '=') {
      // Example: in "a===b" the first two "=" give a literal "=" and the third ends the key, so
      // the key is "a=" and the value "b".
      if (pos + 1 < text.size() && text[pos + 1] == '=') {
        key += '=';
        pos += 2;
        continue;
      }
      ++pos;
      return std::string(Trim(key));
    }
    // A semicolon before any "=" means a pair without a value, as in "a;b=c", which is refused
    // rather than skipped.
    if (text[pos] == ';') Malformed();
    key += text[pos++];
  }
  Malformed();
}

std::string ReadValue(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
    const char quote = text[pos++];
    std::string value;
    for (;;) {
      const std::size_t end = text.find(quote, pos);
      if (end == std::string_view::npos) Malformed();
      value += text.substr(pos, end - pos);
      pos = end + 1;
      // Example: 'it''s' reads "it", sees a second quote, adds one quote and reads on, giving
      // it's.
      if (pos == text.size() || text[pos] != quote) break;
      value += quote;  // a doubled quote stands for one
      ++pos;
    }
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    // After the closing quote only blanks may come before the semicolon or the end of the text.
    if (pos < text.size() && text[pos] != ';') Malformed();
    if (pos < text.size()) ++pos;
    return value;
  }
  // An unquoted value runs to the next semicolon or the end, and may hold "=" or quotes after its
  // first character.
  const std::size_t end = std::min(text.find(';', pos), text.size());
  std::string value(Trim(text.substr(pos, end - pos)));
  pos = end < text.size() ? end + 1 : end;
  return value;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// A value holding a semicolon or a quote, or starting or ending with a blank,
// goes in quotes: double ones unless it holds a double quote, then single ones
// unless it holds both kinds, and then double ones with each inner one doubled.
std::string ConnectionString::QuoteValue(std::string_view value) {
  const bool has_double = value.find('"') != std::string_view::npos;
  const bool has_single = value.find('\'') != std::string_view::npos;
  const bool needs_quotes = has_double || has_single || value.find(';') != std::string_view::npos ||
                            (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())));
  if (!needs_quotes) return std::string(value);
  // Example: a"b becomes 'a"b'; a'b becomes "a'b"; a'b"c becomes "a'b""c", only the chosen quote
  // being doubled.
  const char quote = has_double && !has_single ? '\'' : '"';
  std::string quoted(1, quote);
  for (const char c : value) {
    quoted += c;
    if (c == quote) quoted += c;
  }
  quoted += quote;
  return quoted;
}

ConnectionString ConnectionString::Parse(std::string_view text) {
  ConnectionString result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // With no semicolon left, find gives npos, the length overshoots and substr stops at the end,
    // so the rest of the text is tested. Blank segments, as in ";;" or a trailing ";", are
    // skipped.
    if (Trim(text.substr(pos, text.find(';', pos) - pos)).empty()) {
      const std::size_t next = text.find(';', pos);
      if (next == std::string_view::npos) break;
      pos = next + 1;
      continue;
    }
    const std::string key = ReadKey(text, pos);
    // Assignment replaces an earlier value, so the last of a repeated key wins.
    result.values_[Lower(key)] = ReadValue(text, pos);
  }
  return result;
}

std::optional<std::string> ConnectionString::Get(std::string_view key) const {
  const auto it = values_.find(Lower(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace ado
