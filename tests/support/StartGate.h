#pragma once

// Lets a group of threads start together: each one waits at the gate until
// all have arrived. Built on a mutex and a condition variable whose waiters
// check the count under the mutex.
//
// Not std::latch: the MinGW-w64 GCC 12 library (the Windows build) has no
// futex to wait on and falls back to a condition variable, but it checks the
// count outside that variable's mutex and its notifier does not take the
// mutex either, so a thread can fall asleep just after the last one arrived
// and is then never woken. tests/tools/latch-lost-wakeup.cpp shows it; under
// Wine it happens a few times in every 20000 meetings of four threads, and it
// hung a test now and then.

#include <condition_variable>
#include <mutex>

namespace tarvex::test {

class StartGate {
 public:
  explicit StartGate(int threads) : waiting_(threads) {}
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  void ArriveAndWait() {
    std::unique_lock lock(mutex_);
    if (--waiting_ <= 0) {
      open_.notify_all();
      return;
    }
    open_.wait(lock, [this] { return waiting_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  int waiting_;
};

}  // namespace tarvex::test
