// The operating system's files, through the Windows API; EnvPosix.cpp is its
// counterpart elsewhere. Beside it only the settings' save (SaveWin32.cpp)
// makes the system calls of files.
//
// Paths arrive in UTF-8 and go to the wide calls as UTF-16. Files are opened
// sharing reading and writing with other programs, as Jet itself opens a
// database, so the card-issuing client and this engine can both have it open;
// a program that opened it without sharing makes the open fail as "in use".
// A change opens it sharing reading only (Access::kReadWriteDenyWrite), which
// fails while a Jet user has it open and keeps new ones out.

#include <windows.h>

#include <algorithm>
#include <thread>
#include <cstdint>
#include <string>

#include "system/Env.h"
#include "system/Error.h"
#include "system/WideText.h"
#include "Save.h"

namespace sys {

namespace {

// Byte-range locks on Windows are mandatory: a locked range cannot be read
// through another handle. The engine's own lock (kOwnLockByte) therefore lies
// far past any database and past Jet's ranges, so it excludes only other
// lockers, never readers. Under Wine these locks are fcntl locks as well,
// which the Linux build takes too.

std::string Message(DWORD err) {
  const std::string words = SystemWords(err);
  return words.empty() ? Tr("system error %1", static_cast<unsigned long>(err)).In(UserLanguage()) : words;
}

// What was being done, then the system's words for why it failed.
Error SystemError(const Text& action, DWORD err) {
  Error::Code code = Error::Code::kIo;
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      code = Error::Code::kNotFound;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      code = Error::Code::kReadOnly;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      code = Error::Code::kInUse;
      break;
    default:
      break;
  }
  const std::string words = Message(err);
  return Error(code, Tr("%1: %2", action, words), words);
}

Error NotRegular() { return Error(Error::Code::kNotRegularFile, Tr("cannot open the file: not a regular file")); }

std::wstring Wide(const std::string& utf8) {
  std::optional<std::wstring> wide = sys::Wide(utf8);
  if (!wide) throw Error(Error::Code::kNotFound, Tr("cannot open the file: the name is not valid UTF-8"));
  return std::move(*wide);
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

FileId IdOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) throw SystemError(Tr("cannot examine the file"), GetLastError());
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A handle that only names the file (no access asked, every sharing
// allowed), for asking who it is and where it really lives.
class NameHandle {
 public:
  explicit NameHandle(const std::string& path)
      : handle_(CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw SystemError(Tr("cannot open the file"), GetLastError());
  }
  ~NameHandle() { CloseHandle(handle_); }
  NameHandle(const NameHandle&) = delete;
  NameHandle& operator=(const NameHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Single calls move at most this much, so the count fits a DWORD.
constexpr std::size_t kChunk = 1u << 24;

class WindowsFile : public File {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override { CloseHandle(handle_); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      OVERLAPPED at = At(offset + done);
      const DWORD want = static_cast<DWORD>(std::min(out.size() - done, kChunk));
      DWORD n = 0;
      if (!ReadFile(handle_, out.data() + done, want, &n, &at)) {
        const DWORD err = GetLastError();
        if (err != ERROR_HANDLE_EOF) throw SystemError(Tr("cannot read the file"), err);
        n = 0;
      }
      if (n == 0) throw Error(Error::Code::kIo, Tr("cannot read the file: unexpected end of file"));
      done += n;
    }
  }

  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      OVERLAPPED at = At(offset + done);
      const DWORD want = static_cast<DWORD>(std::min(data.size() - done, kChunk));
      DWORD n = 0;
      if (!WriteFile(handle_, data.data() + done, want, &n, &at)) {
        throw SystemError(Tr("cannot write the file"), GetLastError());
      }
      if (n == 0) throw Error(Error::Code::kIo, Tr("cannot write the file: nothing was written"));
      done += n;
    }
  }

  void Sync() override {
    if (!FlushFileBuffers(handle_)) throw SystemError(Tr("cannot flush the file"), GetLastError());
  }

  std::uint64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) throw SystemError(Tr("cannot examine the file"), GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  // Locks belong to the handle, so two connections in one process exclude
  // each other just as two processes do. A handle's own shared lock would
  // keep it from the exclusive one, so a holder changes its lock from one
  // kind to the other as flock does: the old one goes first, and a shared
  // lock that cannot become exclusive is taken again.
  bool TryLock() override {
    if (held_ == LOCKFILE_EXCLUSIVE_LOCK) return true;
    const bool was_shared = held_ == 0;
    Unlock();
    if (LockOwn(LOCKFILE_EXCLUSIVE_LOCK)) return true;
    if (was_shared) LockOwn(0);
    return false;
  }
  // Shared byte-range locks: readers hold one together, a writer none.
  bool TryLockShared() override {
    if (held_ == 0) return true;
    Unlock();
    return LockOwn(0);
  }

  void Unlock() override {
    if (held_ == kNotLocked) return;
    Release(kOwnLockByte, 1);
    held_ = kNotLocked;
  }

  // Windows cannot list locks: a range is free when it can be locked.
  bool RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length) override {
    if (!Lock(LOCKFILE_EXCLUSIVE_LOCK, offset, length)) return true;
    Release(offset, length);
    return false;
  }
  bool TryLockRange(std::uint64_t offset, std::uint64_t length) override {
    return Lock(LOCKFILE_EXCLUSIVE_LOCK, offset, length);
  }
  void UnlockRange(std::uint64_t offset, std::uint64_t length) override { Release(offset, length); }

  FileId Id() override { return IdOfHandle(handle_); }
  HANDLE handle() const { return handle_; }

 private:
  static constexpr DWORD kNotLocked = ~DWORD{0};

  bool LockOwn(DWORD kind) {
    if (!Lock(kind, kOwnLockByte, 1)) return false;
    held_ = kind;
    return true;
  }

  bool Lock(DWORD kind, std::uint64_t offset, std::uint64_t length) {
    OVERLAPPED at = At(offset);
    if (LockFileEx(handle_, kind | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                   static_cast<DWORD>(length >> 32), &at)) {
      return true;
    }
    const DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return false;
    throw SystemError(Tr("cannot lock the file"), err);
  }

  void Release(std::uint64_t offset, std::uint64_t length) {
    OVERLAPPED at = At(offset);
    UnlockFileEx(handle_, 0, static_cast<DWORD>(length & 0xFFFFFFFFu), static_cast<DWORD>(length >> 32), &at);
  }

  HANDLE handle_;
  DWORD held_ = kNotLocked;  // the kind of lock held: LOCKFILE_EXCLUSIVE_LOCK or 0 (shared)
};

constexpr DWORD kShareWithOthers = FILE_SHARE_READ | FILE_SHARE_WRITE;

class WindowsEnv : public Env {
 public:
  std::unique_ptr<File> Open(const std::string& path, Access access) override {
    const std::wstring name = Wide(path);
    // Checked here too because Wine running as the superuser lets the
    // read-only attribute pass.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (access != Access::kReadOnly && save::ReadOnlyFile(attributes)) {
      throw Error(Error::Code::kReadOnly, Tr("cannot open the file: it is read-only"));
    }
    const DWORD want = access == Access::kReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD share = access == Access::kReadWriteDenyWrite ? FILE_SHARE_READ : kShareWithOthers;
    const HANDLE handle = CreateFileW(name.c_str(), want, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      // A folder cannot be opened as a file; say so rather than "access denied".
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw NotRegular();
      throw SystemError(Tr("cannot open the file"), err);
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      CloseHandle(handle);
      throw NotRegular();
    }
    return std::make_unique<WindowsFile>(handle);
  }

  // The journal: shared for deleting too, so that removing it by name never
  // waits for a reader that still has it open. Only ever a new file: whatever
  // is already there under the name (a link included) is left alone.
  std::unique_ptr<File> Create(const std::string& path) override {
    const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      kShareWithOthers | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) {
        throw Error(Error::Code::kIo, Tr("cannot create %1: something of that name is already there", path));
      }
      throw SystemError(Tr("cannot create %1", path), err);
    }
    return std::make_unique<WindowsFile>(handle);
  }

  // A link (reparse point) in the journal's place is refused, not followed.
  std::unique_ptr<File> OpenOwn(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      throw Error(Error::Code::kNotRegularFile, Tr("cannot open the file: it is a link, which is never followed here"));
    }
    return Open(path, Access::kReadOnly);
  }

  std::string RealPath(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw SystemError(Tr("cannot open the file"), GetLastError());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    const NameHandle name(path);
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleW(name.get(), buffer, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= MAX_PATH * 4) throw SystemError(Tr("cannot open the file"), GetLastError());
    std::wstring full(buffer, length);
    if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
      full = L"\\\\" + full.substr(8);
    } else if (full.rfind(L"\\\\?\\", 0) == 0) {
      full = full.substr(4);
    }
    return Utf8(full);
  }

  FileId IdOf(const std::string& path) override { return IdOfHandle(NameHandle(path).get()); }

  // NTFS logs its folder changes, and a folder cannot be flushed through the
  // ordinary calls: a created or removed file is already as safe as it gets.
  void SyncFolderOf(const std::string& /*path*/) override {}

  bool Exists(const std::string& path) override {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  void Remove(const std::string& path) override {
    if (DeleteFileW(Wide(path).c_str())) return;
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) {
      throw SystemError(Tr("cannot remove %1", path), err);
    }
  }

  // Written through, so the new name is on the disk when this returns.
  void Rename(const std::string& from, const std::string& to) override {
    const std::wstring target = Wide(to);
    if (MoveFileExW(Wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD err = GetLastError();
    // Windows says "access denied" of a folder in the way.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw Error(Error::Code::kNotRegularFile, Tr("cannot rename %1 to %2: not a regular file there", from, to));
    }
    throw SystemError(Tr("cannot rename %1 to %2", from, to), err);
  }

  // A reader (another program, a virus scanner) with the file open stops the
  // rename for a moment; it is tried again until the deadline.
  void RenameOver(const std::string& from, const std::string& to, Deadline deadline) override {
    const std::wstring source = Wide(from);
    const std::wstring target = Wide(to);
    for (;;) {
      if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
      const DWORD error = GetLastError();
      const bool busy =
          error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
      if (!busy || std::chrono::steady_clock::now() >= deadline) {
        throw SystemError(Tr("cannot rename %1 to %2", from, to), error);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::optional<std::string> ReadSmallFile(const std::string& path) override { return save::ReadSmallFile(path); }
  std::string SaveTargetOf(const std::string& path) override { return save::TargetOf(path); }
  std::unique_ptr<SaveHold> HoldForSave(const std::string& target, Deadline deadline) override {
    return save::Hold(target, deadline);
  }
};

}  // namespace

std::unique_ptr<File> save::OpenedFile(void* handle) { return std::make_unique<WindowsFile>(handle); }

bool save::ReadOnlyFile(unsigned long attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == FILE_ATTRIBUTE_READONLY;
}

Env* Env::System() {
  static WindowsEnv* env = new WindowsEnv;
  return env;
}

}  // namespace sys
