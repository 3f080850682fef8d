#include "KeyCoding.h"

#include <bit>
#include <cstring>

#include "Text.h"

namespace jet::index_key {

namespace ix = layout::index;

void AppendNull(ByteVector& key) { key.push_back(ix::kKeyNullAscending); }

void AppendPresent(ByteVector& key) { key.push_back(ix::kKeyAscending); }

void AppendByte(ByteVector& key, std::uint8_t v) { key.push_back(v); }

// Signed integers sort correctly once the sign bit is inverted.
void AppendSigned(ByteVector& key, std::int64_t v, std::size_t width) {
  const std::uint64_t bits = static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << (8 * width - 1));
  AppendBE(key, bits, width);
}

// Floating point: positive values get the sign bit set, negative values are
// inverted entirely, so larger magnitudes sort first among them.
void AppendFloating(ByteVector& key, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  if ((bits >> 63) != 0) {
    bits = ~bits;
  } else {
    bits |= std::uint64_t{1} << 63;
  }
  AppendBE(key, bits, 8);
}

bool AppendGeneralText(ByteVector& key, std::u16string_view text) {
  const std::size_t before = key.size();
  for (char16_t c : text) {
    const std::uint16_t code = c < ix::kFirstCodedChar || c >= ix::kFirstCodedChar + ix::kTextSortCodes.size()
                                   ? 0
                                   : ix::kTextSortCodes[static_cast<std::size_t>(c - ix::kFirstCodedChar)];
    if (code == 0) {
      key.resize(before);
      return false;
    }
    if (code > 0xff) key.push_back(static_cast<std::uint8_t>(code >> 8));
    key.push_back(static_cast<std::uint8_t>(code));
  }
  key.push_back(ix::kTextEnd);
  key.push_back(ix::kTextExtraEnd);
  return true;
}

void AppendRowPointer(ByteVector& entry, std::uint32_t page, std::uint8_t row) {
  AppendBE(entry, page, 3);
  entry.push_back(row);
}

namespace {

std::optional<Limit> LimitOf(const Column& column, bool ascending, JetVersion version) {
  switch (static_cast<ColumnCode>(column.type)) {
    case ColumnCode::kByte:
    case ColumnCode::kInteger:
    case ColumnCode::kLong:
    case ColumnCode::kCurrency:
    case ColumnCode::kDouble:
    case ColumnCode::kDateTime:
      return std::nullopt;
    case ColumnCode::kText:
      // Descending text is coded in ways not seen in a file yet.
      if (!ascending) return Limit{Limit::Kind::kDescending, column.number};
      // Jet 3 codes text keys otherwise, even in the General order.
      if (version == JetVersion::kJet3) return Limit{Limit::Kind::kJet3Text, column.sort_order};
      if (column.sort_order == sort_order::kGeneral) return std::nullopt;
      return Limit{Limit::Kind::kSortOrder, column.sort_order};
    default:
      return Limit{Limit::Kind::kColumnType, column.type};
  }
}

// A Yes/No value lives in the null mask, so the row reader sees No as null;
// Jet never stores it as null.
bool IsNull(const RowReader& row, const Column& column) {
  return static_cast<ColumnCode>(column.type) != ColumnCode::kBoolean && !row.Value(column);
}

}  // namespace

KeyBuilder::KeyBuilder(const Format& format, const TableDef& table, const RealIndex& index)
    : version_(format.version) {
  for (const IndexColumn& ic : index.columns) {
    const Column* column = table.ColumnByNumber(ic.number);
    columns_.push_back(column);
    ascending_.push_back(ic.ascending);
    if (limit_) continue;
    limit_ = column == nullptr ? Limit{Limit::Kind::kNoColumn, ic.number} : LimitOf(*column, ic.ascending, version_);
  }
}

bool KeyBuilder::AppendPart(ByteVector& key, const Column& column, std::span<const std::uint8_t> stored) const {
  const Bytes b(stored, "value", column.number);
  AppendPresent(key);
  switch (static_cast<ColumnCode>(column.type)) {
    case ColumnCode::kByte:
      AppendByte(key, b.U8(0));
      return true;
    case ColumnCode::kInteger:
      AppendSigned(key, static_cast<std::int16_t>(b.U16(0)), 2);
      return true;
    case ColumnCode::kLong:
      AppendSigned(key, static_cast<std::int32_t>(b.U32(0)), 4);
      return true;
    case ColumnCode::kCurrency:
      AppendSigned(key, static_cast<std::int64_t>(b.U64(0)), 8);
      return true;
    case ColumnCode::kDouble:
    case ColumnCode::kDateTime:
      AppendFloating(key, std::bit_cast<double>(b.U64(0)));
      return true;
    case ColumnCode::kText:
      return AppendGeneralText(key, Utf8ToUtf16(DecodeText(stored, version_)));
    default:
      return false;
  }
}

bool KeyBuilder::Build(const RowReader& row, ByteVector& key) const {
  key.clear();
  if (limit_) return false;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const std::size_t start = key.size();
    const auto stored = row.Value(*columns_[i]);
    if (!stored) {
      AppendNull(key);
    } else if (!AppendPart(key, *columns_[i], *stored)) {
      return false;
    }
    // A descending part is the ascending one with every bit inverted, its
    // flag included.
    if (!ascending_[i]) {
      for (std::size_t at = start; at < key.size(); ++at) key[at] = static_cast<std::uint8_t>(~key[at]);
    }
  }
  return true;
}

bool KeyBuilder::AllNull(const RowReader& row) const {
  for (const Column* column : columns_) {
    if (column != nullptr && !IsNull(row, *column)) return false;
  }
  return true;
}

std::optional<std::uint8_t> KeyBuilder::LeadingFlag(const RowReader& row) const {
  if (columns_.empty() || columns_.front() == nullptr) return std::nullopt;
  const std::uint8_t flag = IsNull(row, *columns_.front()) ? ix::kKeyNullAscending : ix::kKeyAscending;
  return ascending_.front() ? flag : static_cast<std::uint8_t>(~flag);
}

std::optional<bool> KeyBuilder::HasNullPart(std::span<const std::uint8_t> key) const {
  // A descending part stores its flag inverted, like the rest of its bytes.
  constexpr std::uint8_t kDescendingNull = static_cast<std::uint8_t>(~ix::kKeyNullAscending);
  constexpr std::uint8_t kDescendingPresent = static_cast<std::uint8_t>(~ix::kKeyAscending);
  std::size_t at = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (at >= key.size() || columns_[i] == nullptr) return std::nullopt;
    const std::uint8_t flag = key[at];
    const bool ascending = ascending_[i];
    if (flag == (ascending ? ix::kKeyNullAscending : kDescendingNull)) return true;
    if (flag != (ascending ? ix::kKeyAscending : kDescendingPresent)) return std::nullopt;
    if (i + 1 == columns_.size()) return false;
    const std::size_t width = layout::FixedSize(static_cast<ColumnCode>(columns_[i]->type));
    if (width == 0 || static_cast<ColumnCode>(columns_[i]->type) == ColumnCode::kBoolean) return std::nullopt;
    at += 1 + width;
  }
  return false;
}

}  // namespace jet::index_key
