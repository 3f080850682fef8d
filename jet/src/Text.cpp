#include "Text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "jet/Error.h"

namespace jet {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<std::uint16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string FromUtf16(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t cp = units[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// Compressed form: starts compressed (one byte per character, high byte 0);
// each zero byte switches between that and plain two-byte units.
std::u16string Uncompress(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  bool compressed = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == 0) {
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      units.push_back(static_cast<char16_t>(bytes[i++]));
    } else if (i + 1 < bytes.size()) {
      units.push_back(static_cast<char16_t>(GetU16(&bytes[i])));
      i += 2;
    } else {
      break;
    }
  }
  return units;
}

// Reads one UTF-8 sequence at `i` and moves past it; nothing when the bytes
// there are not valid UTF-8.
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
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
    return std::nullopt;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(s[i++]);
    if ((next & 0xc0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3fu);
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
  return cp;
}

bool Compressible(std::u16string_view text) {
  if (text.size() <= 2 || text.size() > compressed_text::kMaxChars) return false;
  return std::none_of(text.begin(), text.end(), [](char16_t c) { return c == 0 || c > 0xff; });
}

struct FoldRun {
  std::uint32_t first;
  std::uint32_t last;
  std::int32_t distance;
  std::uint32_t step;  // 2: only every other code point folds (upper, lower, upper, ...)
};

constexpr FoldRun kFoldRuns[] = {
#include "CaseFolding.inc"
};

std::uint32_t Fold(std::uint32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  const auto* run = std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), cp,
                                     [](std::uint32_t c, const FoldRun& r) { return c < r.first; });
  if (run == std::begin(kFoldRuns)) return cp;
  --run;
  if (cp > run->last || (cp - run->first) % run->step != 0) return cp;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(cp) + run->distance);
}

}  // namespace

std::string DecodeText(std::span<const std::uint8_t> bytes, JetVersion version) {
  return FromUtf16(DecodeTextUnits(bytes, version));
}

std::u16string DecodeTextUnits(std::span<const std::uint8_t> bytes, JetVersion version) {
  std::u16string units;
  if (version == JetVersion::kJet3) {
    for (std::uint8_t b : bytes) units.push_back(static_cast<char16_t>(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80u] : b));
    return units;
  }
  if (bytes.size() >= 2 && bytes[0] == compressed_text::kMark0 && bytes[1] == compressed_text::kMark1) {
    return Uncompress(bytes.subspan(2));
  }
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) units.push_back(static_cast<char16_t>(GetU16(&bytes[i])));
  return units;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // Most text (room numbers, names) is ASCII: no decoding needed.
    if (const auto c = static_cast<unsigned char>(utf8[i]); c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::optional<char32_t> cp = NextCodePoint(utf8, i);
    if (!cp) throw InvalidArgument(sys::Tr("text is not valid UTF-8"));
    if (*cp < 0x10000) {
      out.push_back(static_cast<char16_t>(*cp));
    } else {
      const char32_t v = *cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (v & 0x3ff)));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) { return FromUtf16(utf16); }

ByteVector Utf16Bytes(std::u16string_view text) {
  ByteVector out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) AppendU16(out, c);
  return out;
}

ByteVector EncodeStoredText(std::u16string_view text, bool may_compress) {
  if (!may_compress || !Compressible(text)) return Utf16Bytes(text);
  ByteVector out;
  out.reserve(text.size() + 2);
  out.push_back(compressed_text::kMark0);
  out.push_back(compressed_text::kMark1);
  for (char16_t c : text) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::optional<char32_t> x = NextCodePoint(a, i);
    const std::optional<char32_t> y = NextCodePoint(b, j);
    if (!x || !y) return a == b;  // invalid UTF-8 is not guessed at
    if (Fold(*x) != Fold(*y)) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace jet
