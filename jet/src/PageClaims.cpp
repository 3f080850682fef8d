/*
 * Records which table first claimed each page, so that a later claim can name the table that
 * already holds it. It also keeps table names by definition page, where the first name given
 * stays.
 */
#include "PageClaims.h"

#include <algorithm>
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
  // Numbers start at 1, leaving 0 for an unclaimed page. Once 0xfffe names are held, later tables
  // get the last table's number.
  return static_cast<std::uint16_t>(names_.size());
}

const std::string* PageClaims::Claim(std::uint16_t table, std::uint32_t page) {
  ++claims_;
  if (tick_) tick_();
  // A page past the tracked range is counted but never recorded.
  if (page >= owner_.size()) return nullptr;
  std::uint16_t& owner = owner_[page];
  if (owner == 0) {
    owner = table;
    return nullptr;
  }
  // Returns the earlier owner's name; when a table claims the same page twice, that is its own
  // name.
  return &names_[owner - 1u];
}

const std::string* PageClaims::ClaimedBy(std::uint32_t page) const {
  if (!claimed(page)) return nullptr;
  return &names_[owner_[page] - 1u];
}

void PageClaims::NameTable(std::uint32_t definition_page, std::string name) {
  // by_definition_ stays sorted by page, so both lookups use binary search.
  auto at = std::lower_bound(by_definition_.begin(), by_definition_.end(), definition_page,
                             [](const auto& entry, std::uint32_t page) { return entry.first < page; });
  if (at != by_definition_.end() && at->first == definition_page) return;  // the first name stays
  by_definition_.insert(at, {definition_page, std::move(name)});
}

const std::string* PageClaims::NameOfTable(std::uint32_t definition_page) const {
  auto at = std::lower_bound(by_definition_.begin(), by_definition_.end(), definition_page,
                             [](const auto& entry, std::uint32_t page) { return entry.first < page; });
  if (at == by_definition_.end() || at->first != definition_page) return nullptr;
  return &at->second;
}

}  // namespace jet
