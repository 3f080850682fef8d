#pragma once

// Usage maps, both ways: bitmaps of pages. A table's maps (pages it owns,
// pages with free room, pages of each index and memo column) are rows on a
// data page; a small range fits inline in the row (a start page and its
// bitmap), a larger one goes through bitmap pages that the row lists, the
// n-th covering a fixed stretch of the file. The global map on page 1 marks
// the pages not in use. Layout constants: usage_map in jet/Format.h.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Pager.h"

namespace jet {

// The row on page 1 holding the file's map of free pages: in Access's files,
// pages no table's map lists (definitions of deleted tables, index pages let
// go) and every page from the end of the file to the end of its bitmap.
inline constexpr std::uint32_t kFreePagesMap = fixed_page::kGlobalUsageMap << 8;

// ------------------------------------------------------------ decoding

// What a mark of a page past the end of the file means: damage in a table's
// map; in the map of free pages on page 1, room to grow (Jet marks every page
// from the end of the file to the end of that map's bitmap).
enum class PastTheEnd { kDamage, kFree };

// Calls `visit` with each page number marked in the usage map stored in the
// row `map_pointer` points at, in ascending order. Every page number is
// checked to lie inside the file before it is passed on.
void ForEachMappedPage(const Pager& pager, std::uint32_t map_pointer,
                       const std::function<void(std::uint32_t)>& visit,
                       PastTheEnd past_the_end = PastTheEnd::kDamage);

// The bytes of the row `pointer` names (page and row), read from a data page.
std::vector<std::uint8_t> ReadRowAt(const Pager& pager, std::uint32_t pointer, const sys::Text& from);

// ------------------------------------------------------------ encoding

// Whether `pages` (ascending, no repeats) fit one inline row.
bool FitsInlineMap(std::span<const std::uint32_t> pages);
// An inline row of `bitmap_size` bytes of bits from `start` on, all clear.
ByteVector InlineMapRow(std::uint32_t start, std::size_t bitmap_size = usage_map::kInlineBitmapSize);
// The inline row marking `pages`, which must fit it.
ByteVector InlineMapRow(std::span<const std::uint32_t> pages);
// An indirect row listing no bitmap pages yet.
ByteVector IndirectMapRow();
// Makes `page` the bitmap page of `slot` in an indirect row.
void SetBitmapPage(ByteVector& row, std::uint32_t slot, std::uint32_t page);
// A bitmap page of the given size, no bits set.
std::vector<std::uint8_t> EmptyBitmapPage(std::uint32_t page_size);
// Marks page `bit` counted from the bitmap's first page. `bits` is the
// bitmap: of an inline row from usage_map::kInlineBitmap on, of a bitmap
// page from usage_map::kBitmapPageData on.
void MarkPage(std::span<std::uint8_t> bits, std::uint32_t bit);

}  // namespace jet
