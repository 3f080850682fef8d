// jet-crash-child DB SQL STOP [PAUSE_MS | hold]: runs SQL on DB through the
// operating system's files, counting the steps that change the disk (writes,
// flushes, creations, removals). At step STOP (counted from 0) it kills
// itself with SIGKILL (on Windows: terminates itself) before the step happens,
// as a crash would stop it. With PAUSE_MS it announces each step on stdout
// ("step N: what") and waits that long before taking it, so that another
// process can act meanwhile. With `hold` it announces each step too, but
// waits only before the first, until its input ends: the change is under way
// for as long as the caller needs, however slow the machine. Prints "steps N"
// and exits 0 when the statement ran to its end; exits 1 with the error on
// stderr when it failed.

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <thread>

#include "jet/Database.h"
#include "system/Env.h"

namespace {

// Gone at once, as a crash would leave it: no destructors, no flushing.
void DieNow() {
#if defined(_WIN32)
  TerminateProcess(GetCurrentProcess(), 128 + 9);
#else
  ::kill(::getpid(), SIGKILL);
#endif
}

class Steps {
 public:
  // A pause below zero holds the first step until the input ends.
  static constexpr int kHold = -1;

  Steps(std::uint64_t stop, int pause_ms) : stop_(stop), pause_ms_(pause_ms) {}

  void Take(const std::string& what) {
    if (pause_ms_ != 0) std::cout << "step " << count_ << ": " << what << std::endl;
    if (pause_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms_));
    if (pause_ms_ == kHold && count_ == 0) std::cin.ignore(std::numeric_limits<std::streamsize>::max());
    if (count_ == stop_) DieNow();
    ++count_;
  }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t stop_;
  int pause_ms_;
  std::uint64_t count_ = 0;
};

class StepFile : public sys::FileWrapper {
 public:
  StepFile(std::unique_ptr<sys::File> file, Steps& steps, std::string path)
      : sys::FileWrapper(std::move(file)), steps_(steps), path_(std::move(path)) {}

  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    steps_.Take("write " + path_);
    sys::FileWrapper::Write(offset, data);
  }
  void Sync() override {
    steps_.Take("flush " + path_);
    sys::FileWrapper::Sync();
  }

 private:
  Steps& steps_;
  std::string path_;
};

class StepEnv : public sys::Env {
 public:
  explicit StepEnv(Steps& steps) : steps_(steps), base_(*sys::Env::Default()) {}

  std::unique_ptr<sys::File> Open(const std::string& path, sys::Access access) override {
    return std::make_unique<StepFile>(base_.Open(path, access), steps_, path);
  }
  std::unique_ptr<sys::File> Create(const std::string& path) override {
    steps_.Take("create " + path);
    return std::make_unique<StepFile>(base_.Create(path), steps_, path);
  }
  std::unique_ptr<sys::File> OpenOwn(const std::string& path) override {
    return std::make_unique<StepFile>(base_.OpenOwn(path), steps_, path);
  }
  bool Exists(const std::string& path) override { return base_.Exists(path); }
  std::string RealPath(const std::string& path) override { return base_.RealPath(path); }
  sys::FileId IdOf(const std::string& path) override { return base_.IdOf(path); }
  void Remove(const std::string& path) override {
    steps_.Take("remove " + path);
    base_.Remove(path);
  }
  void Rename(const std::string& from, const std::string& to) override {
    steps_.Take("rename " + from);
    base_.Rename(from, to);
  }
  void SyncFolderOf(const std::string& path) override {
    steps_.Take("flush the folder");
    base_.SyncFolderOf(path);
  }

 private:
  Steps& steps_;
  sys::Env& base_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: jet-crash-child DB SQL STOP [PAUSE_MS | hold]\n";
    return 2;
  }
  int pause = 0;
  if (argc == 5) pause = std::string(argv[4]) == "hold" ? Steps::kHold : std::max(0, std::stoi(argv[4]));
  Steps steps(std::stoull(argv[3]), pause);
  StepEnv env(steps);
  try {
    auto db = jet::Database::Open(argv[1], &env);
    db->Execute(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cout << "steps " << steps.count() << std::endl;
  return 0;
}
