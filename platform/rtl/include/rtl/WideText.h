#pragma once

// Windows only. The program's texts and paths are UTF-8; the system's wide
// calls take UTF-16.

#include <string>

namespace rtl {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// The full path of `path` as the system completes it, or `path` itself when
// it cannot.
std::wstring FullPath(const std::wstring& path);

}  // namespace rtl
