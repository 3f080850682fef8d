#pragma once

// Text as Jet stores it, both ways: names and values decoded to UTF-8 for
// the engine, UTF-8 encoded to Jet 4's UTF-16LE or its compressed form for
// the writer.
//
// Invalid UTF-8 is never guessed at. A string is valid only as the Unicode
// standard has it: no stray or missing continuation bytes, no overlong
// forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF. Encoding
// invalid UTF-8 throws jet::Error (kInvalidArgument); a name holding it is
// the same name only as the identical bytes. Decoding never fails: a lone
// surrogate read from a file becomes U+FFFD.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Bytes.h"
#include "jet/Format.h"

namespace jet {

// Decodes a text value or name to UTF-8. Jet 4 stores UCS-2 (a value may also
// be in Jet's compressed form, marked by FF FE); Jet 3 stores bytes in the
// database's code page, read here as Windows-1252.
std::string DecodeText(std::span<const std::uint8_t> bytes, JetVersion version);
// The same as UTF-16 units, as stored (a lone surrogate stays as it is).
std::u16string DecodeTextUnits(std::span<const std::uint8_t> bytes, JetVersion version);

// Throws jet::Error (kInvalidArgument) on invalid UTF-8.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Plain UTF-16LE bytes, as used for names in table definitions.
ByteVector Utf16Bytes(std::u16string_view text);

// The stored form of a Jet 4 text or memo value: compressed where the column
// allows it and that is shorter, plain UTF-16LE otherwise.
ByteVector EncodeStoredText(std::u16string_view text, bool may_compress);

// Jet compares object names without regard to letter case, in every script:
// both names are compared after Unicode's simple case folding (CaseFolding.inc).
bool SameName(std::string_view a, std::string_view b);

}  // namespace jet
