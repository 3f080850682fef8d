// Turns one row of values into the bytes of a Jet 4 data row, checking every
// value against its column.
#pragma once

#include <functional>
#include <vector>

#include "Bytes.h"
#include "TableLayout.h"
#include "jet/Error.h"
#include "writer/Value.h"

namespace jet::writer {

// Stores a long value for the given column; returns what the row keeps.
using LongValueStore = std::function<ByteVector(std::uint16_t column, const ByteVector& data)>;

class RowEncoder {
 public:
  explicit RowEncoder(const TableLayout& layout) : layout_(layout) {}

  // Throws jet::Error (kInvalidArgument) naming the column when a value does not fit.
  ByteVector Encode(const std::vector<Value>& row, const LongValueStore& long_values) const;

 private:
  void PutFixed(std::uint8_t* at, const ColumnLayout& column, const Value& value) const;
  ByteVector VariablePart(const ColumnLayout& column, const Value& value,
                     const LongValueStore& long_values) const;

  const TableLayout& layout_;
};

}  // namespace jet::writer
