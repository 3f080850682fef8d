// Safe saving on POSIX systems: refusals, permissions, the lock between
// concurrent savers, and a full disk in the middle of a save.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FileBytes.h"
#include "ProfileFixture.h"
#include "TempFolder.h"
#include "winapi/FileSystem.h"
#include "winapi/ProfileApi.h"

namespace {

using tarvex::test::OptionIniCaseTest;
using tarvex::test::OptionIniTest;
using tarvex::test::ReadBytes;
using tarvex::test::TempFolder;
using tarvex::test::WriteBytes;
using tarvex::test::WriteDelay;

// Uses LF line ends, and an accepted save keeps them (see the expected text below).
const std::string kBefore = "; settings\n[DoorlockOption]\nDelayMinutes=5\n";

// Masks with 07777 to keep the permission, setuid, setgid and sticky bits and drop the file type.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// A save that replaces the file by a rename gives the name a new inode, while a file left in place
// keeps its own.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

// Runs body in a child process and returns its exit code.
int RunInChild(const std::function<int()>& body) {
  // The child leaves through _exit, so neither gtest's teardown nor atexit handlers run a second
  // time in the copy.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal reports 128 plus the signal number, as shells do.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Holds an exclusive lock on a file, as another saver would.
class HeldLock {
 public:
  // flock works on a read-only descriptor. LOCK_EX blocks until this process holds the lock.
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // Closing the descriptor drops the lock; setting fd_ to -1 makes a second Release, or the
  // destructor after one, do nothing.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

using ProfileSave = OptionIniTest;

// A file without any write permission bit is read-only for everyone, root
// included (CI runs as root); a file with one keeps its bits through a save.
struct ModeCase {
  mode_t mode;
  // Whether the save is expected to succeed with this mode.
  bool accepted;
};

// Prints the mode in octal, as the table writes it.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << std::oct << c.mode; }

using ProfileSaveMode = OptionIniCaseTest<ModeCase>;

// Whether refused or accepted, the mode must be exactly the one set, and no temporary file may be
// left beside Option.ini.
TEST_P(ProfileSaveMode, RefusesReadOnlyFilesAndKeepsPermissions) {
  const ModeCase& c = GetParam();
  WriteBytes(file_, kBefore);
  ASSERT_EQ(::chmod(file_.c_str(), c.mode), 0);

  EXPECT_EQ(WriteDelay(file_), c.accepted);
  EXPECT_EQ(ReadBytes(file_), c.accepted ? "; settings\n[DoorlockOption]\nDelayMinutes=15\n" : kBefore);
  EXPECT_EQ(ModeOf(file_), c.mode);
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"Option.ini"});
}

// 0606 is accepted even without a group write bit, because any write bit is enough; 0000 is
// refused.
INSTANTIATE_TEST_SUITE_P(Modes, ProfileSaveMode,
                         ::testing::Values(ModeCase{0444, false}, ModeCase{0400, false}, ModeCase{0000, false},
                                           ModeCase{0644, true}, ModeCase{0600, true}, ModeCase{0640, true},
                                           ModeCase{0664, true}, ModeCase{0606, true}));

TEST_F(ProfileSave, NewFileGetsTheUsualPermissions) {
  // With a umask of 022 the new file is expected to be 0644; the old umask is put back before the
  // check.
  const mode_t mask = ::umask(022);
  EXPECT_TRUE(WriteDelay(file_));
  ::umask(mask);
  EXPECT_EQ(ModeOf(file_), 0644u);
}

TEST_F(ProfileSave, OwnerIsKeptWhenTheSaverMayKeepIt) {
  // Giving a file to another owner needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged saver can keep another owner";
  WriteBytes(file_, kBefore);
  // Gives the file owner and group ids that need not exist; the save must keep both.
  ASSERT_EQ(::chown(file_.c_str(), 1234, 5678), 0);
  EXPECT_TRUE(WriteDelay(file_));
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
}

TEST_F(ProfileSave, ReadOnlyFolderIsRefused) {
  const std::string sub = folder_.File("ro");
  ASSERT_TRUE(std::filesystem::create_directory(sub));
  const std::string existing = sub + "/Option.ini";
  WriteBytes(existing, kBefore);
  // In a 0555 folder nothing can be created or renamed, so both a save over an existing file and a
  // save of a new one are refused, and the folder still holds only its one file.
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);

  EXPECT_FALSE(WriteDelay(existing));
  EXPECT_FALSE(WriteDelay(sub + "/New.ini"));
  EXPECT_EQ(ReadBytes(existing), kBefore);
  EXPECT_FALSE(std::filesystem::exists(sub + "/New.ini"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), std::filesystem::directory_iterator()), 1);
}

// The missing folder must not be created by the attempt.
TEST_F(ProfileSave, MissingFolderIsRefused) {
  EXPECT_FALSE(WriteDelay(folder_.File("missing/Option.ini")));
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(ProfileSave, FolderAtThePathIsRefused) {
  ASSERT_TRUE(std::filesystem::create_directory(file_));
  EXPECT_FALSE(WriteDelay(file_));
  EXPECT_TRUE(std::filesystem::is_directory(file_));
}

// Under POSIX, opening a FIFO for reading waits for a writer, so the read returning the default
// here also shows that it did not hang on the pipe.
TEST_F(ProfileSave, PipeAtThePathIsNeitherReadNorWritten) {
  ASSERT_EQ(::mkfifo(file_.c_str(), 0644), 0);
  char buffer[8];
  EXPECT_EQ(winapi::GetPrivateProfileStringA("S", "k", "d", buffer, sizeof buffer, file_.c_str()), 1u);
  EXPECT_FALSE(WriteDelay(file_));
}

// A save that runs out of space half-way (the file size limit stands in for a
// full disk) is refused and leaves the old file, or no file, and no temporary.
TEST_F(ProfileSave, FullDiskLeavesTheOldFile) {
  // The file size limit is set in a forked child because it applies to the whole process and would
  // otherwise hold for the rest of the test run.
  WriteBytes(file_, kBefore);
  const std::string longValue(4096, '9');
  const int code = RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // A 256-byte limit is far below the 4096-character value, so each save fails part-way through.
    const rlimit limit{256, 256};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool existingRefused = !WriteDelay(file_, longValue.c_str());
    const bool newRefused = !WriteDelay(folder_.File("New.ini"), longValue.c_str());
    // The child exits with 0 only if both the save over the existing file and the save of a new
    // file were refused.
    return existingRefused && newRefused ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "a save that could not be written whole was not refused";
  EXPECT_EQ(ReadBytes(file_), kBefore);
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"Option.ini"});
}

TEST_F(ProfileSave, ChangedFileIsReplacedUnchangedFileIsNotWritten) {
  WriteBytes(file_, kBefore);
  const ino_t original = InodeOf(file_);
  // "5" is already the stored value, so the file is not rewritten and keeps its inode; "6" changes
  // it, so it is replaced with a new one.
  EXPECT_TRUE(WriteDelay(file_, "5"));
  EXPECT_EQ(InodeOf(file_), original);
  EXPECT_TRUE(WriteDelay(file_, "6"));
  EXPECT_NE(InodeOf(file_), original);
}

// The save writes through to the link's target and leaves the link itself as a link.
TEST_F(ProfileSave, SymbolicLinkIsSavedThrough) {
  const std::string target = folder_.File("real.ini");
  WriteBytes(target, kBefore);
  std::filesystem::create_symlink(target, file_);
  EXPECT_TRUE(WriteDelay(file_));
  EXPECT_TRUE(std::filesystem::is_symlink(file_));
  EXPECT_EQ(ReadBytes(target), "; settings\n[DoorlockOption]\nDelayMinutes=15\n");
}

// The save is refused and does not create the missing target.
TEST_F(ProfileSave, DanglingLinkIsRefused) {
  std::filesystem::create_symlink(folder_.File("nowhere.ini"), file_);
  EXPECT_FALSE(WriteDelay(file_));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("nowhere.ini")));
}

// Another saver holding the file longer than the save will wait: refused,
// file unchanged, instead of waiting forever.
TEST_F(ProfileSave, LockHeldTooLongRefusesTheSave) {
  WriteBytes(file_, kBefore);
  HeldLock other(file_);
  // WriteDelay waits for the lock with its own timeout and gives up. EditFile then tries the same
  // with a 50 ms wait, and its callback's replacement text is never written.
  EXPECT_FALSE(WriteDelay(file_));
  const bool edited = winapi::fs::EditFile(
      file_, [](const auto&) { return std::optional<std::string>("changed"); }, std::chrono::milliseconds(50));
  EXPECT_FALSE(edited);
  EXPECT_EQ(ReadBytes(file_), kBefore);
}

// A refusal leaves its reason for the caller, as Windows leaves the thread's
// last error: it is all a supporter gets to see of why a save failed.
struct ReasonCase {
  const char* name;
  // Returns the file to save; whatever must stay held during the save goes in `hold`.
  std::function<std::string(TempFolder&, std::shared_ptr<void>& hold)> prepare;
  const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

using ProfileSaveReason = OptionIniCaseTest<ReasonCase>;

// The reason left by a refused EditFile must stay readable until the next save, and a successful
// save, even of another file, clears it.
TEST_P(ProfileSaveReason, IsKeptUntilTheNextSave) {
  // Holds whatever prepare must keep alive, such as a lock, until the end of the test.
  std::shared_ptr<void> hold;
  const std::string file = GetParam().prepare(folder_, hold);
  const bool edited = winapi::fs::EditFile(
      file, [](const auto&) { return std::optional<std::string>("changed"); }, std::chrono::milliseconds(50));
  EXPECT_FALSE(edited);
  EXPECT_NE(winapi::fs::LastEditFailure().find(GetParam().reason), std::string::npos)
      << winapi::fs::LastEditFailure();
  // Other.ini lies at the top of folder_, outside the ro and missing subfolders, so this save
  // succeeds in every case.
  EXPECT_TRUE(WriteDelay(folder_.File("Other.ini")));
  EXPECT_EQ(winapi::fs::LastEditFailure(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileSaveReason,
    ::testing::Values(
        ReasonCase{"ReadOnlyFile",
                   [](TempFolder& f, std::shared_ptr<void>&) {
                     WriteBytes(f.File("Option.ini"), kBefore);
                     ::chmod(f.File("Option.ini").c_str(), 0444);
                     return f.File("Option.ini");
                   },
                   "the file is read-only"},
        ReasonCase{"ReadOnlyFolder",
                   [](TempFolder& f, std::shared_ptr<void>&) {
                     std::filesystem::create_directory(f.File("ro"));
                     ::chmod(f.File("ro").c_str(), 0555);
                     return f.File("ro/Option.ini");
                   },
                   "/ro is read-only"},
        ReasonCase{"MissingFolder", [](TempFolder& f, std::shared_ptr<void>&) { return f.File("missing/Option.ini"); },
                   "No such file or directory"},
        ReasonCase{"FolderAtThePath",
                   [](TempFolder& f, std::shared_ptr<void>&) {
                     std::filesystem::create_directory(f.File("Option.ini"));
                     return f.File("Option.ini");
                   },
                   "Is a directory"},
        ReasonCase{"DanglingLink",
                   [](TempFolder& f, std::shared_ptr<void>&) {
                     std::filesystem::create_symlink(f.File("nowhere.ini"), f.File("Option.ini"));
                     return f.File("Option.ini");
                   },
                   "link's target does not exist"},
        ReasonCase{"LockedElsewhere",
                   [](TempFolder& f, std::shared_ptr<void>& hold) {
                     WriteBytes(f.File("Option.ini"), kBefore);
                     // The HeldLock lives as long as hold does, so the lock is kept during the
                     // EditFile call.
                     hold = std::make_shared<HeldLock>(f.File("Option.ini"));
                     return f.File("Option.ini");
                   },
                   "kept the file locked"}),
    [](const auto& param) { return std::string(param.param.name); });

// The other saver releases its lock after 200 ms, so WriteDelay must wait at least that long
// rather than give up at once.
TEST_F(ProfileSave, LockReleasedInTimeLetsTheSaveThrough) {
  WriteBytes(file_, kBefore);
  HeldLock other(file_);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.Release();
  });
  EXPECT_TRUE(WriteDelay(file_));
  releaser.join();
  EXPECT_EQ(ReadBytes(file_), "; settings\n[DoorlockOption]\nDelayMinutes=15\n");
}

// Saves from several processes at once, each adding its own keys to one file.
TEST_F(ProfileSave, ConcurrentSavesFromProcessesLoseNoKey) {
  constexpr int kProcesses = 4;
  constexpr int kKeysEach = 100;
  // The children wait at a closed-off pipe, so that they all start together.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start[1]);
      char go;
      // Anything other than end-of-file means the start signal went wrong, and the child exits
      // with 2.
      if (::read(start[0], &go, 1) != 0) ::_exit(2);
      int failed = 0;
      for (int k = 0; k < kKeysEach; ++k) {
        const std::string key = "P" + std::to_string(p) + "K" + std::to_string(k);
        const std::string value = std::to_string(p * 1000 + k);
        // Each key gets up to 20 tries; a key still refused after that counts as failed.
        int attempt = 0;
        // A refused save is reported, not lost; try again as a user would.
        while (!winapi::WritePrivateProfileStringA("S", key.c_str(), value.c_str(), file_.c_str())) {
          if (++attempt == 20) {
            ++failed;
            break;
          }
        }
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  // Every child must have exited normally with 0, meaning every one of its keys was saved.
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child could not save";
  }

  const std::string text = ReadBytes(file_);
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeysEach; ++k) {
      char buffer[16];
      const std::string key = "P" + std::to_string(p) + "K" + std::to_string(k);
      winapi::GetPrivateProfileStringA("S", key.c_str(), "missing", buffer, sizeof buffer, file_.c_str());
      EXPECT_EQ(std::string(buffer), std::to_string(p * 1000 + k)) << key;
    }
  }
  // A new file starts with the section header and uses CRLF. 4 processes times 100 keys give 400
  // key lines, plus the header line, for 401 newlines, so no line is lost or repeated.
  EXPECT_EQ(text.rfind("[S]\r\n", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kProcesses * kKeysEach + 1);
  // No temporary file may be left by any of the savers.
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"Option.ini"});
}

}  // namespace
