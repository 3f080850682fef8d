#pragma once

// The run-time library's error types and text conversions that the program's
// units rely on. Errors are exceptions carrying a message text.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace rtl {

// Root of the program's errors; what() is the message shown to the user.
// Detail() is what a supporter needs beyond it, such as the system's reason for
// a refused write with the file's whole path, in the user's language; it is
// never shown in the box, only reported to support.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

// Writes one line for support staff: standard error, and on Windows, where a
// windowed program has no console, also the system's debug output.
void ReportToSupport(const std::string& line);

// Writes one line to standard output. A windowed program on Windows has one
// only when whoever started it redirected it (a pipe, a file); otherwise the
// line goes to the console of the program that started it (a command prompt),
// or nowhere when there is none (started from Explorer).
void PrintLine(const std::string& line);

// The system's message for an error code (a Windows error or an HRESULT),
// without trailing blanks and line breaks; empty when the system has none.
std::string SysErrorMessage(std::uint32_t code);

// A text that is not valid integer text.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Reads integer text: blanks (code 32 only) before an optional sign, then decimal
// digits or a hexadecimal number after "$", "x", "X", "0x" or "0X"; nothing may
// follow. Decimal must fit a signed 32-bit value; hexadecimal is a 32-bit pattern
// of at most eight significant digits, negated with wrap-around after a "-".
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt, but invalid text raises EConvertError with the text
// "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// Shortest decimal text, "-" before negative values, no plus sign.
std::string IntToStr(std::int32_t value);

}  // namespace rtl

namespace rtl {

// Full path of the running executable, as the system reports it for the
// program's own module.
std::string ExeName();

// The directory part of a path, ending in the path separator ("" if none).
std::string ExtractFilePath(const std::string& path);

// The file name part of a path, without its directory.
std::string ExtractFileName(const std::string& path);

// The application directory: the executable's directory, ending in a separator.
// Data files are named by appending a bare file name to it, so the working
// directory plays no part.
std::string ApplicationDirectory();

}  // namespace rtl
