#pragma once

// What tests ask of the words a program gave a person: whether they are
// UTF-8 through and through, and whether they are Chinese.

#include <cstddef>
#include <string_view>

namespace tarvex::test {

// Whether `text` is well-formed UTF-8 (never the bytes of an ANSI code page).
inline bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                 ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Whether `text` (UTF-8) holds a CJK unified ideograph (U+4E00 to U+9FFF:
// lead byte E4 to E9) or full-width punctuation (U+FF00 to U+FF7F: EF BC or
// EF BD).
inline bool HasChinese(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if ((next & 0xC0) != 0x80) continue;
    if ((lead >= 0xE4 && lead <= 0xE9) || (lead == 0xEF && (next == 0xBC || next == 0xBD))) return true;
  }
  return false;
}

}  // namespace tarvex::test
