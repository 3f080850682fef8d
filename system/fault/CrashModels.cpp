#include "system/CrashModels.h"

namespace sys::test {

const char* Name(Loss loss) {
  switch (loss) {
    case Loss::kNothingLost: return "process killed";
    case Loss::kUnflushedLost: return "power cut, unflushed writes lost";
    default: return "power cut, some unflushed writes kept";
  }
}

std::vector<Crash> Crashes(std::size_t cut) {
  constexpr int kRandomDraws = 8;
  std::vector<Crash> crashes;
  for (const Loss loss : kLosses) {
    const int draws = loss == Loss::kSomeUnflushedLost ? kRandomDraws : 1;
    for (int draw = 0; draw < draws; ++draw) {
      const std::uint64_t seed = cut * 3 + static_cast<std::uint64_t>(loss) + 7919u * static_cast<unsigned>(draw);
      crashes.push_back({loss, draw, static_cast<std::uint32_t>(seed)});
    }
  }
  return crashes;
}

std::string Describe(const Crash& crash) {
  return std::string(Name(crash.loss)) + " (draw " + std::to_string(crash.draw) + ")";
}

std::vector<std::size_t> CutPoints(const std::vector<std::string>& steps) {
  constexpr std::size_t kLongStretch = 24;
  constexpr std::size_t kEnds = 3;
  constexpr std::size_t kEvery = 10;
  std::vector<std::size_t> cuts;
  for (std::size_t begin = 0; begin < steps.size();) {
    std::size_t end = begin + 1;
    while (end < steps.size() && steps[end] == steps[begin]) ++end;
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t from_start = i - begin;
      const std::size_t to_end = end - 1 - i;
      if (end - begin <= kLongStretch || from_start < kEnds || to_end < kEnds || from_start % kEvery == 0) {
        cuts.push_back(i);
      }
    }
    begin = end;
  }
  return cuts;
}

}  // namespace sys::test
