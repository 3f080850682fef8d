#pragma once

// Windows only. Paths and texts are UTF-8 everywhere in the program; the
// system's wide calls take UTF-16. The one conversion of the program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

// Nothing for text that is not valid UTF-8: a name that cannot be told
// exactly is never guessed at.
std::optional<std::wstring> Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The full path of `path` as the system completes it, or `path` itself when
// it cannot.
std::wstring FullPath(const std::wstring& path);

// The system's words for an error code (FormatMessage) in the user's
// interface language, or the system's default where it has none in it,
// without the line end; empty when it has none at all.
std::string SystemWords(std::uint32_t error);

}  // namespace sys
