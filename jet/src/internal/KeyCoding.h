#pragma once

// Index keys: values turned into bytes whose plain byte order is the order Jet
// sorts them in, one part per column, then the row pointer. The writer builds
// its B-trees from these parts and the check compares stored entries with
// them, so both agree on every byte. A descending part is its ascending one
// inverted; text only ascending, in Jet 4, in the General sort order's coded
// characters (layout::index::kTextSortCodes).

#include <cstdint>
#include <optional>
#include <string_view>

#include "Bytes.h"
#include "Row.h"
#include "TableDef.h"

namespace jet::index_key {

void AppendNull(ByteVector& key);
// The flag before every value that is not null.
void AppendPresent(ByteVector& key);
void AppendByte(ByteVector& key, std::uint8_t v);
// Two's complement `v` in its `width` low bytes.
void AppendSigned(ByteVector& key, std::int64_t v, std::size_t width);
void AppendFloating(ByteVector& key, double v);
// False, with `key` as it was, when a character has no code.
bool AppendGeneralText(ByteVector& key, std::u16string_view text);
// The pointer from an entry to its row: page, then row number, big-endian.
void AppendRowPointer(ByteVector& entry, std::uint32_t page, std::uint8_t row);

// Why the engine cannot build the keys of an index from its rows.
struct Limit {
  enum class Kind { kSortOrder, kJet3Text, kColumnType, kDescending, kNoColumn };
  Kind kind;
  std::uint32_t detail;  // the sort order, the column type or number
};

// Builds the keys of one physical index from stored rows.
class KeyBuilder {
 public:
  KeyBuilder(const Format& format, const TableDef& table, const RealIndex& index);

  // Set when some column's keys are beyond this engine.
  const std::optional<Limit>& limit() const { return limit_; }
  // The key's columns in order; null where the definition has no such column.
  const std::vector<const Column*>& columns() const { return columns_; }

  // The row's key without its row pointer. False when the engine cannot
  // build it: the index has a limit, or a text value holds a character
  // without a code.
  bool Build(const RowReader& row, ByteVector& key) const;
  // Whether every column of the key is null in the row.
  bool AllNull(const RowReader& row) const;
  // The first byte of the row's key, which tells whether its first column
  // is null; it needs no sort order.
  std::optional<std::uint8_t> LeadingFlag(const RowReader& row) const;
  // Whether a stored key has a null column, or nothing when that cannot be
  // told (a column of unknown width stands before the last).
  std::optional<bool> HasNullPart(std::span<const std::uint8_t> key) const;

 private:
  bool AppendPart(ByteVector& key, const Column& column, std::span<const std::uint8_t> stored) const;

  JetVersion version_;
  std::vector<const Column*> columns_;
  std::vector<bool> ascending_;
  std::optional<Limit> limit_;
};

}  // namespace jet::index_key
