#include "PartialFile.h"

#include "jet/Error.h"

namespace jet::writer {

PartialFile::PartialFile(sys::Env& env, std::string path)
    : env_(env), path_(std::move(path)), partial_(PartialPathOf(path_)) {
  // A partial file left by a writer that died is of no use to anyone.
  if (env_.Exists(partial_)) env_.Remove(partial_);
  file_ = env_.Create(partial_);
}

PartialFile::~PartialFile() {
  if (committed_) return;
  file_.reset();
  try {
    env_.Remove(partial_);
  } catch (const Error&) {
    // Nothing more can be done here; the final name was never touched.
  }
}

void PartialFile::Commit() {
  // Flushed before the rename: after a power cut the final name holds the
  // whole file or is not there.
  file_->Sync();
  file_.reset();
  env_.Rename(partial_, path_);
  committed_ = true;
  env_.SyncFolderOf(path_);
}

}  // namespace jet::writer
