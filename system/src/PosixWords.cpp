#include "PosixWords.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace sys {
namespace {

bool IsUtf8(std::string_view codeset) { return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8"; }

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// `text` from the locale's character set `codeset` to UTF-8; nothing when a
// byte of it does not belong to that set.
bool ToUtf8(std::string_view text, const char* codeset, std::string* out) {
  const iconv_t convert = ::iconv_open("UTF-8", codeset);
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(text);
  char* from = in.data();
  std::size_t left = in.size();
  std::array<char, 256> buffer{};
  bool whole = true;
  while (left > 0) {
    char* to = buffer.data();
    std::size_t room = buffer.size();
    const std::size_t done = ::iconv(convert, &from, &left, &to, &room);
    out->append(buffer.data(), buffer.size() - room);
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      whole = false;
      break;
    }
  }
  ::iconv_close(convert);
  return whole;
}

}  // namespace

std::string SystemWords(int error) {
  const int saved = errno;
  std::array<char, 256> buffer{};
  // The GNU strerror_r: it may return its own string rather than fill the buffer.
  const std::string words = ::strerror_r(error, buffer.data(), buffer.size());
  const char* codeset = ::nl_langinfo(CODESET);
  std::string utf8;
  const bool ok = IsAscii(words) || IsUtf8(codeset) || ToUtf8(words, codeset, &utf8);
  errno = saved;
  if (!ok) return "errno " + std::to_string(error);
  return utf8.empty() ? words : utf8;
}

}  // namespace sys
