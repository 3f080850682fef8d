#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace jet::tool {

// The length of the part of `bytes` that ends with a whole UTF-8 character;
// what follows it is the start of a character that more bytes complete.
std::size_t WholeCharacters(std::string_view bytes);

// A stream buffer that hands its text on in whole UTF-8 characters however
// the writes cut it: a console that takes UTF-16 cannot be given half of one.
// What is left of a character at the end is handed on as it is.
class WholeCharacterBuffer : public std::streambuf {
 public:
  // Takes text to write; false when it could not be written.
  using Sink = std::function<bool(std::string_view)>;

  explicit WholeCharacterBuffer(Sink sink);
  ~WholeCharacterBuffer() override;
  WholeCharacterBuffer(const WholeCharacterBuffer&) = delete;
  WholeCharacterBuffer& operator=(const WholeCharacterBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool Pass(std::size_t count);

  Sink sink_;
  std::string pending_;
};

// tarvex-jet's standard output and error while it lives. On a Windows console
// std::cout and std::cerr write UTF-16 (WriteConsoleW), which the console
// shows whatever its code page; redirected to a file or a pipe, and on every
// other system, they write the UTF-8 bytes as they are.
class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

 private:
  std::unique_ptr<WholeCharacterBuffer> out_;
  std::unique_ptr<WholeCharacterBuffer> err_;
  std::streambuf* old_out_ = nullptr;
  std::streambuf* old_err_ = nullptr;
};

}  // namespace jet::tool
