/*
 * Encodes one column value as index-key bytes whose plain byte order is the sort order. A null
 * value gets the null marker. Text and memo values are converted to UTF-16 and encoded in General
 * - Legacy order. Values of other types get the present marker, then a signed fixed-width or
 * floating-point encoding. Any other column type, or a value of the wrong kind, throws
 * kInvalidArgument naming the column.
 */
#include "IndexKey.h"

#include "KeyCoding.h"
#include "Text.h"
#include "jet/Error.h"

namespace jet::writer {
namespace {

[[noreturn]] void Unsupported(const ColumnLayout& column) {
  throw InvalidArgument(sys::Tr("column %1: value cannot be used in an index", column.name));
}

std::int64_t IntegerOf(const ColumnLayout& column, const Value& value) {
  if (const auto* v = value.get<std::int64_t>()) return *v;
  if (const auto* m = value.get<Currency>()) return m->ten_thousandths;
  Unsupported(column);
}

}  // namespace

void AppendKeyPart(ByteVector& key, const ColumnLayout& column, const Value& value) {
  if (value.is_null()) {
    index_key::AppendNull(key);
    return;
  }
  // The text encoding adds its own marker, so AppendPresent below is used only for non-text types.
  if (column.code == ColumnCode::kText || column.code == ColumnCode::kMemo) {
    const auto* s = value.get<std::string>();
    if (s == nullptr) Unsupported(column);
    // Every text column the writer makes sorts as General - Legacy (TableDefinition.cpp).
    index_key::AppendTextPart(key, Utf8ToUtf16(*s), index_key::TextOrder::kGeneralLegacy, true);
    return;
  }
  index_key::AppendPresent(key);
  switch (column.code) {
    case ColumnCode::kByte:
      index_key::AppendByte(key, static_cast<std::uint8_t>(IntegerOf(column, value)));
      return;
    case ColumnCode::kInteger:
      // The last argument is the byte width of the signed encoding: 2 for Integer, 4 for Long and
      // 8 for Currency.
      index_key::AppendSigned(key, IntegerOf(column, value), 2);
      return;
    case ColumnCode::kLong:
      index_key::AppendSigned(key, IntegerOf(column, value), 4);
      return;
    case ColumnCode::kCurrency:
      index_key::AppendSigned(key, IntegerOf(column, value), 8);
      return;
    case ColumnCode::kDouble:
      if (const auto* d = value.get<double>()) return index_key::AppendFloating(key, *d);
      // A Double column also takes integer values, which are converted to double first.
      if (const auto* i = value.get<std::int64_t>()) return index_key::AppendFloating(key, static_cast<double>(*i));
      Unsupported(column);
    case ColumnCode::kDateTime:
      // Dates are keyed by their Jet day count, so they sort in time order.
      if (const auto* t = value.get<DateTime>()) return index_key::AppendFloating(key, t->ToJetDays());
      Unsupported(column);
    default:
      Unsupported(column);
  }
}

void AppendRowPointer(ByteVector& entry, std::uint32_t page, std::uint8_t row) {
  index_key::AppendRowPointer(entry, page, row);
}

}  // namespace jet::writer
