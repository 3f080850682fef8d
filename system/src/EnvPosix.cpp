// The operating system's files, through POSIX calls; EnvWin32.cpp is its
// counterpart on Windows. Beside it only the settings' save (SavePosix.cpp)
// makes the system calls of files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/Env.h"
#include "system/Error.h"
#include "PosixWords.h"
#include "Save.h"

namespace sys {

namespace {

// What was being done, then the system's words for why it failed.
Error SystemError(const Text& action, int err) {
  Error::Code code = Error::Code::kIo;
  if (err == ENOENT || err == ENOTDIR) code = Error::Code::kNotFound;
  if (err == EACCES || err == EPERM || err == EROFS) code = Error::Code::kReadOnly;
  const std::string words = SystemWords(err);
  return Error(code, Tr("%1: %2", action, words), words);
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd, FileId id = {}) : fd_(fd), id_(id) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                          static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw SystemError(Tr("cannot read the file"), errno);
      }
      if (n == 0) throw Error(Error::Code::kIo, Tr("cannot read the file: unexpected end of file"));
      done += static_cast<std::size_t>(n);
    }
  }

  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                           static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw SystemError(Tr("cannot write the file"), errno);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void Sync() override {
    if (::fsync(fd_) != 0) throw SystemError(Tr("cannot flush the file"), errno);
  }

  std::uint64_t Size() override {
    struct stat st{};
    if (::fstat(fd_, &st) != 0) throw SystemError(Tr("cannot examine the file"), errno);
    return static_cast<std::uint64_t>(st.st_size);
  }

  // Open file description locks (OFD): they conflict with classic fcntl
  // locks and with the fcntl locks Wine takes for a Windows program's
  // LockFileEx, so Jet under Wine, other engines and this one see each
  // other. Unlike classic fcntl locks they belong to the open file, so two
  // connections in one process exclude each other just as two processes do,
  // and closing some other descriptor of the file never drops them. The
  // kernel drops them with the last descriptor, so a crash never leaves the
  // file locked.
  bool TryLock() override { return SetLock(F_WRLCK, kOwnLockByte, 1); }
  bool TryLockShared() override { return SetLock(F_RDLCK, kOwnLockByte, 1); }
  void Unlock() override { SetLock(F_UNLCK, kOwnLockByte, 1); }

  bool RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length) override {
    struct flock lock = Range(F_WRLCK, offset, length);
    while (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) {
      if (errno != EINTR) throw SystemError(Tr("cannot examine the file's locks"), errno);
      lock = Range(F_WRLCK, offset, length);
    }
    return lock.l_type != F_UNLCK;
  }
  bool TryLockRange(std::uint64_t offset, std::uint64_t length) override { return SetLock(F_WRLCK, offset, length); }
  void UnlockRange(std::uint64_t offset, std::uint64_t length) override { SetLock(F_UNLCK, offset, length); }

  // Taken when the file was opened: a descriptor never changes its file.
  FileId Id() override { return id_; }
  int fd() const { return fd_; }

 private:
  static struct flock Range(short type, std::uint64_t offset, std::uint64_t length) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0;  // required of OFD locks
    return lock;
  }

  bool SetLock(short type, std::uint64_t offset, std::uint64_t length) {
    struct flock lock = Range(type, offset, length);
    while (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) {
        lock = Range(type, offset, length);
        continue;
      }
      if (errno == EAGAIN || errno == EACCES) return false;
      if (type == F_UNLCK) return true;  // nothing to give up
      throw SystemError(Tr("cannot lock the file"), errno);
    }
    return true;
  }

  int fd_;
  FileId id_;
};

// The folder part of `path` ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Where `path` leads: the folder of the file itself, a link at `path`
// resolved (links in the folders on the way resolve as the system goes).
std::string FolderOfFile(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) return FolderOf(path);
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) throw SystemError(Tr("cannot open the file"), errno);
  const std::string folder = FolderOf(real);
  std::free(real);
  return folder;
}

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Windows refuses a read-only file even to administrators; here the
// superuser could write anything, so the permission bits are taken as that
// attribute: a file no one may write, or a folder where no one (or not this
// user) may create its journal, is read-only for everyone.
void CheckWritable(const struct stat& file, const std::string& path) {
  if (save::WithoutWriteBits(file.st_mode)) {
    throw Error(Error::Code::kReadOnly, Tr("cannot open the file for writing: it is read-only"));
  }
  const std::string folder = FolderOfFile(path);
  struct stat dir{};
  if (::stat(folder.c_str(), &dir) != 0) throw SystemError(Tr("cannot examine the folder %1", folder), errno);
  if (save::WithoutWriteBits(dir.st_mode) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
    throw Error(Error::Code::kReadOnly, Tr("cannot open the file for writing: its folder %1 is read-only, so no "
                                               "journal of a change can be made beside it",
                                               folder));
  }
}

Error NotRegular() { return Error(Error::Code::kNotRegularFile, Tr("cannot open the file: not a regular file")); }

// Opening never blocks (O_NONBLOCK: a FIFO would otherwise wait for a
// writer), and what was opened must be a regular file before a byte of it is
// read. The flag stays: reads and writes of a regular file ignore it.
std::unique_ptr<PosixFile> OpenRegular(const std::string& path, int flags) {
  const int fd = OpenRetrying(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP && (flags & O_NOFOLLOW) != 0) {
      throw Error(Error::Code::kNotRegularFile, Tr("cannot open the file: it is a link, which is never followed here"));
    }
    // A folder opened for writing, and a socket or a device without its
    // driver, which open(2) refuses with ENXIO.
    if (errno == EISDIR || errno == ENXIO) throw NotRegular();
    throw SystemError(Tr("cannot open the file"), errno);
  }
  struct stat st{};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  auto file = std::make_unique<PosixFile>(fd, FileId{static_cast<std::uint64_t>(st.st_dev),
                                                     static_cast<std::uint64_t>(st.st_ino)});
  if (!regular) throw NotRegular();
  if ((flags & O_ACCMODE) == O_RDWR) CheckWritable(st, path);
  return file;
}

class PosixEnv : public Env {
 public:
  std::unique_ptr<File> Open(const std::string& path, Access access) override {
    // No share modes here: kReadWriteDenyWrite is plain reading and writing.
    return OpenRegular(path, access == Access::kReadOnly ? O_RDONLY : O_RDWR);
  }

  std::unique_ptr<File> OpenOwn(const std::string& path) override { return OpenRegular(path, O_RDONLY | O_NOFOLLOW); }

  std::unique_ptr<File> Create(const std::string& path) override {
    // As open as the umask lets it be: whoever may change the database next
    // must be able to read and remove a journal left beside it. O_EXCL with
    // O_NOFOLLOW: a file or link planted under the name is refused as it is.
    const int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      throw Error(Error::Code::kIo, Tr("cannot create %1: something of that name is already there", path));
    }
    if (fd < 0) throw SystemError(Tr("cannot create %1", path), errno);
    return std::make_unique<PosixFile>(fd);
  }

  // A path that is not itself a link already names the file in its own
  // folder: any other name of that folder leads to the same journal.
  std::string RealPath(const std::string& path) override {
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) throw SystemError(Tr("cannot open the file"), errno);
    std::string out(real);
    std::free(real);
    return out;
  }

  FileId IdOf(const std::string& path) override {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) throw SystemError(Tr("cannot open the file"), errno);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  bool Exists(const std::string& path) override {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
  }

  void Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      throw SystemError(Tr("cannot remove %1", path), errno);
    }
  }

  void Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) == 0) return;
    if (errno == EISDIR) {
      throw Error(Error::Code::kNotRegularFile, Tr("cannot rename %1 to %2: not a regular file there", from, to));
    }
    throw SystemError(Tr("cannot rename %1 to %2", from, to), errno);
  }

  std::string SaveTargetOf(const std::string& path) override { return save::TargetOf(path); }
  std::unique_ptr<SaveHold> HoldForSave(const std::string& target, Deadline deadline) override {
    return save::Hold(target, deadline);
  }

  void SyncFolderOf(const std::string& path) override {
    const std::string folder = FolderOf(path);
    const int fd = OpenRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw SystemError(Tr("cannot open the folder %1", folder), errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all and say so; their folder
    // changes are as durable as they get.
    if (rc != 0 && err != EINVAL && err != ENOTSUP) {
      throw SystemError(Tr("cannot flush the folder %1", folder), err);
    }
  }
};

}  // namespace

std::unique_ptr<File> save::OpenedFile(int fd) { return std::make_unique<PosixFile>(fd); }
int save::DescriptorOf(File& file) { return dynamic_cast<PosixFile&>(file).fd(); }
bool save::WithoutWriteBits(unsigned mode) { return (mode & kAnyWrite) == 0; }

Env* Env::System() {
  static PosixEnv* env = new PosixEnv;
  return env;
}

}  // namespace sys
