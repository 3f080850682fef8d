/*
 * Follows a moved row's forwarding pointers to the page and slot that hold its data, and lets
 * callers visit a row's bytes whether or not it was moved. Each hop reads a 4-byte row pointer
 * from the current bytes. MovedRowProblem is thrown if that pointer repeats, the hop count reaches
 * kMaxRowMoves, the pointer leaves the file, it lands off this table's data pages, or the target
 * slot is damaged.
 */
#include "MovedRow.h"

#include <algorithm>
#include <vector>

#include "Bytes.h"

namespace jet {

using sys::Tr;

MovedRowData FollowMovedRow(const Format& format, std::uint32_t page_count, std::uint32_t table_page,
                            std::uint32_t page, std::uint32_t row, std::span<const std::uint8_t> bytes,
                            const std::function<Page(std::uint32_t)>& read) {
  constexpr std::size_t kPointerSize = 4;
  // The starting row is stored in the same page-and-row form as a raw pointer, so a chain that
  // leads back to it counts as a loop.
  std::vector<std::uint32_t> seen{page << 8 | row};
  MovedRowData data;
  std::span<const std::uint8_t> current = bytes;
  for (std::size_t moves = 0;; ++moves) {
    if (current.size() < kPointerSize) {
      throw MovedRowProblem(Tr("row %1 was moved, but is too short to say where", row));
    }
    const std::uint32_t pointer = GetU32(current.data());
    const RowPointer at = RowPointer::FromRaw(pointer);
    if (std::find(seen.begin(), seen.end(), pointer) != seen.end() || moves >= kMaxRowMoves) {
      throw MovedRowProblem(Tr("row %1 was moved in a loop", row));
    }
    seen.push_back(pointer);
    if (at.page == 0 || at.page >= page_count) {
      throw MovedRowProblem(Tr("row %1 was moved to page %2, which lies outside the file", row, at.page));
    }
    data.page = read(at.page);
    if (data.page.type() != page_type::kData || data.page.U32(format.data_owner) != table_page) {
      throw MovedRowProblem(Tr("row %1 was moved to page %2, which is not a data page of this table", row, at.page));
    }
    RowSlot& target = data.slot;
    try {
      // Only damage errors are turned into MovedRowProblem; any other error passes through
      // unchanged.
      target = DataPage(data.page, format).Slot(at.row);
    } catch (const Error& e) {
      if (!IsDamage(e)) throw;
      throw MovedRowProblem(Tr("row %1 was moved to row %2 of page %3: %4", row, at.row, at.page, e.message()));
    }
    data.pointer = pointer;
    current = data.bytes();
    // The chain ends only at a slot flagged deleted but not moved. A slot that is deleted and
    // moved, or a live row that was not moved, is refused.
    if (target.deleted() && !target.moved()) return data;
    if (target.deleted()) {
      throw MovedRowProblem(Tr("row %1 was moved to row %2 of page %3, which is deleted", row, at.row, at.page));
    }
    if (!target.moved()) {
      throw MovedRowProblem(Tr(
          "row %1 was moved to row %2 of page %3, which is a row of its own: it would count twice", row, at.row,
          at.page));
    }
    // A live moved row in turn: a loop if its pointer leads back, otherwise
    // a row counted twice; followed to tell which.
  }
}

void WithRowData(const Pager& pager, std::uint32_t table_page, const Page& page, const DataPage& data,
                 std::uint32_t row,
                 const std::function<void(std::span<const std::uint8_t> bytes, std::uint32_t on_page)>& visit) {
  const RowSlot slot = data.Slot(row);
  const auto bytes = page.view().Slice(slot.start, slot.end - slot.start);
  if (!slot.moved()) {
    visit(bytes, page.number());
    return;
  }
  // For a moved row, on_page is the page that holds the data, not the page of the original slot.
  const MovedRowData moved = FollowMovedRow(pager.format(), pager.page_count(), table_page, page.number(), row, bytes,
                                            [&pager](std::uint32_t number) { return pager.Read(number); });
  visit(moved.bytes(), moved.page.number());
}

}  // namespace jet
