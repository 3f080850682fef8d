#include "ScratchFile.h"

#include <algorithm>
#include <atomic>

#include "jet/Error.h"

namespace jet::writer {

namespace {

std::string NewScratchPath(const std::string& near_path) {
  static std::atomic<unsigned> counter{0};
  return near_path + ".sort" + std::to_string(counter++);
}

}  // namespace

ScratchFile::ScratchFile(sys::Env& env, const std::string& near_path) : env_(env), path_(NewScratchPath(near_path)) {
  // One left by a writer that died is of no use to anyone.
  if (env_.Exists(path_)) env_.Remove(path_);
  file_ = env_.Create(path_);
}

ScratchFile::~ScratchFile() {
  file_.reset();
  try {
    env_.Remove(path_);
  } catch (const Error&) {
    // Only scratch; nothing more can be done here.
  }
}

void ScratchFile::Append(std::span<const std::uint8_t> data) {
  file_->Write(size_, data);
  size_ += data.size();
}

std::size_t ScratchFile::Read(std::span<std::uint8_t> out) {
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - read_at_));
  if (n == 0) return 0;
  file_->Read(read_at_, out.first(n));
  read_at_ += n;
  return n;
}

}  // namespace jet::writer
