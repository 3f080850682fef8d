/*
 * Builds the sort key that an index would hold for a row, in the same bytes, so rows and index
 * entries can be compared. KeyBuilder resolves the index's columns once and notes the first column
 * whose type or sort order it cannot encode. Build then appends one part per column: a flag byte,
 * then the value encoded so that byte order follows value order. A descending part has its bytes
 * inverted. Free functions encode each kind of value, say why a key cannot be built, and write row
 * pointers. AllNull, LeadingFlag and HasNullPart read the null flags from a row or from a finished
 * key.
 */
#include "KeyCoding.h"

#include <bit>
#include <cstring>

#include "Text.h"
#include "TextKey.h"

namespace jet::index_key {

namespace ix = layout::index;
namespace lv = layout::longvalue;

// The flag by itself is the whole part for a null ascending value; Build writes the inverted flag
// for a descending column.
void AppendNull(ByteVector& key) { key.push_back(ix::kKeyNullAscending); }

void AppendPresent(ByteVector& key) { key.push_back(ix::kKeyAscending); }

void AppendByte(ByteVector& key, std::uint8_t v) { key.push_back(v); }

// Signed integers sort correctly once the sign bit is inverted.
void AppendSigned(ByteVector& key, std::int64_t v, std::size_t width) {
  // Flipping the top bit of the chosen width moves negatives below positives. For width 2, -1
  // gives low bytes 0x7FFF and 0 gives 0x8000, so -1 sorts first.
  const std::uint64_t bits = static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << (8 * width - 1));
  AppendBE(key, bits, width);
}

// Floating point: positive values get the sign bit set, negative values are
// inverted entirely, so larger magnitudes sort first among them.
void AppendFloating(ByteVector& key, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  // Example: 1.0 (0x3FF0...) becomes 0xBFF0..., -1.0 (0xBFF0...) becomes 0x400F..., and -2.0
  // (0xC000...) becomes 0x3FFF..., so in byte order -2 < -1 < 1.
  if ((bits >> 63) != 0) {
    bits = ~bits;
  } else {
    bits |= std::uint64_t{1} << 63;
  }
  AppendBE(key, bits, 8);
}

void AppendSingle(ByteVector& key, float v) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  // This is the same transform on the 32-bit pattern, so a Single part is four bytes after its
  // flag.
  bits = (bits >> 31) != 0 ? ~bits : bits | std::uint32_t{1} << 31;
  AppendBE(key, bits, 4);
}

void AppendTextPart(ByteVector& key, std::u16string_view text, TextOrder order, bool ascending) {
  // The flag is inverted here for a descending part, and AppendText is given the direction for the
  // text bytes.
  key.push_back(ascending ? ix::kKeyAscending : static_cast<std::uint8_t>(~ix::kKeyAscending));
  AppendText(key, text, order, ascending);
}

// Turns the reason held in a Limit into text: the sort order, column type or column number that
// kept a key from being built.
sys::Text LimitText(const Limit& limit, JetVersion version) {
  switch (limit.kind) {
    case Limit::Kind::kSortOrder:
      return SortOrderName(version, limit.sort_order);
    case Limit::Kind::kColumnType:
      return sys::Tr("column type %1", limit.detail);
    case Limit::Kind::kNoColumn:
      return sys::Tr("no column %1", limit.detail);
  }
  // Only a kind value outside the three enumerators reaches this line.
  return sys::Tr("column type %1", limit.detail);
}

sys::Text SortOrderName(JetVersion version, const SortOrder& order) {
  // Only the two orders that KnownTextOrder recognises get names. Any other order shows its
  // locale, plus its other two fields when either of them is nonzero.
  if (const auto known = KnownTextOrder(version, order)) {
    return *known == TextOrder::kGeneral97 ? sys::Tr("General (Access 97)") : sys::Tr("General - Legacy");
  }
  if (order.unknown == 0 && order.version == 0) return sys::Tr("sort order %1", order.locale);
  return sys::Tr("sort order %1 (%2, version %3)", order.locale, order.unknown, order.version);
}

void AppendRowPointer(ByteVector& entry, std::uint32_t page, std::uint8_t row) {
  // The pointer is four bytes in all: the page as three big-endian bytes, then the row number.
  AppendBE(entry, page, 3);
  entry.push_back(row);
}

namespace {

constexpr std::size_t kGuidSize = 16;
// Binary keys come in pieces of 8 bytes, each followed by how many of them
// count, or kMoreFollows; a descending key inverts all but those markers.
constexpr std::size_t kBinaryPiece = 8;
// This marker follows a full piece. The last piece ends instead with its count of used bytes,
// which for a 16-byte GUID is always 8.
constexpr std::uint8_t kMoreFollows = 9;

// A GUID as its text reads (the first three fields big-endian), in pieces.
void AppendGuid(ByteVector& key, const Bytes& stored, bool ascending) {
  const std::uint8_t mask = ascending ? 0x00 : 0xff;
  // Reorders the stored bytes so the first three fields read big-endian: stored bytes 3, 2, 1, 0
  // become the first four key bytes.
  const std::uint8_t order[kGuidSize] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  key.push_back(static_cast<std::uint8_t>(ix::kKeyAscending ^ mask));
  for (std::size_t i = 0; i < kGuidSize; ++i) {
    key.push_back(static_cast<std::uint8_t>(stored.U8(order[i]) ^ mask));
    // After the eighth byte the first piece is full, so kMoreFollows goes between the two pieces,
    // unmasked.
    if (i + 1 == kBinaryPiece) key.push_back(kMoreFollows);
  }
  key.push_back(static_cast<std::uint8_t>(kBinaryPiece ^ mask));
}

bool IsText(const Column& column) {
  const auto code = static_cast<ColumnCode>(column.type);
  return code == ColumnCode::kText || code == ColumnCode::kMemo;
}

std::optional<Limit> LimitOf(const Column& column, JetVersion version) {
  switch (static_cast<ColumnCode>(column.type)) {
    case ColumnCode::kByte:
    case ColumnCode::kInteger:
    case ColumnCode::kLong:
    case ColumnCode::kCurrency:
    case ColumnCode::kDouble:
    case ColumnCode::kDateTime:
    case ColumnCode::kBoolean:
    case ColumnCode::kSingle:
    case ColumnCode::kGuid:
      return std::nullopt;
    case ColumnCode::kText:
    case ColumnCode::kMemo:
      // Text can be encoded only under a sort order that KnownTextOrder recognises. AppendPart
      // depends on this when it dereferences that result.
      if (KnownTextOrder(version, column.sort_order)) return std::nullopt;
      return Limit{Limit::Kind::kSortOrder, column.type, column.sort_order};
    default:
      // Every other column type stops key building, and the Limit records its type code.
      return Limit{Limit::Kind::kColumnType, column.type, {}};
  }
}

// Yes/No is never null: its flag, then Yes below No; descending inverted.
void AppendYesNo(ByteVector& key, bool yes, bool ascending) {
  const std::uint8_t mask = ascending ? 0x00 : 0xff;
  key.push_back(static_cast<std::uint8_t>(ix::kKeyAscending ^ mask));
  key.push_back(static_cast<std::uint8_t>((yes ? ix::kKeyYes : ix::kKeyNo) ^ mask));
}

// A memo's text when the row holds all of it; a longer one lies on other
// pages, which a row alone cannot reach.
std::optional<std::span<const std::uint8_t>> MemoInRow(std::span<const std::uint8_t> field) {
  // Byte 3 of the field tells how the long value is stored. Only an inline value has its text
  // right after the kFieldSize header.
  if (field.size() < lv::kFieldSize || field[3] != lv::kInline) return std::nullopt;
  return field.subspan(lv::kFieldSize);
}

// A Yes/No value lives in the null mask, so the row reader sees No as null;
// Jet never stores it as null.
bool IsNull(const RowReader& row, const Column& column) {
  return static_cast<ColumnCode>(column.type) != ColumnCode::kBoolean && !row.Value(column);
}

}  // namespace

// One entry is kept per index column even when the column is missing (nullptr), so positions stay
// aligned with ascending_. Only the first Limit found is kept.
KeyBuilder::KeyBuilder(const Format& format, const TableDef& table, const RealIndex& index)
    : version_(format.version) {
  for (const IndexColumn& ic : index.columns) {
    const Column* column = table.ColumnByNumber(ic.number);
    columns_.push_back(column);
    ascending_.push_back(ic.ascending);
    if (limit_) continue;
    limit_ = column == nullptr ? Limit{Limit::Kind::kNoColumn, ic.number, {}} : LimitOf(*column, version_);
  }
}

// Encodes one present value. Returns false when a memo's text is not held in the row or the type
// has no encoding here; key may then be left partly written.
bool KeyBuilder::AppendPart(ByteVector& key, const Column& column, std::span<const std::uint8_t> stored,
                            bool ascending) const {
  if (IsText(column)) {
    if (static_cast<ColumnCode>(column.type) == ColumnCode::kMemo) {
      const auto text = MemoInRow(stored);
      if (!text) return false;
      stored = *text;
    }
    // The stored text is decoded according to the file version, then ordered by the column's sort
    // order.
    AppendTextPart(key, DecodeTextUnits(stored, version_), *KnownTextOrder(version_, column.sort_order), ascending);
    return true;
  }
  const Bytes b(stored, "value", column.number);
  // A GUID is handled before start is taken because it applies its own inversion mask.
  if (static_cast<ColumnCode>(column.type) == ColumnCode::kGuid) {
    AppendGuid(key, b, ascending);
    return true;
  }
  // start marks the flag byte, so the descending inversion below covers the flag and the value
  // together.
  const std::size_t start = key.size();
  AppendPresent(key);
  switch (static_cast<ColumnCode>(column.type)) {
    case ColumnCode::kByte:
      AppendByte(key, b.U8(0));
      break;
    case ColumnCode::kInteger:
      AppendSigned(key, static_cast<std::int16_t>(b.U16(0)), 2);
      break;
    case ColumnCode::kLong:
      AppendSigned(key, static_cast<std::int32_t>(b.U32(0)), 4);
      break;
    case ColumnCode::kCurrency:
      AppendSigned(key, static_cast<std::int64_t>(b.U64(0)), 8);
      break;
    case ColumnCode::kSingle:
      AppendSingle(key, std::bit_cast<float>(b.U32(0)));
      break;
    case ColumnCode::kDouble:
    case ColumnCode::kDateTime:
      AppendFloating(key, std::bit_cast<double>(b.U64(0)));
      break;
    // Build never reaches this for other types, because LimitOf has already recorded a Limit for
    // them.
    default:
      return false;
  }
  // A descending number is its ascending part with every bit inverted, its
  // flag included.
  if (!ascending) {
    for (std::size_t at = start; at < key.size(); ++at) key[at] = static_cast<std::uint8_t>(~key[at]);
  }
  return true;
}

// Returns false, possibly with a partial key, when the constructor found a Limit or a part cannot
// be encoded. The Limit check must come first: a missing column is stored as nullptr and would
// otherwise be dereferenced below.
bool KeyBuilder::Build(const RowReader& row, ByteVector& key) const {
  key.clear();
  if (limit_) return false;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const auto stored = row.Value(*columns_[i]);
    // A Yes/No value reads as Yes exactly when the row reader returns a value, and as No
    // otherwise; it is never null.
    if (static_cast<ColumnCode>(columns_[i]->type) == ColumnCode::kBoolean) {
      AppendYesNo(key, stored.has_value(), ascending_[i]);
    } else if (!stored) {
      key.push_back(ascending_[i] ? ix::kKeyNullAscending : static_cast<std::uint8_t>(~ix::kKeyNullAscending));
    } else if (!AppendPart(key, *columns_[i], *stored, ascending_[i])) {
      return false;
    }
  }
  return true;
}

// True when every resolved column is null. Missing columns are skipped, and Yes/No columns always
// count as not null.
bool KeyBuilder::AllNull(const RowReader& row) const {
  for (const Column* column : columns_) {
    if (column != nullptr && !IsNull(row, *column)) return false;
  }
  return true;
}

// Returns the flag byte the row's key would start with, inverted for a descending first column.
// Returns nullopt when there are no columns or the first column is missing.
std::optional<std::uint8_t> KeyBuilder::LeadingFlag(const RowReader& row) const {
  if (columns_.empty() || columns_.front() == nullptr) return std::nullopt;
  const std::uint8_t flag = IsNull(row, *columns_.front()) ? ix::kKeyNullAscending : ix::kKeyAscending;
  return ascending_.front() ? flag : static_cast<std::uint8_t>(~flag);
}

// Reads the flags of a finished key: true at the first null flag, false when every flag is
// present, nullopt when it cannot tell. It steps over a present part only when that column has a
// fixed width. Example: a Long of width 4 puts the next flag at offset 5.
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
    // The last part's bytes are never walked, so its width does not matter.
    if (i + 1 == columns_.size()) return false;
    const std::size_t width = layout::FixedSize(static_cast<ColumnCode>(columns_[i]->type));
    if (width == 0 || static_cast<ColumnCode>(columns_[i]->type) == ColumnCode::kBoolean) return std::nullopt;
    at += 1 + width;
  }
  return false;
}

}  // namespace jet::index_key
