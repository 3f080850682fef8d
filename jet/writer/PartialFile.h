// The database file while it is written: pages go to a partial file beside
// the final name, which appears only once the whole file is on the disk.
// Whatever goes wrong before, the final name is left as it was and the
// partial file is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "system/Env.h"

namespace jet::writer {

class PartialFile {
 public:
  // Throws jet::Error when the partial file cannot be created.
  PartialFile(sys::Env& env, std::string path);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) { file_->Write(offset, data); }
  // Flushes the file, gives it its final name (replacing a file there) and
  // flushes the folder.
  void Commit();

  static std::string PartialPathOf(const std::string& path) { return path + ".partial"; }

 private:
  sys::Env& env_;
  std::string path_;
  std::string partial_;
  std::unique_ptr<sys::File> file_;
  bool committed_ = false;
};

}  // namespace jet::writer
