/*
 * Draws a progress line on standard error, rewritten in place with a carriage return, but only
 * when stderr and stdout are both terminals. Clear, or the destructor, wipes the line with spaces.
 */
#include "ProgressLine.h"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace jet::tool {
namespace {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

}  // namespace

ProgressLine::ProgressLine(sys::Language language)
    : language_(language), shown_(IsTerminal(stderr) && IsTerminal(stdout)), start_(Clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

bool ProgressLine::Due() const {
  if (!shown_) return false;
  const auto now = Clock::now();
  // A line first shows one second after construction, and after that at most once every 200 ms.
  return now - start_ >= std::chrono::seconds(1) && now - last_ >= std::chrono::milliseconds(200);
}

void ProgressLine::Show(const sys::Text& text) {
  if (!Due()) return;
  last_ = Clock::now();
  const std::string line = text.In(language_);
  // Pads with spaces up to the previous line's width in bytes, so a shorter line hides the tail of
  // a longer one: 10 bytes then 6 bytes gives 4 spaces.
  std::cerr << "\r" << line << std::string(width_ > line.size() ? width_ - line.size() : 0, ' ') << std::flush;
  width_ = line.size();
}

void ProgressLine::Clear() {
  if (width_ == 0) return;
  std::cerr << "\r" << std::string(width_, ' ') << "\r" << std::flush;
  width_ = 0;
}

}  // namespace jet::tool
