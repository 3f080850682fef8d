// Builds an index B-tree from its entries: entries are sorted within a fixed
// memory budget (spilling sorted runs to scratch files), then written as leaf
// pages and as many levels of node pages as needed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ScratchFile.h"
#include "PageStore.h"
#include "jet/Error.h"

namespace jet::writer {

// A node page must hold two children's entries, or the levels above the
// leaves would never narrow to one root; long text keys come near that.
inline constexpr std::size_t kMaxEntrySize = layout::index::kEntrySpace / 2 - layout::index::kChildPointerSize;

class EntrySorter {
 public:
  EntrySorter(sys::Env& env, std::string scratch_near, std::size_t memory_budget);
  ~EntrySorter();
  EntrySorter(const EntrySorter&) = delete;
  EntrySorter& operator=(const EntrySorter&) = delete;

  void Add(const ByteVector& entry);
  // Hands every entry to the sink in ascending byte order, once.
  void Drain(const std::function<void(const ByteVector&)>& sink);
  std::uint64_t count() const { return count_; }

 private:
  struct Item {
    std::uint32_t offset;
    std::uint32_t size;
  };
  void SortMemory();
  void Spill();

  sys::Env& env_;
  std::string scratch_near_;
  std::size_t budget_;
  ByteVector arena_;
  std::vector<Item> items_;
  std::vector<std::unique_ptr<ScratchFile>> runs_;
  std::uint64_t count_ = 0;
};

struct IndexTree {
  std::uint32_t root = 0;
  std::vector<std::uint32_t> pages;
};

// With `unique`, two entries with the same key (the entry without its row
// pointer) make it throw jet::Error (kInvalidArgument), unless the key is all null.
IndexTree WriteIndexTree(PageStore& store, std::uint32_t tdef_page, EntrySorter& entries, bool unique);

}  // namespace jet::writer
