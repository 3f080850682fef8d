/*
 * Reads a usage map's row through pending page edits and turns questions about pages into byte
 * positions and byte edits. ReadMapRow fetches and checks the row. An inline map keeps a start
 * page and a bitmap in the row itself. An indirect map keeps the numbers of bitmap pages, each
 * covering PagesPerBitmapPage pages. LocateMapBit finds the byte and mask for one page. MapListing
 * builds edits that rewrite a map to list exactly the given pages, or returns a message when they
 * do not fit.
 */
#include "MapEdits.h"

#include "DataPage.h"
#include "UsageMap.h"
#include "jet/Error.h"

namespace jet {

namespace {

// A map's row as it stands in the edits.
struct MapRow {
  std::uint32_t page;
  std::uint32_t start;  // of the row in its page
  std::vector<std::uint8_t> bytes;
  // Used only on rows returned by ReadMapRow, which are never empty.
  bool inline_map() const { return bytes[0] == usage_map::kInline; }
};

MapRow ReadMapRow(PageEdits& edits, const Format& format, std::uint32_t map_pointer) {
  const RowPointer at = RowPointer::FromRaw(map_pointer);
  const auto current = edits.Current(at.page);
  // The page is built from the edited bytes, so a map already changed by earlier edits is read as
  // it now stands.
  const Page page(at.page, {current.begin(), current.end()});
  if (page.type() != page_type::kData) throw Damaged(sys::Tr("a usage map's row lies on page %1, not a data page", at.page));
  const RowSlot slot = DataPage(page, format).Slot(at.row);
  const auto bytes = page.view().Slice(slot.start, slot.end - slot.start);
  MapRow row{at.page, slot.start, {bytes.begin(), bytes.end()}};
  // An inline row must have at least one bitmap byte past kInlineBitmap, and a first byte of any
  // other kind is rejected.
  const bool known = !row.bytes.empty() &&
                     (row.bytes[0] == usage_map::kInline ? row.bytes.size() > usage_map::kInlineBitmap
                                                         : row.bytes[0] == usage_map::kIndirect);
  if (!known) throw Damaged(sys::Tr("page %1: the usage map in row %2 cannot be read", at.page, at.row));
  return row;
}

std::uint32_t PagesPerBitmapPage(const Format& format) { return usage_map::PagesPerBitmapPage(format.page_size); }

// The bitmap page of slot `slot` of an indirect row, or 0.
std::uint32_t BitmapPage(const MapRow& row, std::size_t slot) {
  const std::size_t at = usage_map::kIndirectPages + 4 * slot;
  // A slot whose four bytes would run past the row counts as having no bitmap page.
  return at + 4 <= row.bytes.size() ? GetU32(row.bytes.data() + at) : 0;
}

std::variant<std::vector<ByteEdit>, sys::Text> InlineListing(const MapRow& row,
                                                              std::span<const std::uint32_t> pages) {
  const std::size_t bits = (row.bytes.size() - usage_map::kInlineBitmap) * 8;
  // front() is taken as the start page and back() as the highest. Example: 64 bitmap bytes give
  // 512 bits, so pages 100 to 611 fit and 100 to 612 do not.
  if (pages.back() - pages.front() >= bits) {
    return sys::Tr("pages %1 to %2 do not fit the %3 pages its usage map's row can list", pages.front(), pages.back(),
                   bits);
  }
  // The new row keeps the old row's length but is rebuilt from zeros, so any page not in pages
  // ends up cleared.
  std::vector<std::uint8_t> bytes(row.bytes.size(), 0);
  bytes[0] = usage_map::kInline;
  PutU32(bytes.data() + usage_map::kInlineStartPage, pages.front());
  const auto bitmap = std::span(bytes).subspan(usage_map::kInlineBitmap);
  for (std::uint32_t p : pages) MarkPage(bitmap, p - pages.front());
  return std::vector<ByteEdit>{{row.page, row.start, std::move(bytes)}};
}

std::variant<std::vector<ByteEdit>, sys::Text> IndirectListing(const MapRow& row, const Format& format,
                                                                std::span<const std::uint32_t> pages) {
  const std::uint32_t per_page = PagesPerBitmapPage(format);
  for (std::uint32_t p : pages) {
    // Every page is checked before any edit is made, so a failure returns a message and no edits.
    if (BitmapPage(row, p / per_page) == 0) {
      return sys::Tr("page %1 lies where its usage map has no bitmap page", p);
    }
  }
  std::vector<ByteEdit> edits;
  const std::size_t slots = (row.bytes.size() - usage_map::kIndirectPages) / 4;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const std::uint32_t bitmap_page = BitmapPage(row, slot);
    if (bitmap_page == 0) continue;
    // Each slot that has a bitmap page is rewritten whole, from kBitmapPageData to the page end,
    // which clears pages no longer listed.
    std::vector<std::uint8_t> bits(format.page_size - usage_map::kBitmapPageData, 0);
    // The product is computed in 64 bits so slot times per_page cannot wrap before the range test.
    const std::uint64_t first = std::uint64_t{slot} * per_page;
    for (std::uint32_t p : pages) {
      if (p >= first && p < first + per_page) MarkPage(bits, static_cast<std::uint32_t>(p - first));
    }
    edits.push_back({bitmap_page, usage_map::kBitmapPageData, std::move(bits)});
  }
  return edits;
}

}  // namespace

std::optional<MapBit> LocateMapBit(PageEdits& edits, const Format& format, std::uint32_t map_pointer,
                                   std::uint32_t page) {
  const MapRow row = ReadMapRow(edits, format, map_pointer);
  if (row.inline_map()) {
    const std::uint32_t start = GetU32(row.bytes.data() + usage_map::kInlineStartPage);
    const std::uint64_t bits = (row.bytes.size() - usage_map::kInlineBitmap) * 8;
    // Example: start 100 and page 109 give bit 9, found at byte row.start + kInlineBitmap + 1 with
    // mask 0x02.
    if (page < start || page - start >= bits) return std::nullopt;
    const std::uint32_t bit = page - start;
    return MapBit{row.page, row.start + usage_map::kInlineBitmap + bit / 8, static_cast<std::uint8_t>(1u << (bit % 8))};
  }
  const std::uint32_t per_page = PagesPerBitmapPage(format);
  const std::uint32_t bitmap_page = BitmapPage(row, page / per_page);
  // A page in a slot past the row, or in a slot without a bitmap page, has no bit, so the result
  // is nullopt.
  if (bitmap_page == 0) return std::nullopt;
  const std::uint32_t bit = page % per_page;
  return MapBit{bitmap_page, usage_map::kBitmapPageData + bit / 8, static_cast<std::uint8_t>(1u << (bit % 8))};
}

std::variant<std::vector<ByteEdit>, sys::Text> MapListing(PageEdits& edits, const Format& format,
                                                          std::uint32_t map_pointer,
                                                          std::span<const std::uint32_t> pages) {
  const MapRow row = ReadMapRow(edits, format, map_pointer);
  // The row is read before the empty check, so a damaged map throws even when the list of pages is
  // empty.
  if (pages.empty()) return sys::Tr("a map of no pages is not written");
  return row.inline_map() ? InlineListing(row, pages) : IndirectListing(row, format, pages);
}

}  // namespace jet
