// Everything written for one table while its rows stream in: data pages,
// memo pages, index entries waiting to be sorted; and at the end its index
// trees, usage maps and definition.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IndexBuild.h"
#include "LongValues.h"
#include "RowEncoder.h"
#include "RowPages.h"
#include "TableLayout.h"

namespace jet::writer {

class TableBuilder {
 public:
  TableBuilder(PageStore& store, sys::Env& env, const std::string& scratch_near, TableLayout layout,
               std::uint32_t tdef_page, std::size_t index_memory_budget);

  // Returns the autonumber given to the row, or 0 without one.
  std::int64_t AddRow(std::vector<Value> row);
  void Finish();

  const TableLayout& layout() const { return layout_; }
  std::uint32_t tdef_page() const { return tdef_page_; }
  std::uint32_t row_count() const { return row_count_; }

 private:
  std::int64_t AssignAutoNumber(std::vector<Value>& row);
  ByteVector StoreLongValue(std::uint16_t column, const ByteVector& data);

  PageStore& store_;
  TableLayout layout_;
  std::uint32_t tdef_page_;
  RowEncoder encoder_;
  RowPageWriter rows_;
  std::map<std::uint16_t, std::unique_ptr<LongValueWriter>> long_values_;
  std::vector<std::unique_ptr<EntrySorter>> index_entries_;
  std::uint32_t row_count_ = 0;
  std::int64_t last_auto_number_ = 0;
  bool finished_ = false;
};

}  // namespace jet::writer
