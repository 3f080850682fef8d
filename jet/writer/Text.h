// Text as Jet 4 stores it: UTF-16LE, or the "compressed" form for text whose
// characters all fit in one byte.
#pragma once

#include <string>
#include <string_view>

#include "Bytes.h"
#include "jet/Error.h"

namespace jet::writer {

// Throws jet::Error (kInvalidArgument) on malformed UTF-8.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Plain UTF-16LE bytes, as used for names in table definitions.
ByteVector Utf16Bytes(const std::u16string& text);

// The stored form of a text or memo value: compressed where the column allows
// it and that is shorter, plain UTF-16LE otherwise.
ByteVector EncodeStoredText(const std::u16string& text, bool mayCompress);

}  // namespace jet::writer
