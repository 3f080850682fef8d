#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sys {

// What tells one file from another while both exist: device and file number
// (POSIX), volume and file index (Windows). All zero where unknown; two
// unknown identities count as the same file.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// The byte File::TryLock and TryLockShared lock: one byte far past the end
// of any Jet file (Jet 4 files end at 2 GiB) and past Jet's lock ranges, so
// it keeps out other lockers and never a reader.
constexpr std::uint64_t kOwnLockByte = std::uint64_t{1} << 62;

// All file access of the engine goes through these two classes, so that tests
// and fuzzers can run on memory and another operating system needs only one
// new implementation. Every method reports failure by throwing sys::Error:
// kNotRegularFile where something other than a regular file stands where a
// file was wanted, kIo (with the system's words) where the system failed.
class File {
 public:
  virtual ~File() = default;

  // Fills `out` from `offset`; a read past the end is an error.
  virtual void Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  virtual void Write(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  // Returns once everything written so far is on stable storage.
  virtual void Sync() = 0;
  virtual std::uint64_t Size() = 0;
  // Takes an exclusive lock without waiting; false when someone else holds one.
  virtual bool TryLock() = 0;
  // Takes a shared lock without waiting: readers share it, and no one may
  // hold the exclusive lock meanwhile. A system without shared locks may take
  // the exclusive one instead, which only turns some readers away.
  virtual bool TryLockShared() { return TryLock(); }
  // Gives up whichever lock the file holds.
  virtual void Unlock() = 0;
  virtual FileId Id() { return {}; }

  // Byte-range locks as Jet's users take them on a database and its locking
  // file, over [offset, offset + length). TryLock and friends use a byte of
  // their own that none of these ranges may cover.
  //
  // True when another open of the file (in this process or another) holds a
  // lock on some byte of the range. Windows cannot ask without trying, so
  // there the range is locked for an instant (and this file's own locks in
  // it count too): never ask about bytes that others read.
  //
  // A file whose locks are not written where others look cannot tell who
  // else has it, so by default it answers as if someone did: a range is
  // locked elsewhere, and locking it fails. Saying "free" would let a change
  // run beside a Jet user it cannot see.
  virtual bool RangeLockedElsewhere(std::uint64_t /*offset*/, std::uint64_t /*length*/) { return true; }
  // Locks the range exclusively without waiting; false when another open
  // holds a lock on some byte of it. Needs a file opened for writing.
  virtual bool TryLockRange(std::uint64_t /*offset*/, std::uint64_t /*length*/) { return false; }
  // Gives up a range this file locked with TryLockRange.
  virtual void UnlockRange(std::uint64_t /*offset*/, std::uint64_t /*length*/) {}
};

// A File that hands every call to another: a file that counts, steps or
// fails overrides only the calls it changes and inherits the rest.
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> file) : file_(std::move(file)) {}

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override { file_->Read(offset, out); }
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override { file_->Write(offset, data); }
  void Sync() override { file_->Sync(); }
  std::uint64_t Size() override { return file_->Size(); }
  bool TryLock() override { return file_->TryLock(); }
  bool TryLockShared() override { return file_->TryLockShared(); }
  void Unlock() override { file_->Unlock(); }
  FileId Id() override { return file_->Id(); }
  bool RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length) override {
    return file_->RangeLockedElsewhere(offset, length);
  }
  bool TryLockRange(std::uint64_t offset, std::uint64_t length) override {
    return file_->TryLockRange(offset, length);
  }
  void UnlockRange(std::uint64_t offset, std::uint64_t length) override { file_->UnlockRange(offset, length); }

 private:
  std::unique_ptr<File> file_;
};

// kReadWriteDenyWrite opens for reading and writing, and while the file stays
// open no one else may open it for writing, nor may it be opened while
// someone else has it open for writing (Windows share modes; elsewhere it is
// kReadWrite). A change holds its database so: Jet's users open for writing.
enum class Access { kReadOnly, kReadWrite, kReadWriteDenyWrite };

using Deadline = std::chrono::steady_clock::time_point;

// A small file about to be replaced whole (the settings' save), held against
// other savers of it from the read to the rename. The hold is a lock of its
// own kind, beside the byte-range locks of File: one that outlives the
// rename of a new file over the old (flock on POSIX; on Windows, where a
// file cannot be renamed over while open, a machine-wide mutex named after
// the file's full path). Refusals throw Error, in words for a supporter.
class SaveHold {
 public:
  virtual ~SaveHold() = default;
  // The held file's bytes; nothing when there was no file.
  virtual std::optional<std::string> Current() = 0;
  // A new file beside the held one, for the new contents, named in `name`.
  virtual std::unique_ptr<File> CreateTemporary(std::string* name) = 0;
  // Gives the temporary, still open, what it keeps of the old file before
  // it is flushed (POSIX: owner and permission bits).
  virtual void KeepOnOpenTemporary(File& /*temp*/) {}
  // The same once it is closed (Windows: the old file's attributes).
  virtual void KeepOnClosedTemporary(const std::string& /*name*/) {}
  // The same once it has the old file's name (Windows: the access list).
  virtual void KeepAfterRename() {}
  // The held file was replaced: whatever the hold made to have something to
  // lock stays (it was renamed over).
  virtual void Replaced() {}
};

class Env {
 public:
  virtual ~Env() = default;

  // Throws Error::Code::kNotFound for a missing file and kReadOnly when
  // kReadWrite is asked of a file that may only be read: one without any
  // write permission, or in a folder where no file may be created, refuses
  // writing to everyone, the superuser included. Never blocks (a FIFO is
  // refused, not waited on), and refuses anything but a regular file (a
  // FIFO, a folder, a device: kNotRegularFile) before reading a byte of it.
  // A link is followed.
  virtual std::unique_ptr<File> Open(const std::string& path, Access access) = 0;
  // Opens, for reading only, a file the engine made itself: a link in its
  // place is refused (kNotRegularFile), never followed. Otherwise as Open.
  virtual std::unique_ptr<File> OpenOwn(const std::string& path) { return Open(path, Access::kReadOnly); }
  // Creates `path` for reading and writing. Only a new file: anything
  // already there, a dangling link included, is refused (kIo) and left as it
  // is, and a link is never followed.
  virtual std::unique_ptr<File> Create(const std::string& path) = 0;
  // Whether anything is there, a link (even a dangling one) included.
  virtual bool Exists(const std::string& path) = 0;
  // A name of the file itself in its own folder, beside which its journal
  // goes: `path` unchanged unless it is a link, else the path it resolves to.
  // Every name of a file reached through linked folders leads to the same
  // entry, so only the last step needs resolving. Throws kNotFound when there
  // is no such file.
  virtual std::string RealPath(const std::string& path) { return path; }
  // The identity of the file `path` names now (a link is followed).
  virtual FileId IdOf(const std::string& path) { return Open(path, Access::kReadOnly)->Id(); }
  virtual void Remove(const std::string& path) = 0;
  // Gives the file `from` the name `to`, in one step, replacing a file
  // already called `to`; a folder there is refused (kNotRegularFile). Both
  // names lie in the same folder; a link at `from` is moved, not followed.
  // Durable only after SyncFolderOf.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Returns once files created in or removed from the folder holding `path`
  // stay so across a power cut. The rollback journal relies on it: it must be
  // found after a crash exactly when the database may be half changed.
  // POSIX: fsync of the folder. Windows cannot flush a folder and needs not:
  // NTFS logs its folder changes, so there this does nothing.
  virtual void SyncFolderOf(const std::string& path) = 0;

  // The whole of a small file, or nothing when it cannot be read (missing,
  // not a regular file, no permission). Readers share the file with
  // everyone, a saver renaming a new file over it included.
  virtual std::optional<std::string> ReadSmallFile(const std::string& path);
  // The file a save of `path` replaces: `path` itself, or the file a link
  // there ends at (the link stays a link). Throws when it can be told
  // already that no save there can succeed (a dangling link, a missing
  // folder, a name the system cannot take).
  virtual std::string SaveTargetOf(const std::string& path) { return path; }
  // Holds `target` (a SaveTargetOf) for a save, waiting for other savers
  // until `deadline`; refused (kInUse) when they keep it longer. Here: no
  // other savers, as in one process of files in memory.
  virtual std::unique_ptr<SaveHold> HoldForSave(const std::string& target, Deadline deadline);
  // Rename, waiting until `deadline` while a reader keeps `to` open (on
  // Windows a file open elsewhere cannot be renamed over).
  virtual void RenameOver(const std::string& from, const std::string& to, Deadline /*deadline*/) { Rename(from, to); }

  // The files the program works on: the Env installed last, else the
  // operating system's. On Windows the system's files are not enough: a
  // program must install its rule for Windows' per-user copies over them
  // (virtualstore::RuleEnv), and until one is installed every open for
  // writing, creation, removal, rename and save is refused (kVirtualized).
  static Env* Default();
  // Installs `env` (not owned; it must outlive every use) as Default(), or
  // with nullptr goes back to the system's. Done once at start-up, before
  // any file is touched, or by a test around its own files.
  static void Install(Env* env);
  // The operating system's files, whatever is installed. Never deleted.
  static Env* System();
};

// An Env that hands every call to another one; a rule of the program's
// overrides what it checks.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& base) : base_(base) {}

  std::unique_ptr<File> Open(const std::string& path, Access access) override { return base_.Open(path, access); }
  std::unique_ptr<File> OpenOwn(const std::string& path) override { return base_.OpenOwn(path); }
  std::unique_ptr<File> Create(const std::string& path) override { return base_.Create(path); }
  bool Exists(const std::string& path) override { return base_.Exists(path); }
  std::string RealPath(const std::string& path) override { return base_.RealPath(path); }
  FileId IdOf(const std::string& path) override { return base_.IdOf(path); }
  void Remove(const std::string& path) override { base_.Remove(path); }
  void Rename(const std::string& from, const std::string& to) override { base_.Rename(from, to); }
  void SyncFolderOf(const std::string& path) override { base_.SyncFolderOf(path); }
  std::optional<std::string> ReadSmallFile(const std::string& path) override { return base_.ReadSmallFile(path); }
  std::string SaveTargetOf(const std::string& path) override { return base_.SaveTargetOf(path); }
  std::unique_ptr<SaveHold> HoldForSave(const std::string& target, Deadline deadline) override {
    return base_.HoldForSave(target, deadline);
  }
  void RenameOver(const std::string& from, const std::string& to, Deadline deadline) override {
    base_.RenameOver(from, to, deadline);
  }

 protected:
  Env& base() { return base_; }

 private:
  Env& base_;
};

// The bytes of a file held in memory, kept as the pieces written: a write far
// past the end costs only what it writes, and the gaps read as zeros, as the
// holes of a sparse file do. So a file in memory reaches past 4 GiB as the
// systems' files do, whatever the width of size_t.
class SparseBytes {
 public:
  SparseBytes() = default;
  explicit SparseBytes(std::vector<std::uint8_t> bytes);
  std::uint64_t size() const { return size_; }
  // Throws kIo for a read past the end, as the systems do.
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) const;
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data);
  // All of it in one piece; for files small enough to look at whole.
  std::vector<std::uint8_t> Whole() const;

 private:
  std::map<std::uint64_t, std::vector<std::uint8_t>> pieces_;  // by offset; never overlapping or touching
  std::uint64_t size_ = 0;
};

// Files held in memory, for tests and fuzzing. Files opened from it share the
// stored bytes, so a test can inspect what the engine wrote.
class MemEnv : public Env {
 public:
  // Puts a new file at `path`, replacing whatever was there (as a rename of
  // another file over it would: a file already open stays as it is).
  void Put(const std::string& path, std::vector<std::uint8_t> bytes, bool read_only = false);
  // Puts something that is not a regular file (a link, a FIFO, a folder):
  // it exists, but cannot be opened or created over.
  void PutSpecial(const std::string& path);
  std::vector<std::uint8_t> Get(const std::string& path) const;
  // Holds the exclusive lock of `path` as another program would.
  void SetLockedElsewhere(const std::string& path, bool locked);
  // Holds (or gives up) a byte-range lock on `path` as another program would.
  void SetRangeLockedElsewhere(const std::string& path, std::uint64_t offset, std::uint64_t length, bool locked);

  std::unique_ptr<File> Open(const std::string& path, Access access) override;
  std::unique_ptr<File> Create(const std::string& path) override;
  bool Exists(const std::string& path) override;
  // No links in memory: a path names its file, or nothing (kNotFound).
  std::string RealPath(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  void SyncFolderOf(const std::string& /*path*/) override {}

  struct Stored {
    SparseBytes bytes;
    bool special = false;
    bool read_only = false;
    // Every lock, the engine's own (File::TryLock, on its byte of its own)
    // included, is a range as on the systems, so a lock seen in one way is
    // seen in every other.
    struct RangeLock {
      std::uint64_t offset = 0;
      std::uint64_t end = 0;
      const void* owner = nullptr;  // the holding file; null for another program
      bool shared = false;
    };
    std::vector<RangeLock> ranges;
  };

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Stored>> files_;
};

}  // namespace sys
