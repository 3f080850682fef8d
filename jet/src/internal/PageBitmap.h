#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jet {

// One bit per page of a file: what a check remembers of the pages it has
// seen, an eighth of a byte each whatever the file holds.
class PageBitmap {
 public:
  explicit PageBitmap(std::uint32_t pages = 0) : pages_(pages), words_((pages + 63u) / 64u, 0) {}

  std::uint32_t size() const { return pages_; }
  bool test(std::uint32_t page) const {
    return page < pages_ && ((words_[page / 64u] >> (page % 64u)) & 1u) != 0;
  }
  // Sets the bit; returns whether it was set before. Pages past the end are
  // ignored (and reported as not set before).
  bool set(std::uint32_t page) {
    if (page >= pages_) return false;
    const std::uint64_t bit = std::uint64_t{1} << (page % 64u);
    const bool was = (words_[page / 64u] & bit) != 0;
    words_[page / 64u] |= bit;
    return was;
  }
  std::uint32_t count() const;

 private:
  std::uint32_t pages_;
  std::vector<std::uint64_t> words_;
};

}  // namespace jet
