#pragma once

#include <array>
#include <cstdint>

#include "Pager.h"

namespace jet {

// The last few pages read for what a row points at (its moved data, its
// long values): those usually lie together, on pages read one after another,
// so a handful saves nearly every second read without holding a table.
class PageCache {
 public:
  explicit PageCache(const Pager& pager) : pager_(pager) {}

  // Throws jet::Error (kDamaged) as Pager::Read does.
  const Page& Get(std::uint32_t number);

 private:
  static constexpr std::size_t kPages = 8;
  const Pager& pager_;
  std::array<Page, kPages> pages_{};
  std::array<bool, kPages> filled_{};
  std::size_t next_ = 0;
};

}  // namespace jet
