#pragma once

#include <string>

namespace sys {

// The C library's words for an errno value under the program's locale (a
// program sets it from the environment as it starts, as Qt does), always as
// UTF-8: a locale in another character set (zh_CN.GB18030) has its words
// converted, and words that cannot be converted give way to the number.
std::string SystemWords(int error);

}  // namespace sys
