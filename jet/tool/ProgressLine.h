#pragma once

#include <chrono>
#include <cstddef>

#include "system/Text.h"

namespace jet::tool {

// How far a long command has come, on one line of standard error rewritten
// in place: only on a terminal (never into a file or a pipe), and only once
// the command has taken a second.
class ProgressLine {
 public:
  explicit ProgressLine(sys::Language language);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether a line would show now; the caller words it only then.
  bool Due() const;
  void Show(const sys::Text& line);
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  sys::Language language_;
  bool shown_;
  Clock::time_point start_;
  Clock::time_point last_{};
  std::size_t width_ = 0;
};

}  // namespace jet::tool
