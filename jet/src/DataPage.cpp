/*
 * Reads a data page's header fields (owner table page, row count) and its table of 2-byte row
 * slots, and turns a row number into the byte span the row fills. ForEachDataPage walks the pages
 * listed in a table's owned-pages map, reads each one, and checks that it is a data page belonging
 * to that table before passing it on. Any mismatch throws Damaged.
 */
#include "DataPage.h"

#include <string>

#include "UsageMap.h"

namespace jet {

DataPage::DataPage(const Page& page, const Format& format)
    : page_(page),
      format_(format),
      owner_(page.U32(format.data_owner)),
      row_count_(page.U16(format.data_row_count)),
      table_(page.view().Slice(format.data_row_table, 2u * row_count_)) {}

RowSlot DataPage::Slot(std::uint32_t row) const {
  if (row >= row_count_) {
    throw Damaged(sys::Tr("page %1: row %2 of %3 does not exist", page_.number(), row, row_count_));
  }
  RowSlot slot;
  slot.raw = raw_slot(row);
  slot.start = slot.raw & row_flag::kOffsetMask;
  // Rows fill the page from its end downward, so row 0 ends at the page end and each later row
  // ends where the previous row starts. For example, with a 4096-byte page where row 0 starts at
  // 4000, row 0 spans 4000 to 4096 and row 1 ends at 4000.
  slot.end = row == 0 ? format_.page_size : (raw_slot(row - 1) & row_flag::kOffsetMask);
  // The slot table ends after the last slot, so a row starting before that point would overlap the
  // header or the slot table.
  const std::uint32_t table_end = slot_offset(row_count_);
  if (slot.start < table_end || slot.start > slot.end || slot.end > format_.page_size) {
    throw Damaged(sys::Tr("page %1: row %2 spans bytes %3 to %4, outside the page's row area", page_.number(), row,
                          slot.start, slot.end));
  }
  return slot;
}

void ForEachDataPage(const Pager& pager, const TableDef& table,
                     const std::function<void(const Page&, const DataPage&)>& visit) {
  ForEachMappedPage(pager, table.owned_pages_map(), [&](std::uint32_t number) {
    Page page = pager.Read(number);
    if (page.type() != page_type::kData) {
      throw Damaged(sys::Tr("page %1, listed among the data pages of the table at page %2, is of type %3, not a data "
                            "page",
                            number, table.page(), page.type()));
    }
    DataPage data(page, pager.format());
    if (data.owner() != table.page()) {
      throw Damaged(sys::Tr("page %1, listed among the data pages of the table at page %2, belongs to the table at "
                            "page %3",
                            number, table.page(), data.owner()));
    }
    visit(page, data);
  });
}

}  // namespace jet
