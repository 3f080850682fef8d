#pragma once

// Index keys of text in Jet's "General" sort orders, built from the stored
// UTF-16 units (Jet 3's code-page bytes read as such units first). The
// character codes are facts of the file format, generated from published
// data (scripts/gen-sort-codes.py, SortCodes.inc); an order not listed here
// is never guessed at.

#include <optional>
#include <string_view>

#include "Bytes.h"
#include "jet/Format.h"

namespace jet::index_key {

enum class TextOrder {
  kGeneralLegacy,  // Jet 4, version 0: what Access 2000-2007 write in .mdb files
  kGeneral97,      // Jet 3
};

// The order a text or memo column's sort order names, or nothing when the
// engine does not know it.
std::optional<TextOrder> KnownTextOrder(JetVersion version, const SortOrder& order);

// Jet keys only a text's first 255 units, without its trailing spaces.
inline constexpr std::size_t kMaxKeyedUnits = 255;
std::u16string_view KeyedPart(std::u16string_view text);

// Appends the bytes that follow a text value's flag in a key.
void AppendText(ByteVector& key, std::u16string_view text, TextOrder order, bool ascending);

}  // namespace jet::index_key
