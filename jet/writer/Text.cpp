/*
 * Converts UTF-8 input to UTF-16 code units, and those to stored bytes. Utf8ToUtf16 decodes one
 * code point at a time with DecodeOne, which throws on malformed input. EncodeStoredText chooses
 * between two bytes per unit and the compressed form, which is a two-byte mark followed by one
 * byte per character.
 */
#include "Text.h"


#include "Jet4Layout.h"
#include "jet/Error.h"

namespace jet::writer {
namespace {

[[noreturn]] void BadUtf8() { throw InvalidArgument("text is not valid UTF-8"); }

char32_t DecodeOne(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  // Continuation bytes 0x80 to 0xBF and lead bytes 0xF8 and above match no branch and are
  // rejected.
  if ((lead & 0xe0) == 0xc0) {
    extra = 1;
    cp = lead & 0x1fu;
  } else if ((lead & 0xf0) == 0xe0) {
    extra = 2;
    cp = lead & 0x0fu;
  } else if ((lead & 0xf8) == 0xf0) {
    extra = 3;
    cp = lead & 0x07u;
  } else {
    BadUtf8();
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) BadUtf8();
    const auto next = static_cast<unsigned char>(s[i++]);
    if ((next & 0xc0) != 0x80) BadUtf8();
    cp = (cp << 6) | (next & 0x3fu);
  }
  // The smallest code point each sequence length may carry, so overlong forms fail: C0 80 decodes
  // to 0, which is below 0x80. Surrogates and values above U+10FFFF fail too.
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) BadUtf8();
  return cp;
}

bool Compressible(const std::u16string& text) {
  // Up to two characters, compression saves nothing: 2 characters take 4 bytes either way, while 3
  // take 5 bytes instead of 6.
  if (text.size() <= 2 || text.size() > layout::text::kMaxCompressedChars) return false;
  for (char16_t c : text) {
    if (c == 0 || c > 0xff) return false;
  }
  return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = DecodeOne(utf8, i);
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      // Worked example: U+1F600 gives v = 0xF600, so the output is 0xD83D, then 0xDE00.
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (v & 0x3ff)));
    }
  }
  return out;
}

ByteVector Utf16Bytes(const std::u16string& text) {
  ByteVector out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) AppendU16(out, c);
  return out;
}

ByteVector EncodeStoredText(const std::u16string& text, bool mayCompress) {
  if (!mayCompress || !Compressible(text)) return Utf16Bytes(text);
  ByteVector out;
  out.reserve(text.size() + 2);
  out.push_back(compressed_text::kMark0);
  out.push_back(compressed_text::kMark1);
  for (char16_t c : text) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace jet::writer
