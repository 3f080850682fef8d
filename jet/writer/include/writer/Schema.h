// What a caller describes when creating a table.
#pragma once

#include <string>
#include <vector>

namespace jet::writer {

enum class ColumnType {
  kBoolean,   // Yes/No
  kByte,
  kInteger,   // 16 bit
  kLong,      // 32 bit, optionally an autonumber
  kCurrency,
  kDouble,
  kDateTime,
  kText,      // up to 255 characters
  kMemo,      // long text, may span pages
};

struct ColumnSchema {
  std::string name;
  ColumnType type = ColumnType::kLong;
  int text_length = 50;      // characters; Text only
  bool auto_number = false;  // Long only
};

struct IndexSchema {
  std::string name;
  std::vector<std::string> columns;  // at most ten, ascending
  bool primary_key = false;           // implies unique and required
  bool unique = false;
};

struct TableSchema {
  std::string name;
  std::vector<ColumnSchema> columns;
  std::vector<IndexSchema> indexes;
};

}  // namespace jet::writer
