// A file the writer keeps for itself while it works (sorted runs of index
// entries): written from the start, then read from the start, and removed
// when the object goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "system/Env.h"

namespace jet::writer {

class ScratchFile {
 public:
  // A new file beside `near_path`, under a name of its own.
  ScratchFile(sys::Env& env, const std::string& near_path);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void Append(std::span<const std::uint8_t> data);
  // Ends writing; reads then start at the beginning.
  void StartReading() { read_at_ = 0; }
  // Returns the number of bytes read, 0 at the end.
  std::size_t Read(std::span<std::uint8_t> out);

 private:
  sys::Env& env_;
  std::string path_;
  std::unique_ptr<sys::File> file_;
  std::uint64_t size_ = 0;
  std::uint64_t read_at_ = 0;
};

}  // namespace jet::writer
