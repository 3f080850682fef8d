// Hands out page numbers in file order and writes finished pages.
#pragma once

#include <cstdint>
#include <span>

#include "PartialFile.h"
#include "jet/Error.h"
#include "writer/Jet4Layout.h"

namespace jet::writer {

class PageStore {
 public:
  explicit PageStore(PartialFile& file) : file_(file) {}
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  std::uint32_t Allocate() {
    if (next_ >= layout::kMaxPages) throw TooLarge(sys::Tr("database would exceed 2 GB"));
    return next_++;
  }
  // Leaves the pages from the next one up to `page` unused: they stay holes
  // in the file and free in the global usage map.
  void SkipTo(std::uint32_t page) {
    if (page > layout::kMaxPages) throw TooLarge(sys::Tr("database would exceed 2 GB"));
    if (page <= next_) return;
    gap_begin_ = next_;
    gap_end_ = page;
    next_ = page;
  }
  bool IsUnused(std::uint32_t page) const { return page >= next_ || (page >= gap_begin_ && page < gap_end_); }
  void Write(std::uint32_t page, const std::uint8_t* data) {
    file_.Write(std::uint64_t{page} * layout::kPageSize, std::span(data, layout::kPageSize));
  }
  std::uint32_t page_count() const { return next_; }

 private:
  PartialFile& file_;
  std::uint32_t next_ = 0;
  std::uint32_t gap_begin_ = 0;
  std::uint32_t gap_end_ = 0;
};

}  // namespace jet::writer
