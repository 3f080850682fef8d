/*
 * Reads and builds usage maps, the rows that record which pages of the file something holds.
 * ForEachMappedPage fetches a map's row through ReadRowAt and, by its first byte, either walks an
 * inline bitmap that starts at a stored page, or reads each referenced bitmap page, each covering
 * a fixed stretch of the file. VisitBits turns set bits into page numbers for the caller. The
 * builders go the other way: InlineMapRow and IndirectMapRow make rows, SetBitmapPage fills an
 * indirect row's references and MarkPage sets single bits.
 */
#include "UsageMap.h"

#include <string>

#include "jet/Error.h"

#include "DataPage.h"

namespace jet {

namespace {

// Bits are read low bit first: with first_page 100, bit 3 of byte 2 is page 100 + 16 + 3 = 119.
// Page 0 or a page past the file's end is damage, except that kFree ends the whole walk at the
// first bit past the end.
void VisitBits(const Pager& pager, std::span<const std::uint8_t> bits, std::uint64_t first_page,
               const std::function<void(std::uint32_t)>& visit, PastTheEnd past_the_end) {
  for (std::size_t byte = 0; byte < bits.size(); ++byte) {
    if (bits[byte] == 0) continue;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (((static_cast<unsigned>(bits[byte]) >> bit) & 1u) == 0) continue;
      const std::uint64_t page = first_page + byte * 8 + bit;
      if (page >= pager.page_count() && past_the_end == PastTheEnd::kFree) return;
      if (page == 0 || page >= pager.page_count()) {
        throw Damaged(sys::Tr("a usage map marks page %1, but the file has %2 pages", page, pager.page_count()));
      }
      visit(static_cast<std::uint32_t>(page));
    }
  }
}

}  // namespace

// Resolves a packed row pointer to its page and slot and copies the slot's bytes into a vector, so
// the result does not depend on the page read staying alive.
std::vector<std::uint8_t> ReadRowAt(const Pager& pager, std::uint32_t pointer, const sys::Text& from) {
  const RowPointer at = RowPointer::FromRaw(pointer);
  pager.CheckPageNumber(at.page, from);
  Page page = pager.ReadTyped(at.page, page_type::kData, from);
  DataPage data(page, pager.format());
  const RowSlot slot = data.Slot(at.row);
  auto bytes = page.view().Slice(slot.start, slot.end - slot.start);
  return {bytes.begin(), bytes.end()};
}

void ForEachMappedPage(const Pager& pager, std::uint32_t map_pointer,
                       const std::function<void(std::uint32_t)>& visit, PastTheEnd past_the_end) {
  const std::vector<std::uint8_t> row = ReadRowAt(pager, map_pointer, sys::Tr("a usage map"));
  const Bytes map(row, "usage map on page", RowPointer::FromRaw(map_pointer).page);
  const std::uint8_t kind = map.U8(0);
  if (kind == usage_map::kInline) {
    const std::uint32_t start = map.U32(usage_map::kInlineStartPage);
    VisitBits(pager, map.Slice(usage_map::kInlineBitmap, map.size() - usage_map::kInlineBitmap), start,
              visit, past_the_end);
    return;
  }
  if (kind != usage_map::kIndirect) {
    throw Damaged(sys::Tr("%1: unknown usage map kind %2", map.what(), kind));
  }
  // Each bitmap page covers a fixed stretch of the file, in order.
  const std::uint32_t page_size = pager.format().page_size;
  const std::uint64_t per_page = usage_map::PagesPerBitmapPage(page_size);
  // Stops before any slot whose four bytes the row does not hold in full; a zero slot means that
  // stretch has no bitmap page.
  for (std::size_t i = 0; usage_map::kIndirectPages + 4 * (i + 1) <= map.size(); ++i) {
    const std::uint32_t bitmap_page = map.U32(usage_map::kIndirectPages + 4 * i);
    if (bitmap_page == 0) continue;
    pager.CheckPageNumber(bitmap_page, map.what());
    Page bitmap = pager.ReadTyped(bitmap_page, page_type::kUsageMap, sys::Tr("a usage bitmap"));
    VisitBits(pager, bitmap.view().Slice(usage_map::kBitmapPageData, page_size - usage_map::kBitmapPageData),
              i * per_page, visit, past_the_end);
  }
}

bool FitsInlineMap(std::span<const std::uint32_t> pages) {
  // Expects pages in ascending order: only the first and last are compared, and their distance
  // must fit within the inline bitmap's bits.
  return pages.empty() || pages.back() - pages.front() < usage_map::kInlineBitmapSize * 8;
}

ByteVector InlineMapRow(std::uint32_t start, std::size_t bitmap_size) {
  ByteVector row(usage_map::kInlineBitmap + bitmap_size, 0);
  row[0] = usage_map::kInline;
  PutU32(row.data() + usage_map::kInlineStartPage, start);
  return row;
}

ByteVector InlineMapRow(std::span<const std::uint32_t> pages) {
  if (!FitsInlineMap(pages)) throw InvalidArgument(sys::Tr("the pages do not fit an inline usage map"));
  if (pages.empty()) return InlineMapRow(0);
  ByteVector row = InlineMapRow(pages.front());
  const auto bits = std::span(row).subspan(usage_map::kInlineBitmap);
  for (std::uint32_t p : pages) MarkPage(bits, p - pages.front());
  return row;
}

ByteVector IndirectMapRow() {
  ByteVector row(usage_map::kRowSize, 0);
  row[0] = usage_map::kIndirect;
  return row;
}

void SetBitmapPage(ByteVector& row, std::uint32_t slot, std::uint32_t page) {
  // A slot past the row's references throws TooLarge, since no bitmap page can be recorded for
  // that stretch.
  if (slot >= usage_map::kReferenceSlots) throw TooLarge(sys::Tr("database too large for its usage maps"));
  PutU32(row.data() + usage_map::kIndirectPages + 4 * slot, page);
}

std::vector<std::uint8_t> EmptyBitmapPage(std::uint32_t page_size) {
  std::vector<std::uint8_t> page(page_size, 0);
  page[0] = page_type::kUsageMap;
  page[1] = 0x01;
  return page;
}

void MarkPage(std::span<std::uint8_t> bits, std::uint32_t bit) {
  // Bit 19, for example, sets mask 0x08 in byte 2.
  bits[bit / 8] = static_cast<std::uint8_t>(bits[bit / 8] | (1u << (bit % 8)));
}

}  // namespace jet
