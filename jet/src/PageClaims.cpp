#include "PageClaims.h"

#include <bit>
#include <utility>

namespace jet {

std::uint32_t PageBitmap::count() const {
  std::uint32_t n = 0;
  for (std::uint64_t w : words_) n += static_cast<std::uint32_t>(std::popcount(w));
  return n;
}

std::uint16_t PageClaims::AddTable(std::string name) {
  // More tables than numbers cannot be told apart; Jet files hold far fewer.
  if (names_.size() < 0xfffe) names_.push_back(std::move(name));
  return static_cast<std::uint16_t>(names_.size());
}

const std::string* PageClaims::Claim(std::uint16_t table, std::uint32_t page) {
  if (page >= owner_.size()) return nullptr;
  std::uint16_t& owner = owner_[page];
  if (owner == 0) {
    owner = table;
    return nullptr;
  }
  return &names_[owner - 1u];
}

}  // namespace jet
