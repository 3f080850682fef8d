#pragma once

// Index keys: values turned into bytes whose plain byte order is the order Jet
// sorts them in, one part per column, then the row pointer. The writer builds
// its B-trees from these parts and the check compares stored entries with
// them, so both agree on every byte. A descending number is its ascending
// part inverted; text is coded by its sort order (TextKey.h), which the
// engine must know.

#include <cstdint>
#include <optional>
#include <string_view>

#include "Bytes.h"
#include "Row.h"
#include "TableDef.h"
#include "TextKey.h"
#include "system/Text.h"

namespace jet::index_key {

void AppendNull(ByteVector& key);
// The flag before every value that is not null.
void AppendPresent(ByteVector& key);
void AppendByte(ByteVector& key, std::uint8_t v);
// Two's complement `v` in its `width` low bytes.
void AppendSigned(ByteVector& key, std::int64_t v, std::size_t width);
void AppendFloating(ByteVector& key, double v);
void AppendSingle(ByteVector& key, float v);
// A text value's part: its flag, then its text coded in `order`.
void AppendTextPart(ByteVector& key, std::u16string_view text, TextOrder order, bool ascending);
// The pointer from an entry to its row: page, then row number, big-endian.
void AppendRowPointer(ByteVector& entry, std::uint32_t page, std::uint8_t row);

// Why the engine cannot build the keys of an index from its rows.
struct Limit {
  enum class Kind { kSortOrder, kColumnType, kNoColumn };
  Kind kind;
  std::uint32_t detail;  // the column type or number
  SortOrder sort_order;  // of kSortOrder
};

// Names a sort order for people: Jet's name where the engine knows it, else
// its numbers.
sys::Text SortOrderName(JetVersion version, const SortOrder& order);
// Says what stops the keys for people: the sort order, or the column.
sys::Text LimitText(const Limit& limit, JetVersion version);

// Builds the keys of one physical index from stored rows.
class KeyBuilder {
 public:
  KeyBuilder(const Format& format, const TableDef& table, const RealIndex& index);

  // Set when some column's keys are beyond this engine.
  const std::optional<Limit>& limit() const { return limit_; }
  // The key's columns in order; null where the definition has no such column.
  const std::vector<const Column*>& columns() const { return columns_; }

  // The row's key without its row pointer. False when the engine cannot
  // build it: the index has a limit, or a memo value lies outside the row.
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
  bool AppendPart(ByteVector& key, const Column& column, std::span<const std::uint8_t> stored, bool ascending) const;

  JetVersion version_;
  std::vector<const Column*> columns_;
  std::vector<bool> ascending_;
  std::optional<Limit> limit_;
};

}  // namespace jet::index_key
