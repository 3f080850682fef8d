#include "tool/Console.h"

#include <algorithm>
#include <iostream>

#ifdef _WIN32
#include <windows.h>

#include "system/WideText.h"
#endif

namespace jet::tool {
namespace {

// Text is written on when this much has gathered, so that a long listing
// shows as it goes.
constexpr std::size_t kChunk = 4096;

// The length of the character a UTF-8 byte starts; 0 for a byte that does not
// start one.
std::size_t LengthOf(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 0;
}

#ifdef _WIN32
bool WriteWide(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    // Large writes fail on older consoles.
    const auto part = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data(), part, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

bool WriteBytes(HANDLE console, std::string_view text) {
  DWORD written = 0;
  return WriteFile(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// A buffer writing to the console behind `which`, or none when that is not a
// console.
std::unique_ptr<WholeCharacterBuffer> ConsoleBuffer(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
  return std::make_unique<WholeCharacterBuffer>([handle](std::string_view text) {
    // Bytes that are not UTF-8 go as they are: the console shows them in its
    // code page, which is the best that can be said of them.
    const auto wide = sys::Wide(text);
    return wide ? WriteWide(handle, *wide) : WriteBytes(handle, text);
  });
}
#endif

}  // namespace

std::size_t WholeCharacters(std::string_view bytes) {
  // Only the last three bytes can belong to a character not yet complete.
  const std::size_t end = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[end - back]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a character
    const std::size_t length = LengthOf(byte);
    return length > back ? end - back : end;
  }
  return end;
}

WholeCharacterBuffer::WholeCharacterBuffer(Sink sink) : sink_(std::move(sink)) {}

WholeCharacterBuffer::~WholeCharacterBuffer() { Pass(pending_.size()); }

WholeCharacterBuffer::int_type WholeCharacterBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize WholeCharacterBuffer::xsputn(const char* text, std::streamsize count) {
  pending_.append(text, static_cast<std::size_t>(count));
  if (pending_.size() >= kChunk && !Pass(WholeCharacters(pending_))) return 0;
  return count;
}

int WholeCharacterBuffer::sync() { return Pass(WholeCharacters(pending_)) ? 0 : -1; }

bool WholeCharacterBuffer::Pass(std::size_t count) {
  if (count == 0) return true;
  const bool written = sink_(std::string_view(pending_).substr(0, count));
  pending_.erase(0, count);
  return written;
}

Console::Console() {
#ifdef _WIN32
  out_ = ConsoleBuffer(STD_OUTPUT_HANDLE);
  err_ = ConsoleBuffer(STD_ERROR_HANDLE);
#endif
  if (out_) old_out_ = std::cout.rdbuf(out_.get());
  if (err_) old_err_ = std::cerr.rdbuf(err_.get());
}

Console::~Console() {
  if (out_) {
    std::cout.flush();
    std::cout.rdbuf(old_out_);
  }
  if (err_) {
    std::cerr.flush();
    std::cerr.rdbuf(old_err_);
  }
}

}  // namespace jet::tool
