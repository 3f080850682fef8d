/*
 * Keeps files in memory for an Env that touches no disk. Each path maps to a shared Stored record
 * holding the file's bytes, its flags and its range locks. SparseBytes holds the bytes as pieces
 * keyed by offset, and the gaps between them read as zeros, so a write far past the end stores
 * only what it writes. Every MemFile opened on a path shares that path's record, so writes and
 * locks made through one are seen by the others. Locks are list entries tagged with their owner,
 * and an entry with no owner stands for another process, set through SetLockedElsewhere and
 * SetRangeLockedElsewhere. Rename moves the record, so open files follow it.
 */
#include <algorithm>
#include <cstdint>

#include "system/Env.h"
#include "system/Error.h"

namespace sys {

namespace {

// What the system says of a missing file, for files that only pretend to be the system's.
Text NoSuchFile() { return Tr("No such file or directory"); }

}  // namespace

// size_ is set even for empty input; an empty vector just adds no piece.
SparseBytes::SparseBytes(std::vector<std::uint8_t> bytes) : size_(bytes.size()) {
  if (!bytes.empty()) pieces_.emplace(0, std::move(bytes));
}

void SparseBytes::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Written so offset + size cannot overflow: with size 100, offset 90 and 20 bytes wanted, 20 >
  // 10 throws.
  if (offset > size_ || out.size() > size_ - offset) {
    throw Error(Error::Code::kIo, Tr("cannot read the file: unexpected end of file"));
  }
  // Zeroed first so that gaps read as zeros; only the parts the pieces cover are copied over.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  const std::uint64_t end = offset + out.size();
  // Stepping back from upper_bound finds the last piece starting at or before offset, which may
  // cover its start; with pieces at 0 and 50, offset 5 gives the piece at 0.
  auto it = pieces_.upper_bound(offset);
  if (it != pieces_.begin()) --it;
  for (; it != pieces_.end() && it->first < end; ++it) {
    const std::uint64_t from = std::max(offset, it->first);
    const std::uint64_t to = std::min(end, it->first + it->second.size());
    // Skips a piece that ends before the read, e.g. piece 0..10 for a read at 20.
    if (from >= to) continue;
    std::copy_n(it->second.begin() + static_cast<std::ptrdiff_t>(from - it->first), to - from,
                out.begin() + static_cast<std::ptrdiff_t>(from - offset));
  }
}

void SparseBytes::Write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  // Keeps end from wrapping, e.g. 5 bytes written at UINT64_MAX - 2.
  if (data.size() > UINT64_MAX - offset) {
    throw Error(Error::Code::kIo, Tr("cannot write the file: too large to be held in memory"));
  }
  const std::uint64_t end = offset + data.size();
  // The pieces the write overlaps or touches become one.
  auto first = pieces_.upper_bound(offset);
  // Touching counts as overlapping: a piece covering 0..10 joins a write at 10.
  if (first != pieces_.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset) --first;
  std::uint64_t lo = offset;
  std::uint64_t hi = end;
  auto last = first;
  // Also joins a piece that starts exactly at end, and widens lo..hi to cover every joined piece.
  for (; last != pieces_.end() && last->first <= end; ++last) {
    lo = std::min(lo, last->first);
    hi = std::max(hi, last->first + last->second.size());
  }
  // Where size_t has 32 bits, one piece ends below 4 GiB: a longer run of
  // written bytes must fail, not wrap round.
  if (hi - lo > std::vector<std::uint8_t>().max_size()) {
    throw Error(Error::Code::kIo, Tr("cannot write the file: too large to be held in memory"));
  }
  // No copy is needed only when exactly one piece joined and it already starts at lo, e.g. an
  // append to the piece at 0, which is then just resized below.
  if (first == last || first->first != lo || std::next(first) != last) {
    std::vector<std::uint8_t> merged(static_cast<std::size_t>(hi - lo));
    for (auto it = first; it != last; ++it) {
      std::copy(it->second.begin(), it->second.end(), merged.begin() + static_cast<std::ptrdiff_t>(it->first - lo));
    }
    pieces_.erase(first, last);
    first = pieces_.emplace(lo, std::move(merged)).first;
  }
  // One piece from lo on: written in place, grown at its end where the write
  // runs past it (appending costs what it appends).
  std::vector<std::uint8_t>& piece = first->second;
  if (piece.size() < hi - lo) piece.resize(static_cast<std::size_t>(hi - lo));
  std::copy(data.begin(), data.end(), piece.begin() + static_cast<std::ptrdiff_t>(offset - lo));
  // The size only grows; no write shrinks the file.
  size_ = std::max(size_, end);
}

std::vector<std::uint8_t> SparseBytes::Whole() const {
  if (size_ > std::vector<std::uint8_t>().max_size()) {
    throw Error(Error::Code::kIo, Tr("cannot read the file: too large to be held in memory"));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
  Read(0, bytes);
  return bytes;
}

namespace {

using RangeLock = MemEnv::Stored::RangeLock;

class MemFile : public File {
 public:
  MemFile(std::shared_ptr<MemEnv::Stored> stored, bool writable)
      : stored_(std::move(stored)), writable_(writable) {}
  ~MemFile() override {
    // Closing drops every lock this file owned, its own byte and its ranges alike.
    std::erase_if(stored_->ranges, [this](const RangeLock& r) { return r.owner == this; });
  }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override { stored_->bytes.Read(offset, out); }

  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (!writable_) throw Error(Error::Code::kReadOnly, Tr("cannot write the file: opened for reading only"));
    stored_->bytes.Write(offset, data);
  }

  void Sync() override {}
  // The highest end ever written, not the bytes the pieces hold.
  std::uint64_t Size() override { return stored_->bytes.size(); }

  // The engine's own lock is a range on its byte, as on the systems. Like
  // flock, a holder may change its lock from one kind to the other; when it
  // cannot, it keeps the one it has.
  bool TryLock() override { return HoldOwn(Held::kExclusive); }
  bool TryLockShared() override { return HoldOwn(Held::kShared); }

  void Unlock() override {
    if (held_ != Held::kNone) Drop(kOwnLockByte, kOwnLockByte + 1);
    held_ = Held::kNone;
  }

  // The record's address serves as the index, so two opens of one path, or one open before and one
  // after a rename, report the same id.
  FileId Id() override { return {1, reinterpret_cast<std::uintptr_t>(stored_.get())}; }

  // Any lock of another open counts, shared or not, as F_OFD_GETLK reports it.
  bool RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length) override {
    return Conflicts(offset, offset + length, false);
  }

  bool TryLockRange(std::uint64_t offset, std::uint64_t length) override {
    // A range lock needs a writable open.
    if (!writable_) throw Error(Error::Code::kIo, Tr("cannot lock the file: opened for reading only"));
    if (Conflicts(offset, offset + length, false)) return false;
    // Entries are never merged, so locking one range twice adds two entries; UnlockRange removes
    // both, since Drop matches exact bounds.
    stored_->ranges.push_back({offset, offset + length, this, false});
    return true;
  }

  void UnlockRange(std::uint64_t offset, std::uint64_t length) override { Drop(offset, offset + length); }

 private:
  enum class Held { kNone, kShared, kExclusive };

  bool Conflicts(std::uint64_t offset, std::uint64_t end, bool shared) const {
    return std::any_of(stored_->ranges.begin(), stored_->ranges.end(), [&](const RangeLock& r) {
      // Half-open ranges [offset, end) overlap here; this file's own entries never conflict, and
      // two shared entries pass together.
      return r.owner != this && r.offset < end && offset < r.end && !(shared && r.shared);
    });
  }

  void Drop(std::uint64_t offset, std::uint64_t end) {
    std::erase_if(stored_->ranges,
                  [&](const RangeLock& r) { return r.owner == this && r.offset == offset && r.end == end; });
  }

  bool HoldOwn(Held kind) {
    if (held_ == kind) return true;
    const bool shared = kind == Held::kShared;
    // Because conflicts are checked before Unlock, a failed switch leaves held_ and the old entry
    // untouched.
    if (Conflicts(kOwnLockByte, kOwnLockByte + 1, shared)) return false;
    Unlock();
    stored_->ranges.push_back({kOwnLockByte, kOwnLockByte + 1, this, shared});
    held_ = kind;
    return true;
  }

  std::shared_ptr<MemEnv::Stored> stored_;
  bool writable_;
  Held held_ = Held::kNone;
};

}  // namespace

// Replaces the record outright, so files opened earlier keep the old bytes and do not see these.
void MemEnv::Put(const std::string& path, std::vector<std::uint8_t> bytes, bool read_only) {
  std::lock_guard lock(mutex_);
  auto stored = std::make_shared<Stored>();
  stored->bytes = SparseBytes(std::move(bytes));
  stored->read_only = read_only;
  files_[path] = std::move(stored);
}

std::vector<std::uint8_t> MemEnv::Get(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  // A missing path gives an empty vector, the same as an empty file.
  return it == files_.end() ? std::vector<std::uint8_t>{} : it->second->bytes.Whole();
}

void MemEnv::PutSpecial(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto stored = std::make_shared<Stored>();
  // A special record holds no bytes, and Open refuses it with kNotRegularFile.
  stored->special = true;
  files_[path] = std::move(stored);
}

void MemEnv::SetLockedElsewhere(const std::string& path, bool locked) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return;
  auto& ranges = it->second->ranges;
  // Only the ownerless entry on the engine's own byte is replaced, so passing true twice still
  // leaves one entry.
  std::erase_if(ranges, [](const Stored::RangeLock& r) { return r.owner == nullptr && r.offset == kOwnLockByte; });
  if (locked) ranges.push_back({kOwnLockByte, kOwnLockByte + 1, nullptr, false});
}

void MemEnv::SetRangeLockedElsewhere(const std::string& path, std::uint64_t offset, std::uint64_t length,
                                     bool locked) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return;
  auto& ranges = it->second->ranges;
  std::erase_if(ranges, [&](const Stored::RangeLock& r) {
    // Clears only an entry with exactly these bounds.
    return r.owner == nullptr && r.offset == offset && r.end == offset + length;
  });
  if (locked) ranges.push_back({offset, offset + length, nullptr, false});
}

std::unique_ptr<File> MemEnv::Open(const std::string& path, Access access) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) {
    throw Error(Error::Code::kNotFound, Tr("%1: %2", Tr("cannot open the file"), NoSuchFile()));
  }
  if (it->second->special) throw Error(Error::Code::kNotRegularFile, Tr("cannot open the file: not a regular file"));
  // A read-only record refuses writable access only; opening it for reading still works.
  if (access != Access::kReadOnly && it->second->read_only) {
    throw Error(Error::Code::kReadOnly, Tr("cannot open the file for writing: it is read-only"));
  }
  // Any access but kReadOnly gives a writable file; the deny-write sharing is not modelled here.
  return std::make_unique<MemFile>(it->second, access != Access::kReadOnly);
}

std::unique_ptr<File> MemEnv::Create(const std::string& path) {
  std::lock_guard lock(mutex_);
  // operator[] inserts an empty pointer for a new name, which is filled below; an existing record
  // throws.
  auto& stored = files_[path];
  if (stored) throw Error(Error::Code::kIo, Tr("cannot create %1: something of that name is already there", path));
  stored = std::make_shared<Stored>();
  return std::make_unique<MemFile>(stored, true);
}

bool MemEnv::Exists(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Special records count as existing.
  return files_.count(path) != 0;
}

std::string MemEnv::RealPath(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (files_.count(path) == 0) {
    throw Error(Error::Code::kNotFound, Tr("%1: %2", Tr("cannot open the file"), NoSuchFile()));
  }
  return path;
}

void MemEnv::Remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Removing a missing path does nothing; open MemFiles keep the record alive through their shared
  // pointers.
  files_.erase(path);
}

void MemEnv::Rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(from);
  if (it == files_.end()) {
    throw Error(Error::Code::kNotFound, Tr("%1: %2", Tr("cannot rename %1 to %2", from, to), NoSuchFile()));
  }
  // An ordinary record under the target name is replaced, while a special one refuses the rename.
  if (auto target = files_.find(to); target != files_.end() && target->second->special) {
    throw Error(Error::Code::kNotRegularFile, Tr("cannot rename %1 to %2: not a regular file there", from, to));
  }
  // The record is taken before the entry is erased so that it survives the move, and open files
  // keep using it under the new name.
  std::shared_ptr<Stored> moved = it->second;
  files_.erase(it);
  files_[to] = std::move(moved);
}

}  // namespace sys
