#include "Pager.h"

#include <string>

namespace jet {

void Pager::CheckPageNumber(std::uint32_t number, const sys::Text& from) const {
  // Page 0 is the header: no structure ever points at it.
  if (number == 0 || number >= page_count_) {
    throw Damaged(sys::Tr("%1 names page %2, but the file has %3 pages", from, number, page_count_));
  }
}


Page Pager::Read(std::uint32_t number) const {
  if (number >= page_count_) {
    throw Damaged(
        sys::Tr("page %1 is not a whole page of the file, which has %2 whole pages", number, page_count_));
  }
  std::vector<std::uint8_t> bytes(format_.page_size);
  file_.Read(static_cast<std::uint64_t>(number) * format_.page_size, bytes);
  codec_.Apply(number, 0, bytes);
  ++pages_read_;
  return Page(number, std::move(bytes));
}

Page Pager::ReadTyped(std::uint32_t number, std::uint8_t type, const sys::Text& purpose) const {
  Page page = Read(number);
  if (page.type() != type) {
    throw Damaged(sys::Tr("page %1 should hold %2 but is of type %3", number, purpose, page.type()));
  }
  return page;
}

}  // namespace jet
