// A table as the file describes it: every column and index with the numbers,
// offsets and flags its definition page holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/Jet4Layout.h"
#include "writer/Schema.h"

namespace jet::writer {

struct ColumnLayout {
  std::string name;
  ColumnCode code = ColumnCode::kLong;
  std::uint16_t length = 0;  // bytes as the definition states them
  std::uint8_t flags = 0;
  std::uint8_t ext_flags = 0;
  bool auto_number = false;
  std::uint16_t max_chars = 0;  // Text only
  // Placement, filled in by AssignPlacement.
  std::uint16_t number = 0;
  std::uint16_t fixed_offset = 0;
  std::uint16_t var_index = 0;

  bool is_fixed() const { return (flags & column_flag::kFixed) != 0; }
  bool is_long_value() const {
    return code == ColumnCode::kMemo || code == ColumnCode::kOle;
  }
  bool is_boolean() const { return code == ColumnCode::kBoolean; }
};

struct IndexLayout {
  std::string name;
  std::vector<std::uint16_t> columns;  // column numbers
  std::uint8_t flags = layout::tdef::kIndexAlwaysSet;
  std::uint8_t logical_type = layout::tdef::kLogicalIndexNormal;
};

struct TableLayout {
  std::string name;
  bool system = false;
  std::vector<ColumnLayout> columns;
  std::vector<IndexLayout> indexes;
  // Derived by AssignPlacement.
  std::uint16_t fixed_size = 0;
  std::uint16_t var_count = 0;
  int auto_number_column = -1;
  std::vector<std::uint16_t> long_value_columns;
};

// Numbers the columns, lays out the fixed and variable parts of a row.
void AssignPlacement(TableLayout& layout);

// Checks a caller's definition and turns it into a layout; throws
// jet::Error (kInvalidArgument) with a readable reason.
TableLayout MakeUserTableLayout(const TableSchema& def);

// Names Jet accepts for tables, columns and indexes that the catalog index
// can also sort: ASCII letters, digits, blank and _ $ #, 1 to 64 long.
bool IsPlainName(const std::string& name);

}  // namespace jet::writer
