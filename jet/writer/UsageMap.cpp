/*
 * Builds usage map rows and the global map page. BuildUsageMapRow picks an inline row, whose
 * bitmap counts from the first listed page, when the pages span a short range. Otherwise it picks
 * a reference row whose slots point to freshly allocated bitmap pages. WriteGlobalUsageMap marks
 * unused pages and writes the map as the first of two rows on the fixed global map page.
 */
#include "UsageMap.h"

#include <algorithm>
#include <array>

#include "Jet4Layout.h"
#include "jet/Error.h"

namespace jet::writer {

namespace um = layout::usagemap;

namespace {

using PageBuffer = std::array<std::uint8_t, layout::kPageSize>;

void SetBit(std::uint8_t* bitmap, std::uint32_t bit) {
  // Bit n sits in byte n/8 at bit n%8, lowest bit first, so bit 10 sets mask 0x04 in byte 1.
  bitmap[bit / 8] = static_cast<std::uint8_t>(bitmap[bit / 8] | (1u << (bit % 8)));
}

void StartBitmapPage(PageBuffer& page) {
  page.fill(0);
  page[0] = page_type::kUsageMap;
  page[1] = 0x01;
}

ByteVector InlineRow(const std::vector<std::uint32_t>& pages) {
  ByteVector row(um::kRowSize, 0);
  row[0] = usage_map::kInline;
  if (pages.empty()) return row;
  const std::uint32_t start = pages.front();
  PutU32(row.data() + usage_map::kInlineStartPage, start);
  // Bits count from the first page, so pages 100, 101 and 105 give start 100 and bits 0, 1 and 5.
  for (std::uint32_t p : pages) SetBit(row.data() + usage_map::kInlineBitmap, p - start);
  return row;
}

// Inline rows and the global map use 1 for "owned" and "free" respectively;
// this helper only sets bits, the meaning is the caller's.
ByteVector ReferenceRow(PageStore& store, const std::vector<std::uint32_t>& pages) {
  ByteVector row(um::kRowSize, 0);
  row[0] = usage_map::kIndirect;
  PageBuffer bitmap{};
  std::size_t i = 0;
  while (i < pages.size()) {
    // Each slot covers kPagesPerBitmapPage consecutive pages. Because the list is ascending, one
    // slot's pages are adjacent, so each slot used gets exactly one bitmap page and the other
    // slots stay 0.
    const std::uint32_t slot = pages[i] / static_cast<std::uint32_t>(um::kPagesPerBitmapPage);
    if (slot >= um::kReferenceSlots) throw TooLarge("database too large for its usage maps");
    StartBitmapPage(bitmap);
    const std::uint32_t base = slot * static_cast<std::uint32_t>(um::kPagesPerBitmapPage);
    for (; i < pages.size() && pages[i] / um::kPagesPerBitmapPage == slot; ++i) {
      SetBit(bitmap.data() + usage_map::kBitmapPageData, pages[i] - base);
    }
    const std::uint32_t page = store.allocate();
    store.write(page, bitmap.data());
    PutU32(row.data() + usage_map::kIndirectPages + 4 * slot, page);
  }
  return row;
}

void PlaceRow(PageBuffer& page, std::size_t index, std::size_t& dataStart, const ByteVector& row) {
  dataStart -= row.size();
  std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(dataStart));
  PutU16(page.data() + kFormat.data_row_table + index * layout::data::kRowPointerSize,
          static_cast<std::uint32_t>(dataStart));
}

}  // namespace

ByteVector BuildUsageMapRow(PageStore& store, const std::vector<std::uint32_t>& pages) {
  // An empty list, or one whose span fits the inline bitmap's bits, goes inline. With N such bits,
  // first and last pages N-1 apart fit, and N apart do not.
  if (pages.empty() || pages.back() - pages.front() < um::kInlineBitmapSize * 8) return InlineRow(pages);
  return ReferenceRow(store, pages);
}

void WriteGlobalUsageMap(PageStore& store) {
  // Room for the map on page 1 beside the header, the row table and the
  // second (empty) map row Jet keeps there.
  constexpr std::size_t kMaxInlineBytes = 3900;
  ByteVector row;
  const std::uint32_t used = store.pageCount();
  // Gives one bit per page, rounded up to a multiple of 8 bytes and then to at least the inline
  // size: 1000 pages need 125 bytes, rounded to 128.
  std::size_t bytes = (used + 7) / 8;
  bytes = std::max<std::size_t>(um::kInlineBitmapSize, (bytes + 7) / 8 * 8);
  if (bytes <= kMaxInlineBytes) {
    row.assign(usage_map::kInlineBitmap + bytes, 0);
    row[0] = usage_map::kInline;
    for (std::uint32_t p = 0; p < bytes * 8; ++p) {
      if (store.unused(p)) SetBit(row.data() + usage_map::kInlineBitmap, p);
    }
  } else {
    // One bitmap page per slot in use; they are pages in use themselves.
    std::uint32_t slots = 0;
    // Each allocation adds a page to cover, so the count is reread every pass until the slots also
    // cover the bitmap pages themselves.
    while (static_cast<std::uint64_t>(slots) * um::kPagesPerBitmapPage < store.pageCount() + 0ull) {
      store.allocate();
      ++slots;
    }
    const std::uint32_t total = store.pageCount();
    if (slots > um::kReferenceSlots) throw TooLarge("database too large for its usage maps");
    row.assign(um::kRowSize, 0);
    row[0] = usage_map::kIndirect;
    PageBuffer bitmap{};
    for (std::uint32_t s = 0; s < slots; ++s) {
      StartBitmapPage(bitmap);
      const std::uint32_t base = s * static_cast<std::uint32_t>(um::kPagesPerBitmapPage);
      for (std::uint32_t bit = 0; bit < um::kPagesPerBitmapPage; ++bit) {
        if (store.unused(base + bit)) SetBit(bitmap.data() + usage_map::kBitmapPageData, bit);
      }
      // The bitmap pages were the last ones allocated, so slot s takes the s-th of the final
      // `slots` pages.
      const std::uint32_t page = total - slots + s;
      store.write(page, bitmap.data());
      PutU32(row.data() + usage_map::kIndirectPages + 4 * s, page);
    }
  }
  PageBuffer page{};
  page[0] = page_type::kData;
  page[1] = 0x01;
  PutU32(page.data() + kFormat.data_owner, um::kGlobalMapOwner);
  std::size_t dataStart = layout::kPageSize;
  PlaceRow(page, 0, dataStart, row);
  PlaceRow(page, 1, dataStart, ByteVector(um::kRowSize, 0));
  PutU16(page.data() + kFormat.data_row_count, 2);
  // Free space is the room between the end of the two-entry row table and the lower row.
  PutU16(page.data() + kFormat.data_free_space,
          static_cast<std::uint32_t>(dataStart - kFormat.data_row_table - 2 * layout::data::kRowPointerSize));
  store.write(fixed_page::kGlobalUsageMap, page.data());
}

}  // namespace jet::writer
