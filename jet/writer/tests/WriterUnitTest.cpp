// The writer's pieces on their own: how text, dates and keys are encoded, which
// definitions and values are refused, and what is left on disk when a create
// fails.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>

#include "writer/DatabaseWriter.h"
#include "HeaderPage.h"
#include "IndexKey.h"
#include "JetProbe.h"
#include "WriterTestSupport.h"
#include "Text.h"

namespace jet::writer {
namespace {

namespace fs = std::filesystem;

// Prints each byte as two lowercase hex digits, separated by spaces, to match the expected strings
// below. For example, {0xff, 0xfe} gives "ff fe".
std::string HexOf(const ByteVector& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// ------------------------------------------------------------------ header

TEST(HeaderMask, UnmasksTheHeaderOfAFileJetMade) {
  // The test is skipped when the fixture is absent. The mask is indexed from offset 0x18, so the
  // byte at offset o is unmasked with mask[o - 0x18].
  const std::string path = (test::FixtureDir() / "emptyJet4.mdb").string();
  if (!fs::exists(path)) GTEST_SKIP() << "fixture missing: " << path;
  testing::FilePages file(path);
  const auto mask = HeaderMask();
  // The first masked bytes are the same in every Jet 4 file: 00 01 00 00 01 01.
  const std::uint8_t* page = file.page(0);
  const std::uint8_t expected[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01};
  for (std::size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(page[0x18 + i] ^ mask[i], expected[i]) << i;
  // Code page 1252 at 0x3c.
  EXPECT_EQ(page[0x3c] ^ mask[0x3c - 0x18], 0xe4);
  EXPECT_EQ(page[0x3d] ^ mask[0x3d - 0x18], 0x04);
}

// -------------------------------------------------------------------- text

struct TextCase {
  // `stored` is the expected output of HexOf for the encoded text.
  const char* name;
  std::u16string text;
  const char* stored;  // hex
};

class StoredText : public ::testing::TestWithParam<TextCase> {};

// The second argument allows compression. When compression is used, the bytes are two marker bytes
// followed by one byte per character: "Room 1" has 6 characters and gives 8 bytes. If any
// character does not fit one byte, or there are only two characters, the text stays at two bytes
// per UTF-16 unit, and a surrogate pair counts as two units.
TEST_P(StoredText, CompressesOnlyWhenEveryCharacterFitsOneByte) {
  EXPECT_EQ(HexOf(EncodeStoredText(GetParam().text, true)), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredText,
    ::testing::Values(TextCase{"Ascii", u"Room 1", "ff fe 52 6f 6f 6d 20 31"},
                      TextCase{"Latin1", u"Caf\u00e9s", "ff fe 43 61 66 e9 73"},
                      TextCase{"Chinese", u"\u5ba2\u623f", "a2 5b 3f 62"},
                      TextCase{"Mixed", u"A\u623fB", "41 00 3f 62 42 00"},
                      // Two characters gain nothing from the two marker bytes.
                      TextCase{"TooShort", u"ab", "61 00 62 00"}, TextCase{"Empty", u"", ""},
                      TextCase{"Surrogates", u"\U0001F642x", "3d d8 42 de 78 00"}),
    [](const auto& param) { return std::string(param.param.name); });

// Compression stops at 1024 characters: 1025 characters take 2 × 1025 = 2050 bytes, while 1024
// take 2 + 1024 = 1026. With compression off, the 6 characters take 12 bytes.
TEST(StoredText, LongTextStaysUncompressed) {
  const std::u16string text(1025, u'a');
  EXPECT_EQ(EncodeStoredText(text, true).size(), 2050u);
  EXPECT_EQ(EncodeStoredText(std::u16string(1024, u'a'), true).size(), 1026u);
  EXPECT_EQ(EncodeStoredText(u"Room 1", false).size(), 12u);
}

// Each input must be refused: a byte that is never valid, a sequence cut short after two and after
// three bytes' worth of lead, an overlong encoding of NUL, and an encoded UTF-16 surrogate. A
// valid three-byte sequence maps to exactly one UTF-16 unit.
TEST(StoredText, RejectsMalformedUtf8) {
  for (const char* bad : {"\xff", "\xc3", "\xe4\xb8", "\xc0\x80", "\xed\xa0\x80"}) {
    EXPECT_THROW(Utf8ToUtf16(bad), jet::Error) << HexOf(ByteVector(bad, bad + std::strlen(bad)));
  }
  EXPECT_EQ(Utf8ToUtf16("\xe5\xae\xa2"), u"\u5ba2");
}

// ------------------------------------------------------------------- dates

struct DateCase {
  DateTime t;
  double days;
};

class JetDays : public ::testing::TestWithParam<DateCase> {};

// Day 0 is 1899-12-30, and the time of day is a fraction. 2000-01-01 18:00 is day 36526 plus
// 18/24, which gives 36526.75.
TEST_P(JetDays, CountFromTheEndOf1899) { EXPECT_DOUBLE_EQ(GetParam().t.ToJetDays(), GetParam().days); }

INSTANTIATE_TEST_SUITE_P(Cases, JetDays,
                         ::testing::Values(DateCase{{1899, 12, 30, 0, 0, 0}, 0.0},
                                           DateCase{{2000, 1, 1, 0, 0, 0}, 36526.0},
                                           DateCase{{2000, 1, 1, 18, 0, 0}, 36526.75},
                                           DateCase{{1900, 1, 1, 6, 0, 0}, 2.25},
                                           // Before day 0 the time still counts away from zero.
                                           DateCase{{1899, 12, 29, 6, 0, 0}, -1.25}));

// Each date is impossible: February 29 in the non-leap year 2023, month 13, and hour 24.
TEST(JetDays, RejectsImpossibleDates) {
  EXPECT_THROW((DateTime{2023, 2, 29, 0, 0, 0}.ToJetDays()), jet::Error);
  EXPECT_THROW((DateTime{2023, 13, 1, 0, 0, 0}.ToJetDays()), jet::Error);
  EXPECT_THROW((DateTime{2023, 1, 1, 24, 0, 0}.ToJetDays()), jet::Error);
}

// -------------------------------------------------------------------- keys

struct KeyCase {
  const char* name;
  ColumnCode code;
  Value value;
  const char* key;
};

class KeyBytes : public ::testing::TestWithParam<KeyCase> {};

// Only the name and code of the column are set before AppendKeyPart appends that column's key
// bytes. The cases show that trailing spaces in text do not change the key: "T_Room" and "T_Room
// " give identical bytes.
TEST_P(KeyBytes, SortAsTheirValues) {
  ColumnLayout column;
  column.name = "c";
  column.code = GetParam().code;
  ByteVector key;
  AppendKeyPart(key, column, GetParam().value);
  EXPECT_EQ(HexOf(key), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyBytes,
    ::testing::Values(
        KeyCase{"Null", ColumnCode::kLong, Value::Null(), "00"},
        // The catalog's Id and ParentId keys as Jet writes them.
        KeyCase{"LongTwo", ColumnCode::kLong, Value::Int(2), "7f 80 00 00 02"},
        KeyCase{"LongContainer", ColumnCode::kLong, Value::Int(0x0f000000), "7f 8f 00 00 00"},
        KeyCase{"LongMinusOne", ColumnCode::kLong, Value::Int(-1), "7f 7f ff ff ff"},
        KeyCase{"Integer", ColumnCode::kInteger, Value::Int(-2), "7f 7f fe"},
        KeyCase{"Byte", ColumnCode::kByte, Value::Int(200), "7f c8"},
        KeyCase{"Currency", ColumnCode::kCurrency, Value::Money({10000}), "7f 80 00 00 00 00 00 27 10"},
        KeyCase{"DoublePositive", ColumnCode::kDouble, Value::Real(1.0), "7f bf f0 00 00 00 00 00 00"},
        KeyCase{"DoubleNegative", ColumnCode::kDouble, Value::Real(-1.0), "7f 40 0f ff ff ff ff ff ff"},
        KeyCase{"Date", ColumnCode::kDateTime, Value::Date({1899, 12, 31, 0, 0, 0}), "7f bf f0 00 00 00 00 00 00"},
        // "Databases" in the catalog's name index, as Jet writes it.
        KeyCase{"Text", ColumnCode::kText, Value::Text("Databases"), "7f 4f 4a 6d 4a 4c 4a 6b 51 6b 01 00"},
        KeyCase{"TextUnderscore", ColumnCode::kText, Value::Text("T_Room"), "7f 6d 2b 03 69 64 64 60 01 00"},
        KeyCase{"TextTrailingSpaces", ColumnCode::kText, Value::Text("T_Room  "), "7f 6d 2b 03 69 64 64 60 01 00"},
        KeyCase{"TextChinese", ColumnCode::kText, Value::Text("客房"), "7f ac fa b3 a8 01 00"},
        // The apostrophe sorts by a byte near the end, after its position.
        KeyCase{"TextApostrophe", ColumnCode::kText, Value::Text("it's"), "7f 59 6d 6b 01 01 01 01 80 0f 06 80 00"}),
    [](const auto& param) { return std::string(param.param.name); });

// A node page must hold two entries; a key as long as half a page is refused.
TEST(KeyBytes, RefusesAKeyTooLongForAnIndexPage) {
  // At four bytes per character, each 255-character column needs at least 1020 key bytes, so two
  // of them together are refused. One such column plus "b" is accepted, and Finish still succeeds
  // after the refused row.
  TableSchema t;
  t.name = "Long";
  t.columns = {{"A", ColumnType::kText, 255, false}, {"B", ColumnType::kText, 255, false}};
  t.indexes = {{"AB", {"A", "B"}, false, false}};
  auto db = DatabaseWriter::Create(testing::ScratchPath("long-key.mdb"));
  auto& table = db->AddTable(t);
  // Each unprintable character takes four bytes of its key.
  const std::string unprintables(255, '\x01');
  EXPECT_THROW(table.AddRow({Value::Text(unprintables), Value::Text(unprintables)}), jet::Error);
  EXPECT_NO_THROW(table.AddRow({Value::Text(unprintables), Value::Text("b")}));
  db->Finish();
}

// ------------------------------------------------------------- definitions

TableSchema Simple() {
  // A valid base definition: an autonumber Long primary key plus a 20-character Name. The index
  // fields are name, columns, primary and unique.
  TableSchema t;
  t.name = "T";
  t.columns = {{"Id", ColumnType::kLong, 0, true}, {"Name", ColumnType::kText, 20, false}};
  t.indexes = {{"PrimaryKey", {"Id"}, true, false}};
  return t;
}

struct BadDefinition {
  // `change` turns a copy of Simple() into a definition the writer must refuse.
  const char* name;
  void (*change)(TableSchema&);
};

class RefusedDefinition : public ::testing::TestWithParam<BadDefinition> {};

// The second AddTable reuses the name "T". Table names must be unique ignoring case, so its
// success also shows that the refused table registered no name.
TEST_P(RefusedDefinition, IsRejectedBeforeAnythingIsWritten) {
  const std::string path = testing::ScratchPath("refused.mdb");
  auto db = DatabaseWriter::Create(path);
  TableSchema def = Simple();
  GetParam().change(def);
  EXPECT_THROW(db->AddTable(def), jet::Error);
  // The database stays usable.
  db->AddTable(Simple()).AddRow({Value::Null(), Value::Text("ok")});
  db->Finish();
  EXPECT_TRUE(fs::exists(path));
}

// The cases refuse names that are empty, non-ASCII, contain an apostrophe or start with MSys, and
// tables with no columns. A text length must be between 1 and 255. Autonumber is refused on Text
// and on a second column. An index is refused when it names a missing column, covers a Yes/No or
// Memo column, has no columns, or is a second primary key.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDefinition,
    ::testing::Values(
        BadDefinition{"EmptyTableName", [](TableSchema& d) { d.name = ""; }},
        BadDefinition{"ChineseTableName", [](TableSchema& d) { d.name = "房间"; }},
        BadDefinition{"QuoteInName", [](TableSchema& d) { d.name = "it's"; }},
        BadDefinition{"SystemPrefix", [](TableSchema& d) { d.name = "MSysThing"; }},
        BadDefinition{"NoColumns", [](TableSchema& d) { d.columns.clear(); d.indexes.clear(); }},
        BadDefinition{"DuplicateColumn", [](TableSchema& d) { d.columns.push_back(d.columns[1]); }},
        BadDefinition{"TextTooLong", [](TableSchema& d) { d.columns[1].text_length = 256; }},
        BadDefinition{"TextZero", [](TableSchema& d) { d.columns[1].text_length = 0; }},
        BadDefinition{"AutoNumberOnText", [](TableSchema& d) { d.columns[1].auto_number = true; }},
        BadDefinition{"TwoAutoNumbers",
                      [](TableSchema& d) { d.columns.push_back({"Id2", ColumnType::kLong, 0, true}); }},
        BadDefinition{"IndexOnMissingColumn", [](TableSchema& d) { d.indexes[0].columns = {"Nope"}; }},
        BadDefinition{"IndexOnYesNo",
                      [](TableSchema& d) {
                        d.columns.push_back({"Y", ColumnType::kBoolean, 0, false});
                        d.indexes.push_back({"Y", {"Y"}, false, false});
                      }},
        BadDefinition{"IndexOnMemo",
                      [](TableSchema& d) {
                        d.columns.push_back({"M", ColumnType::kMemo, 0, false});
                        d.indexes.push_back({"M", {"M"}, false, false});
                      }},
        BadDefinition{"TwoPrimaryKeys", [](TableSchema& d) { d.indexes.push_back({"P2", {"Id"}, true, false}); }},
        BadDefinition{"IndexWithoutColumns", [](TableSchema& d) { d.indexes[0].columns.clear(); }}),
    [](const auto& param) { return std::string(param.param.name); });

// "t" differs from "T" only in case, so it counts as a duplicate.
TEST(RefusedDefinition, TableNamesAreUniqueIgnoringCase) {
  auto db = DatabaseWriter::Create(testing::ScratchPath("dupe.mdb"));
  db->AddTable(Simple());
  TableSchema again = Simple();
  again.name = "t";
  EXPECT_THROW(db->AddTable(again), jet::Error);
}

// ------------------------------------------------------------------ values

TableSchema EveryType() {
  // One column of each ColumnType. L is the autonumber, and S allows at most 3 characters.
  TableSchema t;
  t.name = "V";
  t.columns = {{"L", ColumnType::kLong, 0, true},     {"I", ColumnType::kInteger, 0, false},
               {"B", ColumnType::kByte, 0, false},    {"C", ColumnType::kCurrency, 0, false},
               {"D", ColumnType::kDouble, 0, false},  {"T", ColumnType::kDateTime, 0, false},
               {"Y", ColumnType::kBoolean, 0, false}, {"S", ColumnType::kText, 3, false},
               {"M", ColumnType::kMemo, 0, false}};
  return t;
}

struct BadValue {
  const char* name;
  std::size_t column;
  Value value;
};

class RefusedValue : public ::testing::TestWithParam<BadValue> {};

// Apart from the bad value, the row holds default-constructed Values. After the refusal the row
// count stays 0, and the next good row still receives autonumber 1.
TEST_P(RefusedValue, LeavesTheTableUnchanged) {
  const std::string path = testing::ScratchPath("values.mdb");
  auto db = DatabaseWriter::Create(path);
  auto& table = db->AddTable(EveryType());
  std::vector<Value> row(9);
  row[GetParam().column] = GetParam().value;
  EXPECT_THROW(table.AddRow(row), jet::Error);
  EXPECT_EQ(table.row_count(), 0u);
  // The refused row used no autonumber.
  EXPECT_EQ(table.AddRow(std::vector<Value>(9)), 1);
  db->Finish();
}

// Values are refused when out of range (Byte outside 0..255, Integer above 32767, 0 for the Long
// autonumber), when the type does not match the column (no conversion from text to number, or from
// number to Yes/No or Currency), when text is too long for S, and for NaN, February 30 and bad
// UTF-8 in the memo.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedValue,
    ::testing::Values(BadValue{"ByteTooBig", 2, Value::Int(256)}, BadValue{"ByteNegative", 2, Value::Int(-1)},
                      BadValue{"IntegerTooBig", 1, Value::Int(32768)},
                      BadValue{"LongTooSmall", 0, Value::Int(0)},
                      BadValue{"TextForNumber", 1, Value::Text("12")},
                      BadValue{"NumberForText", 7, Value::Int(12)},
                      BadValue{"TextTooLong", 7, Value::Text("abcd")},
                      BadValue{"ChineseTextTooLong", 7, Value::Text("一二三四")},
                      BadValue{"NotANumber", 4, Value::Real(std::numeric_limits<double>::quiet_NaN())},
                      BadValue{"BadDate", 5, Value::Date({2021, 2, 30, 0, 0, 0})},
                      BadValue{"NumberForBool", 6, Value::Int(1)},
                      BadValue{"NumberForCurrency", 3, Value::Int(1)},
                      BadValue{"BadUtf8", 8, Value::Text("\xff")}),
    [](const auto& param) { return std::string(param.param.name); });

// EveryType has 9 columns, so a row of 8 values is refused.
TEST(RefusedValue, RowWithWrongNumberOfValues) {
  auto db = DatabaseWriter::Create(testing::ScratchPath("count.mdb"));
  auto& table = db->AddTable(EveryType());
  EXPECT_THROW(table.AddRow(std::vector<Value>(8)), jet::Error);
}

// 20 columns of 255 characters make a row too large for a page and are refused, while 20 columns
// of 100 characters fit.
TEST(RefusedValue, RowLargerThanAPage) {
  TableSchema t;
  t.name = "Wide";
  for (int i = 0; i < 20; ++i) t.columns.push_back({"C" + std::to_string(i), ColumnType::kText, 255, false});
  auto db = DatabaseWriter::Create(testing::ScratchPath("wide.mdb"));
  auto& table = db->AddTable(t);
  EXPECT_THROW(table.AddRow(std::vector<Value>(20, Value::Text(std::string(255, 'x')))), jet::Error);
  EXPECT_NO_THROW(table.AddRow(std::vector<Value>(20, Value::Text(std::string(100, 'x')))));
}

// An explicit value is accepted as given. The next null then gets the largest value so far plus
// one: 10 + 1 = 11.
TEST(AutoNumber, FollowsTheLargestGivenValue) {
  auto db = DatabaseWriter::Create(testing::ScratchPath("auto.mdb"));
  auto& table = db->AddTable(Simple());
  EXPECT_EQ(table.AddRow({Value::Null(), Value::Null()}), 1);
  EXPECT_EQ(table.AddRow({Value::Int(10), Value::Null()}), 10);
  EXPECT_EQ(table.AddRow({Value::Null(), Value::Null()}), 11);
}

// With autonumber off, a null Id is refused by the primary key, and the table stays empty.
TEST(UniqueIndex, RefusesARowWithoutPrimaryKey) {
  TableSchema t = Simple();
  t.columns[0].auto_number = false;
  auto db = DatabaseWriter::Create(testing::ScratchPath("required.mdb"));
  auto& table = db->AddTable(t);
  EXPECT_THROW(table.AddRow({Value::Null(), Value::Text("a")}), jet::Error);
  EXPECT_EQ(table.row_count(), 0u);
}

// Each AddRow succeeds, so duplicates in a unique index are found only when Finish builds the
// indexes. Finish then fails and leaves no file.
TEST(UniqueIndex, DuplicateKeysFailTheWholeDatabase) {
  const std::string path = testing::ScratchPath("duplicate.mdb");
  TableSchema t = Simple();
  t.columns.push_back({"Code", ColumnType::kInteger, 0, false});
  t.indexes.push_back({"Code", {"Code"}, false, true});
  auto db = DatabaseWriter::Create(path);
  auto& table = db->AddTable(t);
  table.AddRow({Value::Null(), Value::Null(), Value::Int(5)});
  table.AddRow({Value::Null(), Value::Null(), Value::Int(6)});
  table.AddRow({Value::Null(), Value::Null(), Value::Int(5)});
  EXPECT_THROW(db->Finish(), jet::Error);
  EXPECT_FALSE(fs::exists(path));
}

// A unique index that is not the primary key accepts any number of nulls.
TEST(UniqueIndex, NullsMayRepeatOutsideThePrimaryKey) {
  TableSchema t = Simple();
  t.columns.push_back({"Code", ColumnType::kInteger, 0, false});
  t.indexes.push_back({"Code", {"Code"}, false, true});
  auto db = DatabaseWriter::Create(testing::ScratchPath("nulls.mdb"));
  auto& table = db->AddTable(t);
  table.AddRow({Value::Null(), Value::Null(), Value::Null()});
  table.AddRow({Value::Null(), Value::Null(), Value::Null()});
  EXPECT_NO_THROW(db->Finish());
}

// ------------------------------------------------------------- the file

TEST(CreatedFile, AppearsOnlyWhenFinished) {
  // Dropping the writer without Finish leaves neither the database nor any partial file in the
  // folder.
  const std::string path = testing::ScratchPath("unfinished.mdb");
  {
    auto db = DatabaseWriter::Create(path);
    db->AddTable(Simple()).AddRow({Value::Null(), Value::Text("a")});
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path()));
}

// The old 3-byte file stays untouched while a writer is open, and also after that writer is
// abandoned. It is replaced only when Finish runs.
TEST(CreatedFile, ReplacesAnOlderFileOnlyAtTheEnd) {
  const std::string path = testing::ScratchPath("replace.mdb");
  std::ofstream(path) << "old";
  {
    auto db = DatabaseWriter::Create(path);
    EXPECT_EQ(fs::file_size(path), 3u);
  }
  EXPECT_EQ(fs::file_size(path), 3u);
  auto db = DatabaseWriter::Create(path);
  db->Finish();
  EXPECT_GT(fs::file_size(path), 3u);
}

TEST(CreatedFile, MissingFolderIsAnError) {
  EXPECT_THROW(DatabaseWriter::Create(testing::ScratchPath("x") + "/no/such/folder/a.mdb"), std::runtime_error);
}

// Once Finish has run, both a second Finish and AddTable throw.
TEST(CreatedFile, FinishTwiceIsAnError) {
  auto db = DatabaseWriter::Create(testing::ScratchPath("twice.mdb"));
  db->Finish();
  EXPECT_THROW(db->Finish(), jet::Error);
  EXPECT_THROW(db->AddTable(Simple()), jet::Error);
}

// Index entries beyond the memory budget are sorted through scratch files;
// the tree must come out the same and the scratch files must go.
TEST(IndexSorting, SpillsToScratchFilesAndCleansUp) {
  // A 4096-byte budget forces index entries out to scratch files. Since 7919 shares no factor with
  // 20011, the 20000 values of i × 7919 mod 20011 are all distinct and out of order: i = 1 gives
  // -2081 and i = 2 gives 5838.
  const std::string path = testing::ScratchPath("spill.mdb");
  WriterOptions options;
  options.index_memory_budget = 4096;  // a few hundred entries per run
  auto db = DatabaseWriter::Create(path, options);
  TableSchema t;
  t.name = "Spill";
  t.columns = {{"Id", ColumnType::kLong, 0, true}, {"Scattered", ColumnType::kLong, 0, false}};
  t.indexes = {{"PrimaryKey", {"Id"}, true, false}, {"Scattered", {"Scattered"}, false, false}};
  auto& table = db->AddTable(t);
  constexpr int kRows = 20000;
  for (int i = 0; i < kRows; ++i) table.AddRow({Value::Null(), Value::Int((i * 7919L) % 20011 - 10000)});
  db->Finish();
  // Only the database may remain in the folder, so every scratch file and the partial file must be
  // gone.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
  // Both indexes are read back from the file. Each walk must report no problems and exactly kRows
  // entries.
  testing::FilePages file(path);
  const auto tables = testing::UserTableDefinitions(file);
  ASSERT_EQ(tables.size(), 1u);
  const auto info = testing::ReadTableDefinition(file, tables[0]);
  for (const auto& index : info.indexes) {
    const auto walk = testing::WalkIndex(file, tables[0], index.root);
    EXPECT_TRUE(walk.problems.empty()) << walk.problems.front();
    EXPECT_EQ(walk.entries.size(), static_cast<std::size_t>(kRows));
  }
}

}  // namespace
}  // namespace jet::writer
