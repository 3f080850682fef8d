/*
 * Each file the engine opens through a CountingEnv is wrapped in a CountingFile. It forwards to
 * the base file and then reports to the FileCounts for that path string, one shared by every open
 * of it, so the counts for a reopened file add up. Reads and writes are counted by call and by
 * byte, writes also by distinct 4096-byte blocks, and file and folder flushes by count and timed
 * duration. Of and AllBut read the totals per path afterwards.
 */
#include "CountingEnv.h"

#include <algorithm>
#include <chrono>

namespace bench {

namespace {

// Runs `step` and returns how long it took.
template <typename F>
double Timed(F&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class CountingFile : public sys::FileWrapper {
 public:
  CountingFile(std::unique_ptr<sys::File> base, std::shared_ptr<FileCounts> counts)
      : sys::FileWrapper(std::move(base)), counts_(std::move(counts)) {}

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    sys::FileWrapper::Read(offset, out);
    // The requested span size is counted once the base read has returned.
    counts_->NoteRead(out.size());
  }

  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    sys::FileWrapper::Write(offset, data);
    counts_->NoteWrite(offset, data.size());
  }

  void Sync() override {
    counts_->NoteSync(Timed([&] { sys::FileWrapper::Sync(); }));
  }

 private:
  std::shared_ptr<FileCounts> counts_;
};

}  // namespace

IoTotals& IoTotals::operator+=(const IoTotals& other) {
  reads += other.reads;
  bytes_read += other.bytes_read;
  writes += other.writes;
  bytes_written += other.bytes_written;
  blocks_written += other.blocks_written;
  syncs += other.syncs;
  sync_seconds += other.sync_seconds;
  return *this;
}

void FileCounts::NoteRead(std::uint64_t length) {
  ++totals_.reads;
  totals_.bytes_read += length;
}

void FileCounts::NoteWrite(std::uint64_t offset, std::uint64_t length) {
  ++totals_.writes;
  totals_.bytes_written += length;
  // A zero-length write counts as a write but touches no block, and the range below needs at least
  // one byte.
  if (length == 0) return;
  // Offset 4000 with length 200 covers bytes 4000 to 4199, which are blocks 0 and 1. Writing them
  // again later adds no new block.
  const std::uint64_t first = offset / kBlockSize;
  const std::uint64_t last = (offset + length - 1) / kBlockSize;
  if (written_blocks_.size() <= last) written_blocks_.resize(last + 1);
  for (std::uint64_t b = first; b <= last; ++b) written_blocks_[b] = true;
}

IoTotals FileCounts::Totals() const {
  IoTotals totals = totals_;
  // blocks_written is derived from the bitmap on each call, not kept in totals_.
  totals.blocks_written = static_cast<std::uint64_t>(std::count(written_blocks_.begin(), written_blocks_.end(), true));
  return totals;
}

std::unique_ptr<sys::File> CountingEnv::Open(const std::string& path, sys::Access access) {
  return std::make_unique<CountingFile>(base_.Open(path, access), CountsFor(path));
}

std::unique_ptr<sys::File> CountingEnv::OpenOwn(const std::string& path) {
  return std::make_unique<CountingFile>(base_.OpenOwn(path), CountsFor(path));
}

std::unique_ptr<sys::File> CountingEnv::Create(const std::string& path) {
  return std::make_unique<CountingFile>(base_.Create(path), CountsFor(path));
}

void CountingEnv::SyncFolderOf(const std::string& path) {
  folder_sync_seconds_ += Timed([&] { base_.SyncFolderOf(path); });
  ++folder_syncs_;
}

std::shared_ptr<FileCounts> CountingEnv::CountsFor(const std::string& path) {
  // operator[] inserts an empty pointer for a new path, which is then filled, so each path has a
  // single FileCounts.
  std::shared_ptr<FileCounts>& counts = counts_[path];
  if (!counts) counts = std::make_shared<FileCounts>();
  return counts;
}

IoTotals CountingEnv::Of(const std::string& path) const {
  const auto it = counts_.find(path);
  return it == counts_.end() ? IoTotals{} : it->second->Totals();
}

IoTotals CountingEnv::AllBut(const std::string& path) const {
  IoTotals sum;
  for (const auto& [name, counts] : counts_) {
    if (name != path) sum += counts->Totals();
  }
  return sum;
}

void CountingEnv::Reset() {
  // Each FileCounts is zeroed in place rather than erased, so files still open keep reporting into
  // the same objects.
  for (auto& [name, counts] : counts_) *counts = FileCounts{};
  folder_syncs_ = 0;
  folder_sync_seconds_ = 0;
}

}  // namespace bench
