// jet-user-standin hold|join DB [--computer NAME] [--account NAME]
//                   [--lock-in mdb|ldb] [--lock fcntl|ofd] [--seconds N]
//
// Stands in for a program that has a database open through Jet, taking the
// locks a Jet user takes: it opens DB for reading and writing, sharing both
// (as a shared Jet open does), writes its record (computer and account
// names) into the locking file DB.ldb, and holds a shared lock on its byte
// of the user-lock range (0x10000001 on), in the database by default or in
// the locking file. On Linux the lock is a classic fcntl lock, or an open
// file description lock with --lock ofd; on Windows (and so under Wine) it
// is LockFileEx.
//
// hold: prints "held", then keeps everything until a line or the end of its
//   input (or N seconds, 60 by default), then closes as Jet does: its
//   record cleared, the locking file removed when no record is left.
//   Killed, it leaves the locking file behind, as a crashed Jet does.
// join: tries to open and lock as above, prints "held" and exits 0 when it
//   could, or prints "refused: <why>" and exits 3 ("file already in use").

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr std::uint64_t kUserLocks = 0x10000001;
constexpr int kMaxUsers = 255;
constexpr std::size_t kRecordSize = 64;

struct Options {
  std::string mode;
  std::string db;
  std::string computer = "FRONTDESK";
  std::string account = "Admin";
  bool lock_in_ldb = false;
  bool ofd = false;
  int seconds = 60;
};

std::string LockingFileOf(const std::string& db) {
  const std::size_t dot = db.find_last_of('.');
  const std::size_t slash = db.find_last_of("/\\");
  const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (ext ? db.substr(0, dot) : db) + ".ldb";
}

[[noreturn]] void Refused(const std::string& why) {
  std::cout << "refused: " << why << std::endl;
  std::_Exit(3);
}

#if defined(_WIN32)

class Handle {
 public:
  Handle(const std::string& path, DWORD disposition) {
    h_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      Refused(err == ERROR_SHARING_VIOLATION ? "file already in use (sharing violation)"
                                             : "cannot open " + path + " (error " + std::to_string(err) + ")");
    }
  }
  ~Handle() { CloseHandle(h_); }
  bool LockShared(std::uint64_t at) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(at >> 32);
    return LockFileEx(h_, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o) != 0;
  }
  void Unlock(std::uint64_t at) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(at >> 32);
    UnlockFileEx(h_, 0, 1, 0, &o);
  }
  void WriteAt(std::uint64_t at, const std::vector<char>& bytes) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(at);
    DWORD n = 0;
    WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, &o);
  }
  std::vector<char> ReadAll() {
    std::vector<char> bytes(kRecordSize * kMaxUsers);
    OVERLAPPED o{};
    DWORD n = 0;
    if (!ReadFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, &o)) n = 0;
    bytes.resize(n);
    return bytes;
  }

 private:
  HANDLE h_;
};

std::unique_ptr<Handle> OpenDatabase(const Options& o) { return std::make_unique<Handle>(o.db, OPEN_EXISTING); }
std::unique_ptr<Handle> OpenLockingFile(const Options& o) {
  return std::make_unique<Handle>(LockingFileOf(o.db), OPEN_ALWAYS);
}
void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

#else

class Handle {
 public:
  Handle(const std::string& path, int flags, bool ofd) : ofd_(ofd) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | flags, 0666);
    if (fd_ < 0) Refused("cannot open " + path + ": " + std::strerror(errno));
  }
  ~Handle() { ::close(fd_); }
  bool LockShared(std::uint64_t at) { return Set(F_RDLCK, at); }
  void Unlock(std::uint64_t at) { Set(F_UNLCK, at); }
  void WriteAt(std::uint64_t at, const std::vector<char>& bytes) {
    if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at)) < 0) std::perror("pwrite");
  }
  std::vector<char> ReadAll() {
    std::vector<char> bytes(kRecordSize * kMaxUsers);
    const ssize_t n = ::pread(fd_, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }

 private:
  bool Set(short type, std::uint64_t at) {
    struct flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = static_cast<off_t>(at);
    l.l_len = 1;
    return ::fcntl(fd_, ofd_ ? F_OFD_SETLK : F_SETLK, &l) == 0;
  }
  int fd_;
  bool ofd_;
};

std::unique_ptr<Handle> OpenDatabase(const Options& o) { return std::make_unique<Handle>(o.db, 0, o.ofd); }
std::unique_ptr<Handle> OpenLockingFile(const Options& o) {
  return std::make_unique<Handle>(LockingFileOf(o.db), O_CREAT, o.ofd);
}
void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

#endif

std::vector<char> Record(const Options& o) {
  std::vector<char> record(kRecordSize, 0);
  std::memcpy(record.data(), o.computer.data(), std::min<std::size_t>(o.computer.size(), 31));
  std::memcpy(record.data() + 32, o.account.data(), std::min<std::size_t>(o.account.size(), 31));
  return record;
}

bool ParseArgs(int argc, char** argv, Options& o) {
  if (argc < 3) return false;
  o.mode = argv[1];
  o.db = argv[2];
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--computer") o.computer = value;
    else if (key == "--account") o.account = value;
    else if (key == "--lock-in") o.lock_in_ldb = value == "ldb";
    else if (key == "--lock") o.ofd = value == "ofd";
    else if (key == "--seconds") o.seconds = std::atoi(value.c_str());
    else return false;
  }
  return (o.mode == "hold" || o.mode == "join") && (argc % 2 == 1);
}

// Waits for a line or the end of the input, at most `seconds`.
void WaitForRelease(int seconds) {
  static std::atomic<bool> released{false};
  std::thread([] {
    std::string line;
    std::getline(std::cin, line);
    released = true;
  }).detach();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!released && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) {
    std::cerr << "usage: jet-user-standin hold|join DB [--computer NAME] [--account NAME] "
                 "[--lock-in mdb|ldb] [--lock fcntl|ofd] [--seconds N]\n";
    return 2;
  }
  auto db = OpenDatabase(o);
  auto ldb = OpenLockingFile(o);
  Handle& locked = o.lock_in_ldb ? *ldb : *db;
  int slot = 0;
  while (slot < kMaxUsers && !locked.LockShared(kUserLocks + static_cast<std::uint64_t>(slot))) ++slot;
  if (slot == kMaxUsers) Refused("file already in use (no user lock could be taken)");
  ldb->WriteAt(static_cast<std::uint64_t>(slot) * kRecordSize, Record(o));
  std::cout << "held" << std::endl;
  if (o.mode == "hold") WaitForRelease(o.seconds);

  // Closing as Jet does: the record cleared, the file gone with the last user.
  ldb->WriteAt(static_cast<std::uint64_t>(slot) * kRecordSize, std::vector<char>(kRecordSize, 0));
  locked.Unlock(kUserLocks + static_cast<std::uint64_t>(slot));
  const std::vector<char> rest = ldb->ReadAll();
  const bool empty = std::all_of(rest.begin(), rest.end(), [](char c) { return c == 0; });
  ldb.reset();  // Windows removes no file that is open
  db.reset();
  if (empty) RemoveFile(LockingFileOf(o.db));
  std::cout.flush();
  std::_Exit(0);
}
