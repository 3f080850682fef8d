#include "rtl/WideText.h"

#include "system/WideText.h"

namespace rtl {

// Text that is not valid UTF-8 has no exact wide form and becomes empty.
std::wstring Wide(const std::string& utf8) { return sys::Wide(utf8).value_or(std::wstring()); }

std::string Utf8(const std::wstring& wide) { return sys::Utf8(wide); }

std::wstring FullPath(const std::wstring& path) { return sys::FullPath(path); }

}  // namespace rtl
