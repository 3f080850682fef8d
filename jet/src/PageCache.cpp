/*
 * Caches kPages recently read pages; each miss overwrites the next slot in turn, which invalidates
 * references to that page.
 */
#include "PageCache.h"

namespace jet {

const Page& PageCache::Get(std::uint32_t number) {
  for (std::size_t i = 0; i < kPages; ++i) {
    if (filled_[i] && pages_[i].number() == number) return pages_[i];
  }
  const std::size_t slot = next_;
  pages_[slot] = pager_.Read(number);
  filled_[slot] = true;
  next_ = (next_ + 1) % kPages;
  return pages_[slot];
}

}  // namespace jet
