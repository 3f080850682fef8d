#pragma once

// A moved row: Jet moves a row that outgrows its page, leaving in its slot
// (flagged as moved) only a pointer to where the data lies now, a slot of
// another data page of the table flagged deleted alone. Every reader of
// rows follows that pointer here, with one limit to the hops.

#include <cstdint>
#include <functional>
#include <span>

#include "DataPage.h"
#include "Pager.h"
#include "system/Text.h"

namespace jet {

// Jet moves a row once or twice; a longer trail is taken for a loop.
inline constexpr std::size_t kMaxRowMoves = 16;

// Why a moved row's data cannot be found; `what` names the row.
class MovedRowProblem {
 public:
  explicit MovedRowProblem(sys::Text what) : what_(std::move(what)) {}
  const sys::Text& what() const { return what_; }

 private:
  sys::Text what_;
};

// Where a moved row's data lies.
struct MovedRowData {
  std::uint32_t pointer = 0;  // page and row of the slot holding it (RowPointer)
  Page page;
  RowSlot slot;  // its bounds in `page`

  std::span<const std::uint8_t> bytes() const { return page.view().Slice(slot.start, slot.end - slot.start); }
};

// Follows the moved row in slot `row` of `page`, whose own slot holds
// `bytes`, to its data on a data page of the table whose definition is on
// `table_page`. `read` gives a page inside the file. Throws MovedRowProblem
// when the trail is cut short, leaves the table or the file, loops, or ends
// at a deleted slot or a row of its own; a page that cannot be read throws
// as `read` does.
MovedRowData FollowMovedRow(const Format& format, std::uint32_t page_count, std::uint32_t table_page,
                            std::uint32_t page, std::uint32_t row, std::span<const std::uint8_t> bytes,
                            const std::function<Page(std::uint32_t)>& read);

// Hands `visit` the data of the live row in slot `row` of `page` (viewed as
// `data`), a data page of the table whose definition is on `table_page`, and
// the page that data lies on: the slot's own bytes, or, for a moved row, those
// it leads to, read through `pager`. Throws MovedRowProblem as FollowMovedRow
// does.
void WithRowData(const Pager& pager, std::uint32_t table_page, const Page& page, const DataPage& data,
                 std::uint32_t row,
                 const std::function<void(std::span<const std::uint8_t> bytes, std::uint32_t on_page)>& visit);

}  // namespace jet
