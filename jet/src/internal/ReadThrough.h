#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "system/Env.h"

namespace jet {

// A file seen with changes that live only in memory: writes are kept here and
// laid over what is read, and the file itself is never written. Lets the
// engine's own roll-back of a journal show the file as the next open would
// leave it, without touching it.
class ReadThrough : public sys::File {
 public:
  explicit ReadThrough(sys::File& base) : base_(base) {}

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override;
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  void Sync() override {}
  std::uint64_t Size() override { return base_.Size(); }
  bool TryLock() override { return false; }
  bool TryLockShared() override { return false; }
  void Unlock() override {}
  sys::FileId Id() override { return base_.Id(); }

  bool changed() const { return !ranges_.empty(); }

 private:
  sys::File& base_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> ranges_;  // by offset, none overlapping
};

}  // namespace jet
