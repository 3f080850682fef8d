/*
 * Checks a caller's TableSchema and turns it into a TableLayout. MakeUserTableLayout validates the
 * table name and the column list, builds each column with MakeColumn and numbers and places them
 * with AssignPlacement. Only then does it build indexes with MakeIndex, which copies the column
 * numbers AssignPlacement set. Every rejection goes through Reject, which throws InvalidArgument
 * prefixed with the table name.
 */
#include "TableLayout.h"

#include <set>
#include "jet/Error.h"

namespace jet::writer {
namespace {

namespace td = layout::tdef;

ColumnCode CodeOf(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean: return ColumnCode::kBoolean;
    case ColumnType::kByte: return ColumnCode::kByte;
    case ColumnType::kInteger: return ColumnCode::kInteger;
    case ColumnType::kLong: return ColumnCode::kLong;
    case ColumnType::kCurrency: return ColumnCode::kCurrency;
    case ColumnType::kDouble: return ColumnCode::kDouble;
    case ColumnType::kDateTime: return ColumnCode::kDateTime;
    case ColumnType::kText: return ColumnCode::kText;
    case ColumnType::kMemo: return ColumnCode::kMemo;
  }
  // Reached only for a value outside the enum's cases, since each case returns.
  throw InvalidArgument(sys::Tr("unknown column type"));
}

[[noreturn]] void Reject(const std::string& table, sys::Text why) {
  throw InvalidArgument(sys::Tr("table %1: %2", table, std::move(why)));
}

ColumnLayout MakeColumn(const std::string& table, const ColumnSchema& def) {
  if (!IsPlainName(def.name)) Reject(table, sys::Tr("unusable column name '%1'", def.name));
  ColumnLayout c;
  c.name = def.name;
  c.code = CodeOf(def.type);
  c.auto_number = def.auto_number;
  if (def.auto_number && def.type != ColumnType::kLong) {
    Reject(table, sys::Tr("column %1: only Long columns can be autonumbers", def.name));
  }
  if (def.type == ColumnType::kText) {
    if (def.text_length < 1 || def.text_length > 255) {
      Reject(table, sys::Tr("column %1: text length must be 1 to 255", def.name));
    }
    c.max_chars = static_cast<std::uint16_t>(def.text_length);
    // Stored as UTF-16 bytes, two per character, so a 50-character column gets length 100.
    c.length = static_cast<std::uint16_t>(def.text_length * 2);
  } else {
    c.length = layout::FixedSize(c.code);
  }
  // Only Text and Memo are variable-length. Every other type gets the fixed flag, and only these
  // two get the compressed-text extension flag.
  const bool variable = def.type == ColumnType::kText || def.type == ColumnType::kMemo;
  c.flags = column_flag::kUpdatable;
  if (!variable) c.flags |= column_flag::kFixed;
  if (def.auto_number) c.flags |= column_flag::kAutoNumber;
  if (variable) c.ext_flags = td::kColumnExtCompressedText;
  return c;
}

IndexLayout MakeIndex(const TableLayout& layout, const IndexSchema& def) {
  if (!IsPlainName(def.name)) Reject(layout.name, sys::Tr("unusable index name '%1'", def.name));
  if (def.columns.empty() || def.columns.size() > td::kMaxIndexColumns) {
    Reject(layout.name, sys::Tr("index %1 needs 1 to 10 columns", def.name));
  }
  IndexLayout index;
  index.name = def.name;
  for (const auto& name : def.columns) {
    bool found = false;
    for (const auto& c : layout.columns) {
      // Column names are unique after MakeUserTableLayout's check, so at most one column matches
      // each name.
      if (c.name != name) continue;
      found = true;
      if (c.is_long_value() || c.is_boolean()) {
        Reject(layout.name, sys::Tr("index %1: column %2 cannot be indexed here", def.name, name));
      }
      index.columns.push_back(c.number);
    }
    if (!found) Reject(layout.name, sys::Tr("index %1: no column %2", def.name, name));
  }
  // A primary key is both unique and required and also gets the primary-key logical type. Flags
  // are ORed in, so the default kIndexAlwaysSet bit stays.
  if (def.primary_key) {
    index.flags |= td::kIndexUnique | td::kIndexRequired;
    index.logical_type = logical_index::kPrimaryKey;
  } else if (def.unique) {
    index.flags |= td::kIndexUnique;
  }
  return index;
}

}  // namespace

bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name.front() == ' ') return false;
  for (char ch : name) {
    // Any byte of a multi-byte UTF-8 sequence fails these ranges, so non-ASCII names are refused
    // and the byte count equals the character count.
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                    (ch >= '0' && ch <= '9') || ch == '_' || ch == ' ' || ch == '$' || ch == '#';
    if (!ok) return false;
  }
  return true;
}

void AssignPlacement(TableLayout& layout) {
  std::uint16_t fixed = 0;
  std::uint16_t var = 0;
  // Derived fields are reset first, so running this again on a changed layout gives fresh results.
  layout.auto_number_column = -1;
  layout.long_value_columns.clear();
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    auto& c = layout.columns[i];
    c.number = static_cast<std::uint16_t>(i);
    c.fixed_offset = 0;
    c.var_index = 0;
    // Worked example: a fixed column of length 4, a Yes/No, a Text and a fixed column of length 8
    // get offset 0, nothing, var index 0 and offset 4. fixed_size ends at 12 and var_count at 1.
    if (c.is_fixed()) {
      // Yes/No values live in the null mask and take no room in the row.
      if (!c.is_boolean()) {
        c.fixed_offset = fixed;
        fixed = static_cast<std::uint16_t>(fixed + c.length);
      }
    } else {
      c.var_index = var++;
    }
    // With several autonumber columns the last would win; MakeUserTableLayout rejects more than
    // one before it calls this.
    if (c.auto_number) layout.auto_number_column = static_cast<int>(i);
    if (c.is_long_value()) layout.long_value_columns.push_back(c.number);
  }
  layout.fixed_size = fixed;
  layout.var_count = var;
}

TableLayout MakeUserTableLayout(const TableSchema& def) {
  if (!IsPlainName(def.name)) Reject(def.name, sys::Tr("unusable table name"));
  // This is a case-sensitive starts-with test, so "MSysFoo" is refused.
  if (def.name.rfind("MSys", 0) == 0) Reject(def.name, sys::Tr("names starting with MSys are reserved"));
  if (def.columns.empty() || def.columns.size() > 255) Reject(def.name, sys::Tr("needs 1 to 255 columns"));
  TableLayout layout;
  layout.name = def.name;
  std::set<std::string> seen;
  int auto_numbers = 0;
  for (const auto& c : def.columns) {
    if (!seen.insert(c.name).second) Reject(def.name, sys::Tr("column %1 appears twice", c.name));
    layout.columns.push_back(MakeColumn(def.name, c));
    if (c.auto_number) ++auto_numbers;
  }
  if (auto_numbers > 1) Reject(def.name, sys::Tr("at most one autonumber column"));
  // Must run before MakeIndex, which reads the column numbers assigned here.
  AssignPlacement(layout);
  if (def.indexes.size() > 32) Reject(def.name, sys::Tr("at most 32 indexes"));
  std::set<std::string> index_names;
  int primary_keys = 0;
  for (const auto& i : def.indexes) {
    if (!index_names.insert(i.name).second) Reject(def.name, sys::Tr("index %1 appears twice", i.name));
    layout.indexes.push_back(MakeIndex(layout, i));
    if (i.primary_key) ++primary_keys;
  }
  if (primary_keys > 1) Reject(def.name, sys::Tr("at most one primary key"));
  return layout;
}

}  // namespace jet::writer
