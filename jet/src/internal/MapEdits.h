#pragma once

// Usage maps changed in place, through PageEdits: the bit of one page, or a
// map made to list exactly a set of pages within the room its row and bitmap
// pages already have (a change never grows the file or a row).

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "PageEdits.h"
#include "system/Text.h"

namespace jet {

// Where a map keeps the bit of one page.
struct MapBit {
  std::uint32_t page;
  std::uint32_t offset;
  std::uint8_t mask;
};

struct ByteEdit {
  std::uint32_t page;
  std::uint32_t offset;
  std::vector<std::uint8_t> bytes;
};

// The bit of `page` in the map stored in the row `map_pointer` names, or
// nothing when the map does not cover that page. Throws jet::Error (kDamaged)
// when the map cannot be read.
std::optional<MapBit> LocateMapBit(PageEdits& edits, const Format& format, std::uint32_t map_pointer,
                                   std::uint32_t page);

// The edits that make the map list exactly `pages` (ascending): an inline
// map gets a new start page and bitmap in its row, a map of bitmap pages new
// bits in the pages it has. Why not, when they do not fit.
std::variant<std::vector<ByteEdit>, sys::Text> MapListing(PageEdits& edits, const Format& format,
                                                          std::uint32_t map_pointer,
                                                          std::span<const std::uint32_t> pages);

}  // namespace jet
