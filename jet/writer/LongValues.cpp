/*
 * Stores a memo value and returns the 12-byte field that goes in its row. Values of up to 64 bytes
 * follow the field inline. Values of up to 4076 bytes take one LVAL row. Longer values become a
 * chain of rows, each beginning with the pointer to the next part.
 */
#include "LongValues.h"

#include <algorithm>

#include "jet/Error.h"

namespace jet::writer {

namespace lv = layout::longvalue;

namespace {

// The field layout is a 3-byte length, a kind byte, a 4-byte row pointer and four zero bytes;
// lengths above 0x3fffffff throw.
ByteVector Field(std::size_t length, std::uint8_t kind, std::uint32_t pointer) {
  if (length > 0x3fffffff) throw InvalidArgument(sys::Tr("memo value too long"));
  ByteVector field(lv::kFieldSize, 0);
  PutU24(field.data(), static_cast<std::uint32_t>(length));
  field[3] = kind;
  PutU32(field.data() + 4, pointer);
  return field;
}

}  // namespace

LongValueWriter::LongValueWriter(PageStore& store)
    : pages_(store, layout::data::kLongValueOwner) {}

ByteVector LongValueWriter::Store(const ByteVector& data) {
  if (data.size() <= lv::kMaxInlineSize) {
    ByteVector field = Field(data.size(), lv::kInline, 0);
    field.insert(field.end(), data.begin(), data.end());
    return field;
  }
  if (data.size() <= lv::kMaxRowSize) {
    return Field(data.size(), lv::kSingleRow, pages_.Add(data).packed());
  }
  // Each part starts with a pointer to the next. Writing the parts from the
  // last to the first lets every part know where its successor went.
  const std::size_t part_size = lv::kMaxRowSize - lv::kChainPointerSize;
  // Worked example: 10000 bytes with 4072-byte parts makes 3 parts, covering bytes 0 to 4072, 4072
  // to 8144 and 8144 to 10000; the last part is written first, with next 0.
  const std::size_t parts = (data.size() + part_size - 1) / part_size;
  std::uint32_t next = 0;
  ByteVector row;
  for (std::size_t k = parts; k-- > 0;) {
    const std::size_t begin = k * part_size;
    const std::size_t end = std::min(data.size(), begin + part_size);
    row.assign(lv::kChainPointerSize, 0);
    PutU32(row.data(), next);
    row.insert(row.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
               data.begin() + static_cast<std::ptrdiff_t>(end));
    next = pages_.Add(row).packed();
  }
  // After the loop, next points to the first part, which starts the chain.
  return Field(data.size(), lv::kChain, next);
}

}  // namespace jet::writer
