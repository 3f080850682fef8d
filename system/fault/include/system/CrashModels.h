// What a crash keeps of the writes not yet flushed, and the steps a run is
// cut at: the models every crash test runs under, the engine's and the settings'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "system/FaultEnv.h"

namespace sys::test {

using Loss = FaultEnv::Loss;

inline constexpr Loss kLosses[] = {Loss::kNothingLost, Loss::kUnflushedLost, Loss::kSomeUnflushedLost};

// The model in a test's message.
const char* Name(Loss loss);

// The crashes tried at one step: each model once, and the one that keeps a
// random part of the unflushed writes several times, since a single draw
// may happen to keep just what hides a fault (a database not flushed before
// its journal goes shows only when the removal is kept and a write is not).
struct Crash {
  Loss loss;
  int draw;
  std::uint32_t seed;
};
std::vector<Crash> Crashes(std::size_t cut);

// The crash in a test's message: its model and which draw.
std::string Describe(const Crash& crash);

// The steps a run is cut at. Every step of a short run; a long one is the
// large database's hundreds of page writes, all alike, and there every step
// outside that stretch, its first and last few and every tenth between are
// cut: the same kinds of moments at a fraction of the time.
std::vector<std::size_t> CutPoints(const std::vector<std::string>& steps);

}  // namespace sys::test
