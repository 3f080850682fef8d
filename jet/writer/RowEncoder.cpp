/*
 * Turns one row of values into Jet 4 data row bytes. Encode writes the column count, then each
 * present fixed value at its offset in a zeroed fixed block, then the variable values in slot
 * order, then the offset table and the presence bitmask. PutFixed and VariablePart check each
 * value's type and range against its column, and Bad throws InvalidArgument naming the column.
 * Memo text goes through the caller's LongValueStore, which returns the bytes the row keeps.
 * DateTime::ToJetDays turns a calendar date and time into days counted from 30 December 1899, with
 * the time of day as a fraction.
 */
#include "RowEncoder.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Text.h"
#include "jet/Error.h"
#include "writer/Jet4Layout.h"

namespace jet::writer {


// Counts whole days from 30 December 1899 and adds the time of day as a fraction of 86400 seconds.
// For example, 1900-01-01 12:00:00 gives 2 days plus 0.5, which is 2.5.
double DateTime::ToJetDays() const {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // date.ok() rejects impossible dates such as 30 February. Second 60 is also refused.
  if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    throw InvalidArgument(sys::Tr("not a valid date and time"));
  }
  const auto epoch = sys_days{std::chrono::year{1899} / December / 30};
  const double days = static_cast<double>((sys_days{date} - epoch).count());
  const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before the epoch the fraction is subtracted, so the time still grows the magnitude. For
  // example, 1899-12-29 06:00 gives -1 day and 0.25, which is -1.25 rather than -0.75.
  return days < 0 ? days - fraction : days + fraction;
}

namespace {

// Being noreturn, it lets callers use a pointer straight after its null check.
[[noreturn]] void Bad(const ColumnLayout& column, sys::Text why) {
  throw InvalidArgument(sys::Tr("column %1: %2", column.name, std::move(why)));
}

// Only an int64 value is accepted, and both bounds are inclusive.
std::int64_t IntegerIn(const ColumnLayout& column, const Value& value, std::int64_t lo, std::int64_t hi) {
  const auto* v = value.get<std::int64_t>();
  if (v == nullptr) Bad(column, sys::Tr("needs a whole number"));
  if (*v < lo || *v > hi) Bad(column, sys::Tr("value %1 out of range", *v));
  return *v;
}

const std::string& TextOf(const ColumnLayout& column, const Value& value) {
  const auto* s = value.get<std::string>();
  if (s == nullptr) Bad(column, sys::Tr("needs text"));
  return *s;
}

bool MayCompress(const ColumnLayout& column) {
  return (column.ext_flags & layout::tdef::kColumnExtCompressedText) != 0;
}

}  // namespace

void RowEncoder::PutFixed(std::uint8_t* at, const ColumnLayout& column, const Value& value) const {
  switch (column.code) {
    case ColumnCode::kByte:
      *at = static_cast<std::uint8_t>(IntegerIn(column, value, 0, 255));
      return;
    case ColumnCode::kInteger:
      // The range check keeps the value within signed 16 bits. The cast wraps negatives, so -1
      // becomes 0xFFFFFFFF, whose low 16 bits are 0xFFFF.
      PutU16(at, static_cast<std::uint32_t>(IntegerIn(column, value, INT16_MIN, INT16_MAX)));
      return;
    case ColumnCode::kLong:
      PutU32(at, static_cast<std::uint32_t>(IntegerIn(column, value, INT32_MIN, INT32_MAX)));
      return;
    case ColumnCode::kCurrency: {
      const auto* m = value.get<Currency>();
      if (m == nullptr) Bad(column, sys::Tr("needs a currency amount"));
      // A currency amount is an integer count of ten-thousandths in 8 bytes. For example, 1.25 is
      // 12500.
      PutU64(at, static_cast<std::uint64_t>(m->ten_thousandths));
      return;
    }
    case ColumnCode::kDouble: {
      const auto* d = value.get<double>();
      if (d == nullptr) Bad(column, sys::Tr("needs a number"));
      // NaN and infinities are refused. A finite double is stored as its raw IEEE bits.
      if (!std::isfinite(*d)) Bad(column, sys::Tr("needs a finite number"));
      PutU64(at, std::bit_cast<std::uint64_t>(*d));
      return;
    }
    case ColumnCode::kDateTime: {
      const auto* t = value.get<DateTime>();
      if (t == nullptr) Bad(column, sys::Tr("needs a date"));
      try {
        PutU64(at, std::bit_cast<std::uint64_t>(t->ToJetDays()));
      } catch (const Error& e) {
        // Only an invalid date is reworded with the column name. Any other error passes up
        // unchanged.
        if (e.code() != ErrorCode::kInvalidArgument) throw;
        Bad(column, ReasonOf(e));
      }
      return;
    }
    default:
      // Booleans never arrive here, because Encode keeps them in the bitmask. Any other unlisted
      // fixed type is refused.
      Bad(column, sys::Tr("type cannot be written"));
  }
}

ByteVector RowEncoder::VariablePart(const ColumnLayout& column, const Value& value,
                               const LongValueStore& long_values) const {
  switch (column.code) {
    case ColumnCode::kText: {
      const std::u16string text = Utf8ToUtf16(TextOf(column, value));
      // The limit counts UTF-16 code units, so a character outside the Basic Multilingual Plane
      // uses two.
      if (text.size() > column.max_chars) {
        Bad(column, sys::Tr("text longer than %1 characters", column.max_chars));
      }
      return EncodeStoredText(text, MayCompress(column));
    }
    case ColumnCode::kMemo:
      // Memo text is encoded like Text but with no length check. The store's result, not the text,
      // goes into the row.
      return long_values(column.number, EncodeStoredText(Utf8ToUtf16(TextOf(column, value)), MayCompress(column)));
    case ColumnCode::kBinary: {
      const auto* b = value.get<Blob>();
      // The column length is a byte limit. A value that is not binary and one that is too long get
      // the same message.
      if (b == nullptr || b->bytes.size() > column.length) Bad(column, sys::Tr("needs binary data that fits"));
      return ByteVector(b->bytes.begin(), b->bytes.end());
    }
    default:
      Bad(column, sys::Tr("type cannot be written"));
  }
}

ByteVector RowEncoder::Encode(const std::vector<Value>& row, const LongValueStore& long_values) const {
  const auto& columns = layout_.columns;
  if (row.size() != columns.size()) {
    throw InvalidArgument(
        sys::Tr("table %1: row has %2 values for %3 columns", layout_.name, row.size(), columns.size()));
  }
  // One bit per column, rounded up. For example, 10 columns need 2 bytes.
  const std::size_t mask_size = (columns.size() + 7) / 8;
  // The fixed block starts zeroed, so a null fixed column leaves zeros at its offset.
  ByteVector out(kFormat.row_column_count_size + layout_.fixed_size, 0);
  PutU16(out.data(), static_cast<std::uint32_t>(columns.size()));
  ByteVector mask(mask_size, 0);
  auto mark_present = [&mask](std::uint16_t n) {
    // Column n sets bit n%8 of byte n/8. For example, column 10 sets bit 2 of byte 1.
    mask[n / 8] = static_cast<std::uint8_t>(mask[n / 8] | (1u << (n % 8)));
  };

  std::vector<std::uint16_t> var_offsets(layout_.var_count, 0);
  for (const auto& c : columns) {
    const Value& v = row[c.number];
    // A boolean lives only in its mask bit. True sets it, while false and null both leave it
    // clear.
    if (c.is_boolean()) {
      if (!v.is_null()) {
        const auto* b = v.get<bool>();
        if (b == nullptr) Bad(c, sys::Tr("needs yes or no"));
        if (*b) mark_present(c.number);
      }
      continue;
    }
    if (!c.is_fixed() || v.is_null()) continue;
    PutFixed(out.data() + kFormat.row_column_count_size + c.fixed_offset, c, v);
    mark_present(c.number);
  }
  // Variable columns in the order of their slots in the offset table.
  std::vector<const ColumnLayout*> by_slot(layout_.var_count, nullptr);
  for (const auto& c : columns) {
    if (!c.is_fixed()) by_slot[c.var_index] = &c;
  }
  for (const ColumnLayout* c : by_slot) {
    // The offset is recorded even for a null value, so that slot has zero length and offsets never
    // decrease.
    var_offsets[c->var_index] = static_cast<std::uint16_t>(out.size());
    const Value& v = row[c->number];
    if (v.is_null()) continue;
    const ByteVector data = VariablePart(*c, v, long_values);
    out.insert(out.end(), data.begin(), data.end());
    mark_present(c->number);
  }
  if (layout_.var_count > 0) {
    // The layout written after the data is: end offset, slot offsets from last to first, then the
    // slot count. For example, offsets 20 and 25 with data ending at 30 append 30, 25, 20, 2.
    AppendU16(out, static_cast<std::uint32_t>(out.size()));  // end of data
    for (std::size_t i = layout_.var_count; i-- > 0;) AppendU16(out, var_offsets[i]);
    AppendU16(out, layout_.var_count);
  }
  out.insert(out.end(), mask.begin(), mask.end());
  // The check covers the whole row, including the mask and offset table.
  if (out.size() > layout::data::kMaxRowSize) {
    throw InvalidArgument(sys::Tr("table %1: row too large (%2 bytes)", layout_.name, out.size()));
  }
  return out;
}

}  // namespace jet::writer
