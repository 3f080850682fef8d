#pragma once

// The layout of an index B-tree, built from its entries in ascending order:
// leaf pages, then as many levels of node pages as it takes to narrow to one
// root, each page linked to its neighbours, its entries sharing one stored
// prefix. Shared by the writer of new files and the rebuild of an index in a
// file in use; each hands the finished pages on in its own way. Jet 4 only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "Bytes.h"
#include "jet/Format.h"

namespace jet {

// Where the pages of a tree come from and go to.
class TreePageOutput {
 public:
  virtual ~TreePageOutput() = default;
  // The number of the next page the tree takes.
  virtual std::uint32_t Allocate() = 0;
  // Page `page` as a whole image, given once, when finished.
  virtual void Write(std::uint32_t page, std::span<const std::uint8_t> image) = 0;
};

// A node page must hold two children's entries, or the levels above the
// leaves would never narrow to one root; long text keys come near that.
constexpr std::size_t MaxIndexEntrySize(const Format& f) {
  return (f.page_size - f.index_first_entry) / 2 - layout::index::kChildPointerSize;
}

struct BuiltTree {
  std::uint32_t root = 0;
  std::vector<std::uint32_t> pages;  // in the order taken: leaves first, the root last
  std::uint64_t entries = 0;
};

class IndexTreeWriter {
 public:
  // `table_page`: the definition page of the table, each page's owner.
  IndexTreeWriter(const Format& format, TreePageOutput& output, std::uint32_t table_page);
  ~IndexTreeWriter();
  IndexTreeWriter(const IndexTreeWriter&) = delete;
  IndexTreeWriter& operator=(const IndexTreeWriter&) = delete;

  // One leaf entry (key and row pointer), each above the one before, at most
  // MaxIndexEntrySize bytes.
  void Add(std::span<const std::uint8_t> entry);
  // Writes what is left and the levels above the leaves.
  BuiltTree Finish();

 private:
  class Level;

  const Format& format_;
  TreePageOutput& output_;
  std::uint32_t table_page_;
  std::unique_ptr<Level> leaves_;
  std::uint64_t entries_ = 0;
};

// Calls `visit` with each entry of the index page `image`, its shared prefix
// put back, in stored order. Throws jet::Error (kDamaged) when the entries
// cannot be read.
void ForEachIndexEntry(const Format& format, std::span<const std::uint8_t> image, std::uint32_t page,
                       const std::function<void(std::span<const std::uint8_t>)>& visit);

}  // namespace jet
