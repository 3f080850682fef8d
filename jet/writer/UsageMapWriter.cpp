/*
 * Builds usage map rows with the engine's row-encoding helpers and writes the global map page.
 * BuildUsageMapRow keeps the pages inline when FitsInlineMap allows. Otherwise it writes one
 * bitmap page per slot and records their numbers in an indirect row. WriteGlobalUsageMap sizes the
 * map from the page count, picks the inline or indirect form by kGlobalInlineMaxBytes, and places
 * it as row 0 beside an empty row 1.
 */
#include "UsageMapWriter.h"

#include <algorithm>
#include <array>

#include "UsageMap.h"
#include "jet/Error.h"
#include "writer/Jet4Layout.h"

namespace jet::writer {

namespace {

// Derived from the page size, so the slot arithmetic below follows any change to it.
constexpr std::uint32_t kPagesPerBitmapPage = usage_map::PagesPerBitmapPage(layout::kPageSize);

using PageBuffer = std::array<std::uint8_t, layout::kPageSize>;

// The bits of a bitmap page, after its header.
std::span<std::uint8_t> BitsOf(std::vector<std::uint8_t>& bitmap_page) {
  return std::span(bitmap_page).subspan(usage_map::kBitmapPageData);
}

// Inline rows and the global map use 1 for "owned" and "free" respectively;
// this helper only sets bits, the meaning is the caller's.
ByteVector ReferenceRow(PageStore& store, const std::vector<std::uint32_t>& pages) {
  ByteVector row = IndirectMapRow();
  std::size_t i = 0;
  while (i < pages.size()) {
    const std::uint32_t slot = pages[i] / kPagesPerBitmapPage;
    if (slot >= usage_map::kReferenceSlots) throw TooLarge(sys::Tr("database too large for its usage maps"));
    std::vector<std::uint8_t> bitmap = EmptyBitmapPage(layout::kPageSize);
    const std::uint32_t base = slot * kPagesPerBitmapPage;
    // The list must be ascending for each slot's pages to be adjacent. Bits are offsets from the
    // slot's first page, so page base+3 sets bit 3.
    for (; i < pages.size() && pages[i] / kPagesPerBitmapPage == slot; ++i) MarkPage(BitsOf(bitmap), pages[i] - base);
    const std::uint32_t page = store.Allocate();
    store.Write(page, bitmap.data());
    SetBitmapPage(row, slot, page);
  }
  return row;
}

void PlaceRow(PageBuffer& page, std::size_t index, std::size_t& data_start, const ByteVector& row) {
  data_start -= row.size();
  std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(data_start));
  PutU16(page.data() + kFormat.data_row_table + index * layout::data::kRowPointerSize,
         static_cast<std::uint32_t>(data_start));
}

ByteVector GlobalInlineRow(const PageStore& store, std::size_t bytes) {
  // The bitmap starts at page 0, so bit p stands for page p itself and is set when that page is
  // unused.
  ByteVector row = InlineMapRow(0, bytes);
  const auto bits = std::span(row).subspan(usage_map::kInlineBitmap);
  for (std::uint32_t p = 0; p < bytes * 8; ++p) {
    if (store.IsUnused(p)) MarkPage(bits, p);
  }
  return row;
}

// One bitmap page per slot in use; they are pages in use themselves and come
// last in the file.
ByteVector GlobalIndirectRow(PageStore& store) {
  std::uint32_t slots = 0;
  // Each Allocate adds a page to cover, so page_count is reread every pass until the slots also
  // cover their own bitmap pages.
  while (static_cast<std::uint64_t>(slots) * kPagesPerBitmapPage < store.page_count() + 0ull) {
    store.Allocate();
    ++slots;
  }
  const std::uint32_t total = store.page_count();
  if (slots > usage_map::kReferenceSlots) throw TooLarge(sys::Tr("database too large for its usage maps"));
  ByteVector row = IndirectMapRow();
  for (std::uint32_t s = 0; s < slots; ++s) {
    std::vector<std::uint8_t> bitmap = EmptyBitmapPage(layout::kPageSize);
    const std::uint32_t base = s * kPagesPerBitmapPage;
    for (std::uint32_t bit = 0; bit < kPagesPerBitmapPage; ++bit) {
      if (store.IsUnused(base + bit)) MarkPage(BitsOf(bitmap), bit);
    }
    // The bitmap pages were the last pages allocated, so slot s takes the s-th of the final
    // `slots` pages.
    const std::uint32_t page = total - slots + s;
    store.Write(page, bitmap.data());
    SetBitmapPage(row, s, page);
  }
  return row;
}

}  // namespace

ByteVector BuildUsageMapRow(PageStore& store, const std::vector<std::uint32_t>& pages) {
  if (FitsInlineMap(pages)) return InlineMapRow(pages);
  return ReferenceRow(store, pages);
}

void WriteGlobalUsageMap(PageStore& store) {
  std::size_t bytes = (store.page_count() + 7) / 8;
  // Gives one bit per page, rounded up to whole 8-byte groups and then to at least the inline
  // bitmap size: 1000 pages need 125 bytes, rounded to 128.
  bytes = std::max<std::size_t>(usage_map::kInlineBitmapSize, (bytes + 7) / 8 * 8);
  const ByteVector row = bytes <= usage_map::kGlobalInlineMaxBytes ? GlobalInlineRow(store, bytes)
                                                                    : GlobalIndirectRow(store);
  PageBuffer page{};
  page[0] = page_type::kData;
  page[1] = 0x01;
  PutU32(page.data() + kFormat.data_owner, usage_map::kGlobalMapOwner);
  std::size_t data_start = layout::kPageSize;
  PlaceRow(page, 0, data_start, row);
  PlaceRow(page, 1, data_start, ByteVector(usage_map::kRowSize, 0));
  PutU16(page.data() + kFormat.data_row_count, 2);
  // Free space is the room between the end of the two-entry row table and the lower of the two
  // rows.
  PutU16(page.data() + kFormat.data_free_space,
         static_cast<std::uint32_t>(data_start - kFormat.data_row_table - 2 * layout::data::kRowPointerSize));
  store.Write(fixed_page::kGlobalUsageMap, page.data());
}

}  // namespace jet::writer
