#include "system/FaultEnv.h"

#include <algorithm>
#include <random>

#include "system/Error.h"

namespace sys::test {

struct FaultEnv::Node {
  struct Write {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
  };
  std::uint64_t serial = 0;  // its identity, and its name among the locks
  bool special = false;      // not a regular file
  SparseBytes live;
  SparseBytes durable;
  std::vector<Write> unflushed;  // in the order written

  void Settle() {
    durable = live;
    unflushed.clear();
  }
};

namespace {

class FaultFile : public File {
 public:
  FaultFile(FaultEnv& env, std::string path, std::shared_ptr<FaultEnv::Node> node, bool writable,
            std::unique_ptr<File> locks)
      : env_(env), path_(std::move(path)), node_(std::move(node)), writable_(writable), locks_(std::move(locks)) {}

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override { node_->live.Read(offset, out); }

  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (!writable_) throw Error(Error::Code::kReadOnly, "cannot write the file: opened for reading only");
    env_.Step("write " + path_);
    node_->live.Write(offset, data);
    node_->unflushed.push_back({offset, {data.begin(), data.end()}});
  }

  void Sync() override {
    env_.Step("flush " + path_);
    node_->Settle();
  }

  std::uint64_t Size() override { return node_->live.size(); }
  bool TryLock() override { return locks_->TryLock(); }
  bool TryLockShared() override { return locks_->TryLockShared(); }
  void Unlock() override { locks_->Unlock(); }
  bool RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length) override {
    return locks_->RangeLockedElsewhere(offset, length);
  }
  bool TryLockRange(std::uint64_t offset, std::uint64_t length) override {
    return locks_->TryLockRange(offset, length);
  }
  void UnlockRange(std::uint64_t offset, std::uint64_t length) override { locks_->UnlockRange(offset, length); }
  FileId Id() override { return {2, node_->serial}; }

 private:
  FaultEnv& env_;
  std::string path_;
  std::shared_ptr<FaultEnv::Node> node_;
  bool writable_;
  std::unique_ptr<File> locks_;  // this open's locks, as a MemEnv file
};

}  // namespace

void FaultEnv::Step(const std::string& what) {
  const std::uint64_t n = step_++;
  log_.push_back(what);
  if (crash_at_ && n >= *crash_at_) {
    throw Error(Error::Code::kIo, "cannot " + what + ": the process is gone (simulated crash)");
  }
  if (fail_at_ && n == *fail_at_) {
    throw Error(Error::Code::kIo, "cannot " + what + ": No space left on device (simulated)");
  }
}

std::optional<std::uint64_t> FaultEnv::FirstStep(const std::string& what) const {
  auto it = std::find(log_.begin(), log_.end(), what);
  if (it == log_.end()) return std::nullopt;
  return static_cast<std::uint64_t>(it - log_.begin());
}

std::optional<std::uint64_t> FaultEnv::LastStep(const std::string& what) const {
  auto it = std::find(log_.rbegin(), log_.rend(), what);
  if (it == log_.rend()) return std::nullopt;
  return static_cast<std::uint64_t>(log_.rend() - it - 1);
}

std::uint64_t FaultEnv::TakesEffectAt(const std::string& journal_path) const {
  if (auto removed = FirstStep("remove " + journal_path)) return *removed;
  if (auto retired = LastStep("flush " + journal_path)) return *retired;
  throw std::logic_error("no change took effect since the last restart");
}

std::shared_ptr<FaultEnv::Node> FaultEnv::NewNode() {
  auto node = std::make_shared<Node>();
  node->serial = ++nodes_made_;
  return node;
}

std::unique_ptr<File> FaultEnv::OpenNode(const std::string& path, const std::shared_ptr<Node>& node,
                                         bool writable) {
  const std::string name = std::to_string(node->serial);
  if (!locks_->Exists(name)) locks_->Put(name, {});
  auto locks = locks_->Open(name, writable ? Access::kReadWrite : Access::kReadOnly);
  return std::make_unique<FaultFile>(*this, path, node, writable, std::move(locks));
}

void FaultEnv::Put(const std::string& path, std::vector<std::uint8_t> bytes) {
  auto node = NewNode();
  node->live = SparseBytes(std::move(bytes));
  node->Settle();
  live_[path] = node;
  durable_[path] = node;
}

void FaultEnv::PutSpecial(const std::string& path) {
  auto node = NewNode();
  node->special = true;
  live_[path] = node;
  durable_[path] = node;
}

std::vector<std::uint8_t> FaultEnv::Get(const std::string& path) const {
  auto it = live_.find(path);
  return it == live_.end() ? std::vector<std::uint8_t>{} : it->second->live.Whole();
}

std::vector<std::string> FaultEnv::Paths() const {
  std::vector<std::string> paths;
  for (const auto& entry : live_) paths.push_back(entry.first);
  return paths;
}

void FaultEnv::Restart(Loss loss, std::uint32_t seed) {
  std::mt19937 random(seed);
  if (loss != Loss::kNothingLost) {
    std::map<std::string, std::shared_ptr<Node>> folder = durable_;
    const std::size_t kept = loss == Loss::kUnflushedLost ? 0 : random() % (unflushed_folder_.size() + 1);
    for (std::size_t i = 0; i < kept; ++i) {
      const FolderChange& change = unflushed_folder_[i];
      if (change.node) {
        folder[change.path] = change.node;
        if (!change.renamed_from.empty()) folder.erase(change.renamed_from);
      } else {
        folder.erase(change.path);
      }
    }
    for (auto& [path, node] : folder) {
      SparseBytes bytes = node->durable;
      if (loss == Loss::kSomeUnflushedLost) {
        for (const Node::Write& w : node->unflushed) {
          const std::span<const std::uint8_t> written(w.bytes);
          switch (random() % 3) {
            case 0: break;  // never reached the disk
            case 1: bytes.Write(w.offset, written); break;
            default: bytes.Write(w.offset, written.first(random() % (w.bytes.size() + 1))); break;
          }
        }
      }
      node->live = std::move(bytes);
    }
    live_ = std::move(folder);
  }
  for (auto& entry : live_) entry.second->Settle();
  durable_ = live_;
  unflushed_folder_.clear();
  locks_ = std::make_unique<MemEnv>();
  step_ = 0;
  log_.clear();
  crash_at_.reset();
  fail_at_.reset();
}

std::unique_ptr<File> FaultEnv::Open(const std::string& path, Access access) {
  auto it = live_.find(path);
  if (it == live_.end()) throw Error(Error::Code::kNotFound, "cannot open the file: No such file or directory");
  if (it->second->special) throw Error(Error::Code::kNotRegularFile, "cannot open the file: not a regular file");
  return OpenNode(path, it->second, access != Access::kReadOnly);
}

// Refused as the systems refuse it, before anything reaches the disk: no step.
std::unique_ptr<File> FaultEnv::Create(const std::string& path) {
  if (live_.count(path) != 0) {
    throw Error(Error::Code::kIo, "cannot create " + path + ": something of that name is already there");
  }
  Step("create " + path);
  auto node = NewNode();
  live_[path] = node;
  unflushed_folder_.push_back({path, node, {}});
  return OpenNode(path, node, true);
}

bool FaultEnv::Exists(const std::string& path) { return live_.count(path) != 0; }

std::string FaultEnv::RealPath(const std::string& path) {
  if (!Exists(path)) throw Error(Error::Code::kNotFound, "cannot open the file: No such file or directory");
  return path;
}

void FaultEnv::Remove(const std::string& path) {
  Step("remove " + path);
  live_.erase(path);
  unflushed_folder_.push_back({path, nullptr, {}});
}

void FaultEnv::Rename(const std::string& from, const std::string& to) {
  auto it = live_.find(from);
  if (it == live_.end()) throw Error(Error::Code::kNotFound, "cannot rename " + from + " to " + to + ": No such file or directory");
  if (auto target = live_.find(to); target != live_.end() && target->second->special) {
    throw Error(Error::Code::kNotRegularFile, "cannot rename " + from + " to " + to + ": not a regular file there");
  }
  Step("rename " + from + " to " + to);
  std::shared_ptr<Node> node = it->second;
  live_.erase(it);
  live_[to] = node;
  // Both names change together or not at all, as in a rename.
  unflushed_folder_.push_back({to, node, from});
}

void FaultEnv::SyncFolderOf(const std::string& /*path*/) {
  Step("flush the folder");
  durable_ = live_;
  unflushed_folder_.clear();
}

}  // namespace sys::test
