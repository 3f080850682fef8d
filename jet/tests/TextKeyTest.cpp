// Text index keys: the rules, one string each, with the bytes the published
// facts give; then every entry of indexes others wrote (the Java library for
// Access files, every BMP character; Access 97) rebuilt from its row, byte
// for byte, and the check comparing every key of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Catalog.h"
#include "DataPage.h"
#include "Header.h"
#include "KeyCoding.h"
#include "MovedRow.h"
#include "OpenedDatabase.h"
#include "Pager.h"
#include "Row.h"
#include "TableCheck.h"
#include "TableDef.h"
#include "TestSupport.h"
#include "TextKey.h"
#include "jet/Check.h"
#include "system/Env.h"

namespace jet::test {
namespace {

using index_key::TextOrder;

// Uppercase hex pairs separated by single spaces, so {0x4A, 0x01} gives "4A 01"; empty input gives
// an empty string.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Builds the key of one text on its own and returns it in the Hex form the rule table uses.
std::string KeyOf(std::u16string_view text, TextOrder order, bool ascending = true) {
  ByteVector key;
  index_key::AppendText(key, text, order, ascending);
  return Hex(key);
}

// One rule of text key building: the input, the order, the direction and the expected key in Hex
// form.
struct RuleCase {
  const char* rule;
  std::u16string text;
  TextOrder order;
  bool ascending;
  const char* key;
};

// Each key is the whole expected byte sequence for one text alone, compared as a Hex string.
const RuleCase kRules[] = {
    {"empty", u"", TextOrder::kGeneralLegacy, true, "01 00"},
    {"letters ignore case", u"aB", TextOrder::kGeneralLegacy, true, "4A 4C 01 00"},
    {"trailing spaces dropped", u"A  ", TextOrder::kGeneralLegacy, true, "4A 01 00"},
    {"inner space kept", u"A B", TextOrder::kGeneralLegacy, true, "4A 07 4C 01 00"},
    {"space kept before an unprintable", u"A \u0001", TextOrder::kGeneralLegacy, true,
     "4A 07 01 01 01 01 80 0F 06 03 00"},
    {"accent: extra byte after the text", u"\u00e9", TextOrder::kGeneralLegacy, true, "51 01 0E 00"},
    {"extra placeholder for a plain letter before", u"e\u00e9", TextOrder::kGeneralLegacy, true,
     "51 51 01 02 0E 00"},
    {"trailing placeholders dropped", u"\u00e9e", TextOrder::kGeneralLegacy, true, "51 51 01 0E 00"},
    {"unprintable first", u"-A", TextOrder::kGeneralLegacy, true, "4A 01 01 01 01 80 07 06 82 00"},
    {"unprintable last", u"A-", TextOrder::kGeneralLegacy, true, "4A 01 01 01 01 80 0B 06 82 00"},
    {"unprintable counted among extra bytes", u"\u00e9-", TextOrder::kGeneralLegacy, true,
     "51 01 0E 01 01 01 80 0B 06 82 00"},
    {"unprintable before an accent", u"-\u00e9", TextOrder::kGeneralLegacy, true,
     "51 01 0E 01 01 01 80 07 06 82 00"},
    {"modifier adds to the extra byte before", u"A\u02b9", TextOrder::kGeneralLegacy, true, "4A 01 0E 00"},
    {"modifier with nothing before", u"\u02b9A", TextOrder::kGeneralLegacy, true, "4A 01 0C 00"},
    {"kana flag", u"\u3041", TextOrder::kGeneralLegacy, true, "7F 02 01 01 01 A0 FF 02 80 FF 80 00"},
    {"kana flag left out", u"\u3042", TextOrder::kGeneralLegacy, true, "7F 02 01 01 01 FF 02 80 FF 80 00"},
    {"Chinese", u"\u4e2d\u5ba2", TextOrder::kGeneralLegacy, true, "9F 3D AC FA 01 00"},
    {"Chinese past U+9FA5 is left out", u"A\u9fa6", TextOrder::kGeneralLegacy, true, "4A 01 00"},
    {"surrogate pair", u"\U0001F600", TextOrder::kGeneralLegacy, true, "B0 3F B6 FC 01 3F 3F 00"},
    {"lone surrogate", u"\xdc00", TextOrder::kGeneralLegacy, true, "B4 F8 01 3F 00"},
    {"descending", u"A", TextOrder::kGeneralLegacy, false, "B5 FE FF 00"},
    {"descending with extra byte", u"\u00e9", TextOrder::kGeneralLegacy, false, "AE FE F1 FF 00"},
    {"Jet 3: plain", u"B", TextOrder::kGeneral97, true, "61 00"},
    {"Jet 3: accent in half bytes", u"\u00e9", TextOrder::kGeneral97, true, "66 04 00"},
    {"Jet 3: placeholder for a significant letter", u"A\u00e9", TextOrder::kGeneral97, true, "60 66 02 40"},
    {"Jet 3: none for a plain one", u"B\u00e9", TextOrder::kGeneral97, true, "61 66 04 00"},
    {"Jet 3: a character mapped below U+0100", u"\u0152", TextOrder::kGeneral97, true, "72 66 00"},
    {"Jet 3: others above U+00FF left out", u"A\u4e2d", TextOrder::kGeneral97, true, "60 00"},
    {"Jet 3: descending", u"B ", TextOrder::kGeneral97, false, "9E FF"},
};

TEST(TextKeyTest, RulesGiveTheKeysOfThePublishedFacts) {
  for (const RuleCase& c : kRules) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(KeyOf(c.text, c.order, c.ascending), c.key);
  }
}

// Appending a 256th unit leaves the key unchanged, while dropping one unit so that the b lands at
// unit 255 changes it; both orders are checked.
TEST(TextKeyTest, KeysCoverTheFirst255UnitsOnly) {
  const std::u16string first(255, u'a');
  for (TextOrder order : {TextOrder::kGeneralLegacy, TextOrder::kGeneral97}) {
    EXPECT_EQ(KeyOf(first + u"b", order), KeyOf(first, order));
    EXPECT_NE(KeyOf(first.substr(1) + u"b", order), KeyOf(first, order));
  }
  // Spaces within the first 255 units end it once the rest is cut off.
  EXPECT_EQ(KeyOf(std::u16string(250, u'a') + u"     x", TextOrder::kGeneralLegacy),
            KeyOf(std::u16string(250, u'a'), TextOrder::kGeneralLegacy));
}

// Only locale 0x0409 with zero in both other fields maps to a known order, one per Jet version;
// every other case must give nullopt.
TEST(TextKeyTest, OnlyTheGeneralOrdersAreKnown) {
  struct Case {
    JetVersion version;
    SortOrder order;
    std::optional<TextOrder> known;
  };
  const Case cases[] = {
      {JetVersion::kJet4, {0x0409, 0, 0}, TextOrder::kGeneralLegacy},
      {JetVersion::kJet4, {0x0409, 0, 1}, std::nullopt},  // General of Access 2010 on
      {JetVersion::kJet4, {0x0409, 1, 0}, std::nullopt},
      {JetVersion::kJet4, {0x0804, 0, 0}, std::nullopt},  // Chinese (PRC)
      {JetVersion::kJet4, {0, 0, 0}, std::nullopt},
      {JetVersion::kJet3, {0x0409, 0, 0}, TextOrder::kGeneral97},
      {JetVersion::kJet3, {0x0804, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Packs the three fields into one number for the trace, so {0x0409, 0, 1} shows as 0x04090001.
    SCOPED_TRACE(c.order.locale * 0x10000 + c.order.unknown * 0x100 + c.order.version);
    EXPECT_EQ(index_key::KnownTextOrder(c.version, c.order), c.known);
  }
}

// One leaf entry: its key bytes with the trailing pointer removed.
struct Entry {
  ByteVector key;
  std::uint32_t pointer = 0;  // page << 8 | row
};

// The leaf entries of an index in order: down the first child of each node,
// then along the leaves.
std::vector<Entry> LeafEntries(const Pager& pager, const RealIndex& index) {
  const Format& f = pager.format();
  auto entries_of = [&](const Page& page) {
    std::vector<ByteVector> out;
    const auto& b = page.bytes();
    // The shared prefix length is stored in one or two bytes, as the format says.
    const std::size_t prefix =
        f.index_prefix_length_size == 1 ? b[f.index_prefix_length] : GetU16(&b[f.index_prefix_length]);
    std::size_t start = 0;
    // A set bit at position at in the entry mask marks an entry ending at that offset past
    // index_first_entry, and each entry runs from the previous end: with bits at 5 and 12, the
    // entries cover [0,5) and [5,12).
    for (std::size_t at = 1; at < f.page_size - f.index_first_entry; ++at) {
      if (((static_cast<unsigned>(b[f.index_entry_mask + at / 8]) >> (at % 8)) & 1u) == 0) continue;
      ByteVector entry;
      // Every entry after the first gets the first entry's leading prefix bytes put back in front.
      if (!out.empty()) entry.assign(out.front().begin(), out.front().begin() + static_cast<std::ptrdiff_t>(prefix));
      entry.insert(entry.end(), b.begin() + static_cast<std::ptrdiff_t>(f.index_first_entry + start),
                   b.begin() + static_cast<std::ptrdiff_t>(f.index_first_entry + at));
      out.push_back(std::move(entry));
      start = at;
    }
    return out;
  };
  // The last four bytes of an entry, read big-endian.
  auto pointer_at_end = [](const ByteVector& e) {
    return static_cast<std::uint32_t>(e[e.size() - 4]) << 24 | static_cast<std::uint32_t>(e[e.size() - 3]) << 16 |
           static_cast<std::uint32_t>(e[e.size() - 2]) << 8 | e[e.size() - 1];
  };
  std::uint32_t number = index.root_page;
  // Descends from the root through each index node's first entry, whose pointer names the child
  // page, until a page that is not an index node is reached.
  for (Page page = pager.Read(number); page.type() == page_type::kIndexNode; page = pager.Read(number)) {
    number = pointer_at_end(entries_of(page).front());
  }
  std::vector<Entry> all;
  // Walks the leaves by their next-page field until it is 0, stopping after 100000 pages in any
  // case.
  for (int pages = 0; number != 0 && pages < 100000; ++pages) {
    const Page page = pager.Read(number);
    for (ByteVector& e : entries_of(page)) {
      const std::uint32_t pointer = pointer_at_end(e);
      // The pointer is cut off so that the key compares directly with what KeyBuilder makes.
      e.resize(e.size() - 4);
      all.push_back({std::move(e), pointer});
    }
    number = GetU32(&page.bytes()[f.index_next_page]);
  }
  return all;
}

// The data of the row at `pointer`, wherever it was moved to.
std::vector<std::uint8_t> RowData(const Pager& pager, const TableDef& def, std::uint32_t pointer) {
  // The raw pointer splits into page and row; WithRowData follows the row to its data and the
  // callback copies it, so if the callback never runs the result is empty.
  const RowPointer at = RowPointer::FromRaw(pointer);
  const Page page = pager.Read(at.page);
  std::vector<std::uint8_t> found;
  WithRowData(pager, def.page(), page, DataPage(page, pager.format()), at.row,
              [&found](std::span<const std::uint8_t> bytes, std::uint32_t) {
                found.assign(bytes.begin(), bytes.end());
              });
  return found;
}

// Rebuilds each entry of each index of the tables from its row; says how
// many differ, showing the first few.
std::size_t RebuildEveryEntry(const fs::path& path, std::size_t& compared) {
  const OpenedDatabase db(path.string());
  std::size_t differ = 0;
  for (const std::string& name : db.UserTables()) {
    const TableDef def = db.Table(name);
    for (const RealIndex& index : def.real_indexes()) {
      const index_key::KeyBuilder keys(db.pager().format(), def, index);
      // An index the builder cannot cover fails the test and is then skipped.
      EXPECT_FALSE(keys.limit().has_value()) << name;
      if (keys.limit()) continue;
      ByteVector built;
      for (const Entry& e : LeafEntries(db.pager(), index)) {
        const auto data = RowData(db.pager(), def, e.pointer);
        // The row reader is given the entry's page number.
        const RowReader row(db.pager().format(), def, data, e.pointer >> 8);
        // compared is added to and never reset, so it totals across every index and table.
        ++compared;
        // An entry matches only when Build succeeds and the bytes equal the stored key; any other
        // entry counts as different, and the first 10 are printed with their page:row.
        if (keys.Build(row, built) && built == e.key) continue;
        if (++differ <= 10) {
          ADD_FAILURE() << name << " row " << (e.pointer >> 8) << ":" << (e.pointer & 0xff) << "\n stored " << Hex(e.key)
                        << "\n built  " << Hex(built);
        }
      }
    }
  }
  return differ;
}

fs::path JackcessFixture() {
  const fs::path dir = FixtureDir();
  if (dir.empty()) return {};
  // The file lies in a folder beside the access fixture folder; the result is empty when either is
  // missing.
  const fs::path file = dir.parent_path() / "jackcess" / "indexCodesGeneralLegacy.mdb";
  return fs::exists(file) ? file : fs::path();
}

fs::path Access97Fixture() {
  const fs::path dir = FixtureDir();
  // Joined to the fixture folder whenever that folder exists.
  return dir.empty() ? fs::path() : dir / "testIndexCodesV1997.mdb";
}

struct KeyFixture {
  const char* name;
  // Returns the file's path, or an empty path when it is not at hand, so a test can skip it.
  fs::path (*path)();
  std::size_t at_least;  // entries
};

// at_least guards against an index read short: fewer compared entries than this fails the test
// even with no differences.
const KeyFixture kKeyFixtures[] = {
    // Every BMP character twice (two indexes), and the mixed strings.
    {"GeneralLegacy", JackcessFixture, 2 * 63487},
    {"Access97", Access97Fixture, 1000},
};

TEST(TextKeyTest, EveryStoredEntryIsRebuiltFromItsRowByteForByte) {
  for (const KeyFixture& f : kKeyFixtures) {
    SCOPED_TRACE(f.name);
    const fs::path path = f.path();
    // An absent fixture is noted on standard output and skipped rather than failed.
    if (path.empty()) {
      std::cout << f.name << ": fixture absent, skipped\n";
      continue;
    }
    std::size_t compared = 0;
    EXPECT_EQ(RebuildEveryEntry(path, compared), 0u);
    EXPECT_GE(compared, f.at_least);
  }
}

TEST(TextKeyTest, TheCheckComparesEveryKeyAndFindsThemSound) {
  for (const KeyFixture& f : kKeyFixtures) {
    SCOPED_TRACE(f.name);
    const fs::path path = f.path();
    if (path.empty()) continue;
    // The bytes before the check, compared at the end, show that checking leaves the file
    // unchanged.
    const auto before = ReadFile(path);
    const CheckResult result = CheckDatabase(path.string());
    // The message operands are evaluated only when the expectation fails, so front() is reached
    // only when something is shown.
    EXPECT_TRUE(result.report.shown().empty()) << result.report.shown().front().what.English();
    for (const sys::Text& note : result.report.notes()) {
      // No note may say a key was not compared, which means every index was checked.
      EXPECT_EQ(note.English().find("not compared"), std::string::npos) << note.English();
    }
    EXPECT_EQ(ReadFile(path), before);
  }
}

}  // namespace
}  // namespace jet::test
