#include "Save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "PosixWords.h"
#include "system/Error.h"

namespace sys::save {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLockPoll{5};

// A refusal in a supporter's words.
Error Refusal(Text why) { return Error(Error::Code::kIo, std::move(why)); }

// The system's words for the last failed call, after `what`.
Error RefusalWithErrno(const Text& what) {
  const int err = errno;
  Error::Code code = Error::Code::kIo;
  if (err == ENOENT || err == ENOTDIR) code = Error::Code::kNotFound;
  if (err == EACCES || err == EPERM || err == EROFS) code = Error::Code::kReadOnly;
  const std::string words = SystemWords(err);
  return Error(code, Tr("%1: %2", what, words), words);
}

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// O_NONBLOCK keeps a FIFO at the path from hanging us; regular files ignore it.
int OpenFile(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool ReadAll(int fd, std::string* out) {
  out->clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buffer, static_cast<std::size_t>(n));
  }
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary file and the rename need the folder. The permission bits are
// checked by hand because a privileged process is let through by the kernel.
void CheckFolderTakesNewFiles(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) throw RefusalWithErrno(Tr("the folder %1", folder));
  if (!S_ISDIR(st.st_mode)) throw Refusal(Tr("%1 is not a folder", folder));
  if (WithoutWriteBits(st.st_mode)) throw Error(Error::Code::kReadOnly, Tr("the folder %1 is read-only", folder));
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    throw RefusalWithErrno(Tr("the folder %1", folder));
  }
}

void LockBefore(int fd, Deadline deadline) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) throw RefusalWithErrno(Tr("cannot lock the file"));
    if (Clock::now() >= deadline) throw Error(Error::Code::kInUse, Tr("another program kept the file locked"));
    std::this_thread::sleep_for(kLockPoll);
  }
}

// The file being saved, open for writing and locked with flock (which, unlike
// the engine's byte-range locks, is taken whole and kept by the open file).
// A file that this save created (empty, so that there is something to lock)
// is removed again unless the save puts real contents in its place.
class PosixSaveHold : public SaveHold {
 public:
  PosixSaveHold(const std::string& path, Deadline deadline) : path_(path) {
    for (;;) {
      bool created = false;
      int fd = OpenFile(path, O_RDWR);
      if (fd < 0 && errno == ENOENT) {
        fd = OpenFile(path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) {
          if (Clock::now() >= deadline) throw Error(Error::Code::kInUse, Tr("another program kept creating the file"));
          continue;  // another save created it first
        }
        created = fd >= 0;
      }
      if (fd < 0) throw RefusalWithErrno(Tr("cannot open the file for writing"));
      fd_.Reset(fd);
      created_ = created;
      try {
        LockBefore(fd_.get(), deadline);
      } catch (const Error&) {
        created_ = false;  // whoever holds the lock now owns the new file
        throw;
      }
      // flock holds the file, not the name: a save that finished while we
      // waited has renamed a new file over the one we locked. Start again on
      // the file the name now stands for.
      struct stat named;
      if (::fstat(fd_.get(), &stat_) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(stat_, named)) break;
      created_ = false;
      if (Clock::now() >= deadline) throw Error(Error::Code::kInUse, Tr("other programs kept replacing the file"));
    }
    if (!S_ISREG(stat_.st_mode)) throw Error(Error::Code::kNotRegularFile, Tr("not a regular file"));
    // No write bit at all: read-only for everybody, the privileged included.
    if (WithoutWriteBits(stat_.st_mode)) throw Error(Error::Code::kReadOnly, Tr("the file is read-only"));
  }
  ~PosixSaveHold() override {
    if (created_ && !kept_) RemovePlaceholder();
  }
  PosixSaveHold(const PosixSaveHold&) = delete;
  PosixSaveHold& operator=(const PosixSaveHold&) = delete;

  std::optional<std::string> Current() override {
    if (created_) return std::nullopt;
    std::string bytes;
    if (!ReadAll(fd_.get(), &bytes)) throw RefusalWithErrno(Tr("cannot read the file"));
    return bytes;
  }

  std::unique_ptr<File> CreateTemporary(std::string* name) override {
    const std::string folder = FolderOf(path_);
    std::string temp = folder + "/." + BaseNameOf(path_) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw RefusalWithErrno(Tr("cannot create a temporary file in %1", folder));
    *name = temp;
    return OpenedFile(fd);
  }

  // Only a privileged process may hand the file back to its owner; anyone
  // else saves it as their own, as a rewrite by hand would.
  void KeepOnOpenTemporary(File& temp) override {
    const int fd = DescriptorOf(temp);
    if (stat_.st_uid != ::geteuid() || stat_.st_gid != ::getegid()) {
      [[maybe_unused]] const bool handedBack = ::fchown(fd, stat_.st_uid, stat_.st_gid) == 0;
    }
    if (::fchmod(fd, stat_.st_mode & 07777) != 0) throw RefusalWithErrno(Tr("cannot write the new contents"));
  }

  void Replaced() override { kept_ = true; }

 private:
  void RemovePlaceholder() {
    struct stat named;
    if (::stat(path_.c_str(), &named) == 0 && SameFile(stat_, named)) ::unlink(path_.c_str());
  }

  std::string path_;
  Fd fd_;
  struct stat stat_ {};
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

// A symbolic link is saved through, as Windows writes through a link: its
// target is the file that changes, and the link stays a link.
std::string TargetOf(const std::string& path) {
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    // Dangling: nothing to save into.
    if (resolved == nullptr) throw Error(Error::Code::kNotFound, Tr("the link's target does not exist"));
    target = resolved;
    std::free(resolved);
  }
  if (target.empty()) throw Error(Error::Code::kNotFound, Tr("no file name"));
  CheckFolderTakesNewFiles(FolderOf(target));
  return target;
}

std::unique_ptr<SaveHold> Hold(const std::string& target, Deadline deadline) {
  return std::make_unique<PosixSaveHold>(target, deadline);
}

}  // namespace sys::save
