#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/Env.h"

namespace sys::test {

// Files in memory with a model of what a crash leaves on the disk. Every
// step that changes the disk (a write, a flush of a file or of the folder, a
// creation, a removal) is counted, so a test can stop a run at any of them:
// CrashAt makes that step and all later ones fail without effect, as if the
// process had died there; FailAt makes that one step fail, as an I/O error or
// a full disk would. Restart then decides what survived:
//  - kNothingLost: the process was killed, the system kept every write;
//  - kUnflushedLost: a power cut, only what was flushed survives (folder
//    changes included, which only a folder flush makes durable);
//  - kSomeUnflushedLost: a power cut in which the disk had already taken some
//    of the unflushed writes, some of them in part, and a first part of the
//    unflushed folder changes.
// One folder holds all files. Locks are MemEnv's (one empty file there for
// each file here), so both fakes lock as the systems do: opens of a file
// exclude each other. The process that crashed held its locks no longer, so
// a restart starts with none.
class FaultEnv : public Env {
 public:
  enum class Loss { kNothingLost, kUnflushedLost, kSomeUnflushedLost };

  // Stores `bytes` as if long flushed.
  void Put(const std::string& path, std::vector<std::uint8_t> bytes);
  // Puts something that is not a regular file (a link, a FIFO, a folder),
  // as MemEnv::PutSpecial does: it exists, but cannot be opened or created
  // or renamed over.
  void PutSpecial(const std::string& path);
  std::vector<std::uint8_t> Get(const std::string& path) const;
  // The names of every file there now.
  std::vector<std::string> Paths() const;

  std::uint64_t steps() const { return step_; }
  // What each step since the last Restart did, e.g. "write db.mdb".
  const std::vector<std::string>& log() const { return log_; }
  // The first step since the last Restart whose log entry is `what`.
  std::optional<std::uint64_t> FirstStep(const std::string& what) const;
  std::optional<std::uint64_t> LastStep(const std::string& what) const;
  // The step at which the change made since the last Restart took effect:
  // the removal of its journal, or the flush of its journal retired into a
  // clear's record.
  std::uint64_t TakesEffectAt(const std::string& journal_path) const;
  void CrashAt(std::uint64_t step) { crash_at_ = step; }
  void FailAt(std::uint64_t step) { fail_at_ = step; }
  // After a crash: keeps what `loss` keeps (choices drawn from `seed`), makes
  // it all durable, and starts counting again with no faults set.
  void Restart(Loss loss, std::uint32_t seed = 0);

  std::unique_ptr<File> Open(const std::string& path, Access access) override;
  std::unique_ptr<File> Create(const std::string& path) override;
  bool Exists(const std::string& path) override;
  std::string RealPath(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  void SyncFolderOf(const std::string& path) override;

  struct Node;
  // Counts one step; throws when a fault is set for it.
  void Step(const std::string& what);

 private:
  struct FolderChange {
    std::string path;
    std::shared_ptr<Node> node;  // null: removed
    std::string renamed_from;    // set: the file left this name in the same step
  };

  std::shared_ptr<Node> NewNode();
  std::unique_ptr<File> OpenNode(const std::string& path, const std::shared_ptr<Node>& node, bool writable);

  std::map<std::string, std::shared_ptr<Node>> live_;
  std::map<std::string, std::shared_ptr<Node>> durable_;  // as of the last folder flush
  std::vector<FolderChange> unflushed_folder_;
  std::uint64_t step_ = 0;
  std::vector<std::string> log_;
  std::optional<std::uint64_t> crash_at_;
  std::optional<std::uint64_t> fail_at_;
  std::uint64_t nodes_made_ = 0;
  std::unique_ptr<MemEnv> locks_ = std::make_unique<MemEnv>();
};

}  // namespace sys::test
