// The table definition ("TDEF") pages: columns, indexes and the pointers to
// the table's usage maps, spread over more pages when one is not enough.
#pragma once

#include <cstdint>
#include <vector>

#include "PageStore.h"
#include "TableLayout.h"

namespace jet::writer {

struct IndexFacts {
  std::uint32_t root_page = 0;
  std::uint32_t usage_map = 0;  // packed row pointer
};

struct LongValueFacts {
  std::uint16_t column = 0;
  std::uint32_t owned_map = 0;
  std::uint32_t free_map = 0;
};

struct TableFacts {
  std::uint32_t row_count = 0;
  std::uint32_t last_auto_number = 0;
  std::uint32_t owned_map = 0;
  std::uint32_t free_map = 0;
  std::vector<IndexFacts> indexes;          // one per layout index
  std::vector<LongValueFacts> long_values;   // one per long value column
};

void WriteTableDefinition(PageStore& store, std::uint32_t first_page, const TableLayout& layout,
                          const TableFacts& facts);

}  // namespace jet::writer
