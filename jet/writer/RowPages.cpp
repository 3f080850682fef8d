/*
 * RowPageWriter fills one page buffer at a time. Add copies each row downward from the page end
 * and records its offset in the row table after the header. When the row count or the space runs
 * out, it flushes the page and starts a new one taken from the PageStore. Flush fills in the
 * header's free-space and row counts, writes the page, and remembers that page's free space for
 * pages_with_free_space. OwnerTable packs a definition page number into the four owner bytes each
 * page carries.
 */
#include "RowPages.h"

#include <algorithm>
#include <cstring>
#include "jet/Error.h"

namespace jet::writer {

namespace dp = layout::data;

std::array<std::uint8_t, 4> OwnerTable(std::uint32_t tdef_page) {
  std::array<std::uint8_t, 4> owner{};
  PutU32(owner.data(), tdef_page);
  return owner;
}

RowPageWriter::RowPageWriter(PageStore& store, std::array<std::uint8_t, 4> owner)
    : store_(store), owner_(owner) {}

std::size_t RowPageWriter::free_space() const {
  // This is the gap between the lowest row's data and the end of the row table.
  return data_start_ - (kFormat.data_row_table + rows_ * dp::kRowPointerSize);
}

void RowPageWriter::StartPage() {
  buffer_.fill(0);
  buffer_[0] = page_type::kData;
  buffer_[1] = 0x01;
  std::memcpy(buffer_.data() + kFormat.data_owner, owner_.data(), owner_.size());
  page_ = store_.Allocate();
  pages_.push_back(page_);
  open_ = true;
  rows_ = 0;
  data_start_ = layout::kPageSize;
}

RowId RowPageWriter::Add(const std::uint8_t* row, std::size_t size) {
  if (!Fits(size)) throw InvalidArgument(sys::Tr("row larger than a page"));
  // A row needs its own bytes plus a pointer slot. Fits was checked, so a fresh page always holds
  // it.
  if (open_ && (rows_ == dp::kMaxRowsPerPage || free_space() < size + dp::kRowPointerSize)) Flush();
  if (!open_) StartPage();
  data_start_ -= size;
  std::memcpy(buffer_.data() + data_start_, row, size);
  PutU16(buffer_.data() + kFormat.data_row_table + rows_ * dp::kRowPointerSize,
          static_cast<std::uint32_t>(data_start_));
  RowId id{page_, static_cast<std::uint8_t>(rows_)};
  ++rows_;
  return id;
}

void RowPageWriter::Flush() {
  if (!open_) return;
  // Free space is computed before open_ clears. data_start_ stays valid until the next StartPage.
  PutU16(buffer_.data() + kFormat.data_free_space, static_cast<std::uint32_t>(free_space()));
  PutU16(buffer_.data() + kFormat.data_row_count, rows_);
  store_.Write(page_, buffer_.data());
  last_page_ = page_;
  // This is kept so pages_with_free_space can still report the page after it is closed.
  last_free_ = free_space();
  open_ = false;
}

std::vector<std::uint32_t> RowPageWriter::pages_with_free_space() const {
  // Only the last page can have room: every earlier one was closed because
  // the next row did not fit. A nearly full last page is left out, as Jet
  // would not try to put a row there either.
  std::vector<std::uint32_t> result;
  const std::uint32_t last = open_ ? page_ : last_page_;
  const std::size_t free = open_ ? free_space() : last_free_;
  if (!pages_.empty() && free >= 64 && rows_ < dp::kMaxRowsPerPage) result.push_back(last);
  return result;
}

}  // namespace jet::writer
