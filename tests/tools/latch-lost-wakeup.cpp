// Shows why the tests' threads start at tests/support/StartGate.h and not at a
// std::latch on Windows. Four threads meet at a fresh std::latch, round after
// round; a watchdog counts the rounds where, two seconds after the count
// reached zero, a thread still sleeps in arrive_and_wait(), and wakes it by
// notifying again, so the program itself never hangs.
//
// With the MinGW-w64 GCC 12 library the latch waits on a shared condition
// variable, checks the count outside its mutex and is notified without it:
// a waiter can miss the last arrival for good. The Linux library waits on a
// futex and loses nothing. Built with the Windows programs; run it with
//
//   wine build/windows32/tests/latch_lost_wakeup.exe [ROUNDS]
//
// It exits 1 when a wake-up was lost.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;
constexpr std::chrono::seconds kPatience{2};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::atomic<int> round{-1};
  std::atomic<int> through{0};
  std::unique_ptr<std::latch> latch;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < rounds; ++r) {
        while (round.load() < r) std::this_thread::yield();
        latch->arrive_and_wait();
        ++through;
      }
    });
  }
  int lost = 0;
  for (int r = 0; r < rounds; ++r) {
    latch = std::make_unique<std::latch>(kThreads);
    through = 0;
    round = r;
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (through < kThreads) {
      if (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      } else if (!latch->try_wait()) {
        deadline += kPatience;  // a thread is slow to arrive: not the fault shown here
      } else {
        ++lost;
        std::printf("round %d: %d thread(s) asleep at a latch whose count is 0\n", r, kThreads - through.load());
        latch->count_down(0);  // notifies the waiters again
        while (through < kThreads) std::this_thread::yield();
      }
    }
  }
  for (auto& t : threads) t.join();
  std::printf("%d rounds, %d with a lost wake-up\n", rounds, lost);
  return lost == 0 ? 0 : 1;
}
