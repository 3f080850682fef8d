// Builds an index B-tree from its entries: entries are sorted within a fixed
// memory budget (spilling sorted runs to scratch files), then laid out as the
// engine lays out every tree (IndexTree.h), its pages next in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "IndexTree.h"
#include "ScratchFile.h"
#include "PageStore.h"
#include "jet/Error.h"
#include "writer/Jet4Layout.h"

namespace jet::writer {

inline constexpr std::size_t kMaxEntrySize = MaxIndexEntrySize(kFormat);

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
