#include "TextKey.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace jet::index_key {

namespace {

// Units that are coded alike, in order: within a run the code, read as a
// big-endian number, stays the same (step 0) or counts up by one per unit.
// Kinds (the letters of the published data):
//   S  a code;  I  a code and extra bytes;  Z  a code, maybe extra bytes, and
//   a two-bit flag;  U  unprintable: a byte near the key's end;  P  unprintable
//   that adds its byte to the extra bytes before it;  G  (Jet 3) a code that
//   takes a place among the extra bytes;  X  not in the key.
struct SortCodeRun {
  char16_t first;
  char16_t last;
  char kind;
  std::uint8_t code_size;
  std::uint8_t step;
  std::uint8_t extra_size;
  std::uint32_t code;
  std::uint16_t extra;
  std::uint8_t flag;
};

#include "SortCodes.inc"

// How one unit is coded.
struct Coded {
  char kind = 'X';
  std::uint8_t code_size = 0;
  std::uint8_t extra_size = 0;
  std::uint32_t code = 0;
  std::uint16_t extra = 0;
  std::uint8_t flag = 0;
};

// For each block of 256 units, the first run that reaches into it, so that a
// search looks only at the few runs of its block.
using BlockStarts = std::array<std::uint16_t, 257>;

template <std::size_t N>
constexpr BlockStarts StartsOf(const SortCodeRun (&runs)[N]) {
  BlockStarts starts{};
  std::size_t run = 0;
  for (std::uint32_t block = 0; block < 256; ++block) {
    while (run + 1 < N && runs[run].last < block << 8) ++run;
    starts[block] = static_cast<std::uint16_t>(run);
  }
  starts[256] = static_cast<std::uint16_t>(N);
  return starts;
}

constexpr BlockStarts kGeneralLegacyStarts = StartsOf(kGeneralLegacyRuns);
constexpr BlockStarts kGeneral97Starts = StartsOf(kGeneral97Runs);

Coded Find(std::span<const SortCodeRun> runs, const BlockStarts& starts, char16_t unit) {
  const std::size_t block = unit >> 8;
  const auto begin = runs.begin() + starts[block];
  const auto end = runs.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(runs.size(), starts[block + 1] + 1u));
  auto it = std::upper_bound(begin, end, unit, [](char16_t u, const SortCodeRun& run) { return u < run.first; });
  if (it == begin) return {};
  --it;
  if (unit > it->last) return {};
  return {it->kind, it->code_size, it->extra_size,
          it->code + static_cast<std::uint32_t>(it->step) * static_cast<std::uint32_t>(unit - it->first), it->extra,
          it->flag};
}

// Surrogates are not listed: each half gets a code counted from its own value
// and the extra byte 0x3F. Low halves step back by two after the first 8 of
// every 1024, and again after each further 254.
constexpr std::uint8_t kSurrogateExtra = 0x3f;

Coded Surrogate(char16_t unit) {
  std::uint32_t distance = 10238;
  if (unit >= 0xdc00) {
    const unsigned offset = (unit - 0xdc00u) % 1024u;
    distance = offset < 8 ? 9992 : 9990 - 2 * std::min<std::uint32_t>(3, (offset - 8) / 254);
  }
  return {'I', 2, 1, unit - distance, kSurrogateExtra, 0};
}

void AppendBig(ByteVector& out, std::uint32_t value, std::size_t size) {
  for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Byte values of the General - Legacy layout: the codes, kTextEnd, the extra
// bytes (kPlaceholder for each coded unit without one), then, when there are
// flags or unprintables, two kTextEnd, the flags packed three to a byte with
// a fixed tail, and kTextEnd before the unprintables' positions and bytes.
constexpr std::uint8_t kTextEnd = 0x01;
constexpr std::uint8_t kTextExtraEnd = 0x00;
constexpr std::uint8_t kPlaceholder = 0x02;
constexpr std::uint8_t kFlagIgnored = 0x03;  // trailing ones are left out
constexpr std::uint8_t kFlagsStart = 0x80;
constexpr std::array<std::uint8_t, 5> kFlagsTail = {0xff, 0x02, 0x80, 0xff, 0x80};
constexpr std::uint8_t kFlagsBeforeUnprintables = 0xff;
constexpr std::uint16_t kUnprintableFirst = 7;
constexpr std::uint16_t kUnprintableEach = 4;
constexpr std::uint16_t kUnprintableMark = 0x8000;
constexpr std::uint8_t kUnprintableMid = 0x06;

class LegacyText {
 public:
  explicit LegacyText(ByteVector& key) : key_(key) {}

  void Add(char16_t unit) {
    const Coded c = unit >= 0xd800 && unit < 0xe000 ? Surrogate(unit) : Find(kGeneralLegacyRuns, kGeneralLegacyStarts, unit);
    const std::size_t at = coded_;
    if (c.code_size > 0) {
      AppendBig(key_, c.code, c.code_size);
      ++coded_;
    }
    if (c.extra_size > 0 && c.kind != 'U' && c.kind != 'P') AddExtra(c, at);
    switch (c.kind) {
      case 'Z': flags_.push_back(c.flag); break;
      case 'P': AddToExtra(static_cast<std::uint8_t>(c.extra), at); break;
      case 'U': AddUnprintable(static_cast<std::uint8_t>(c.extra), at); break;
      default: break;
    }
  }

  void Finish() {
    key_.push_back(kTextEnd);
    while (!extras_.empty() && extras_.back() <= kPlaceholder) extras_.pop_back();
    key_.insert(key_.end(), extras_.begin(), extras_.end());
    if (flags_.empty() && unprintables_.empty()) return;
    key_.push_back(kTextEnd);
    key_.push_back(kTextEnd);
    if (!flags_.empty()) {
      AppendFlags();
      if (!unprintables_.empty()) key_.push_back(kFlagsBeforeUnprintables);
    }
    if (!unprintables_.empty()) {
      key_.push_back(kTextEnd);
      key_.insert(key_.end(), unprintables_.begin(), unprintables_.end());
    }
  }

 private:
  // Placeholders for the coded units before `at` that have no extra bytes.
  void FillTo(std::size_t at) {
    extras_started_ = true;
    if (extra_units_ < at) extras_.insert(extras_.end(), at - extra_units_, kPlaceholder);
    extra_units_ = std::max(extra_units_, at);
  }

  void AddExtra(const Coded& c, std::size_t at) {
    FillTo(at);
    AppendBig(extras_, c.extra, c.extra_size);
    ++extra_units_;
  }

  void AddToExtra(std::uint8_t byte, std::size_t at) {
    FillTo(at);
    if (extras_.empty()) {
      extras_.push_back(byte);
      ++extra_prefix_;  // counts for no unit
    } else {
      extras_.back() = static_cast<std::uint8_t>(extras_.back() + byte);
    }
  }

  // An unprintable's position counts the extra bytes so far (those still to
  // come as one per coded unit), not the coded units.
  void AddUnprintable(std::uint8_t byte, std::size_t at) {
    const std::size_t position = extras_started_ ? extras_.size() + (at - extra_units_) - extra_prefix_ : at;
    const auto mark = static_cast<std::uint16_t>((kUnprintableFirst + kUnprintableEach * position) | kUnprintableMark);
    AppendBig(unprintables_, mark, 2);
    unprintables_.push_back(kUnprintableMid);
    unprintables_.push_back(byte);
  }

  void AppendFlags() {
    while (!flags_.empty() && flags_.back() == kFlagIgnored) flags_.pop_back();
    for (std::size_t i = 0; i < flags_.size(); i += 3) {
      std::uint8_t packed = kFlagsStart;
      for (std::size_t j = i; j < std::min(i + 3, flags_.size()); ++j) {
        packed = static_cast<std::uint8_t>(packed | flags_[j] << (2 * (2 - (j - i))));
      }
      key_.push_back(packed);
    }
    key_.insert(key_.end(), kFlagsTail.begin(), kFlagsTail.end());
  }

  ByteVector& key_;
  std::size_t coded_ = 0;  // units with a code so far
  ByteVector extras_;
  bool extras_started_ = false;
  std::size_t extra_units_ = 0;  // coded units the extras speak for
  std::size_t extra_prefix_ = 0;
  ByteVector unprintables_;
  ByteVector flags_;
};

// Jet 3: the codes, then the extra codes as half-bytes between two zero
// halves (a placeholder for each G unit since the last extra), or one zero
// byte when there are none.
class General97Text {
 public:
  explicit General97Text(ByteVector& key) : key_(key) {}

  void Add(char16_t unit) {
    const Coded c = Find(kGeneral97Runs, kGeneral97Starts, Mapped(unit));
    if (c.code_size > 0) AppendBig(key_, c.code, c.code_size);
    if (c.kind == 'G') ++significant_;
    if (c.kind != 'I') return;
    if (halves_ == 0) AddHalf(0);
    for (; significant_ > 0; --significant_) AddHalf(kPlaceholder);
    AddHalf(static_cast<std::uint8_t>(c.extra));
  }

  void Finish() {
    if (halves_ == 0) {
      key_.push_back(kTextExtraEnd);
      return;
    }
    AddHalf(0);
    key_.insert(key_.end(), extras_.begin(), extras_.end());
  }

 private:
  // Above U+00FF only a few characters sort as one below it; the rest, as
  // U+0000, are left out.
  static char16_t Mapped(char16_t unit) {
    if (unit <= 0xff) return unit;
    const auto it = std::lower_bound(kGeneral97Mappings.begin(), kGeneral97Mappings.end(), unit,
                                     [](const auto& m, char16_t u) { return m.first < u; });
    return it != kGeneral97Mappings.end() && it->first == unit ? it->second : u'\0';
  }

  void AddHalf(std::uint8_t half) {
    half &= 0x0f;
    if (halves_++ % 2 == 0) {
      extras_.push_back(static_cast<std::uint8_t>(half << 4));
    } else {
      extras_.back() = static_cast<std::uint8_t>(extras_.back() | half);
    }
  }

  ByteVector& key_;
  std::size_t significant_ = 0;
  std::size_t halves_ = 0;
  ByteVector extras_;
};

void Invert(ByteVector& key, std::size_t from) {
  for (std::size_t at = from; at < key.size(); ++at) key[at] = static_cast<std::uint8_t>(~key[at]);
}

}  // namespace

std::optional<TextOrder> KnownTextOrder(JetVersion version, const SortOrder& order) {
  if (order.locale != sort_order::kGeneral || order.unknown != 0) return std::nullopt;
  if (version == JetVersion::kJet3) return TextOrder::kGeneral97;
  if (order.version == sort_order::kVersionLegacy) return TextOrder::kGeneralLegacy;
  return std::nullopt;
}

std::u16string_view KeyedPart(std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), kMaxKeyedUnits));
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

void AppendText(ByteVector& key, std::u16string_view text, TextOrder order, bool ascending) {
  const std::size_t start = key.size();
  if (order == TextOrder::kGeneral97) {
    General97Text coded(key);
    for (char16_t unit : KeyedPart(text)) coded.Add(unit);
    coded.Finish();
    if (!ascending) Invert(key, start);
    return;
  }
  LegacyText coded(key);
  for (char16_t unit : KeyedPart(text)) coded.Add(unit);
  coded.Finish();
  // A descending key inverts the text and one closing byte, then closes again.
  if (!ascending) {
    key.push_back(kTextExtraEnd);
    Invert(key, start);
  }
  key.push_back(kTextExtraEnd);
}

}  // namespace jet::index_key
