#pragma once

#include <cstdint>

#include "Pager.h"
#include "jet/Format.h"

namespace jet {

// An index page, node or leaf, of any table.
inline bool IsIndexPage(const Page& page) {
  return page.type() == page_type::kIndexNode || page.type() == page_type::kIndexLeaf;
}

// The definition page of the table an index page belongs to.
inline std::uint32_t IndexPageOwner(const Page& page, const Format& format) { return page.U32(format.index_owner); }

// Whether `page` is an index page of the table whose definition is on `table_page`.
inline bool IsIndexPageOf(const Page& page, const Format& format, std::uint32_t table_page) {
  return IsIndexPage(page) && IndexPageOwner(page, format) == table_page;
}

}  // namespace jet
