// Databases written here must read back, value for value, through the two
// independent readers: mdbtools (mdb-export, mdb-schema, mdb-count) and
// mdb-reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "jet/Check.h"
#include "writer/DatabaseWriter.h"

namespace jet::writer {
namespace {

// The table every case writes: each column type, several indexes.
TableSchema AllTypesTable() {
  // Column order here is the order of every row vector below: Id first as the autonumber, then one
  // column of each type. Name holds 100 characters, which ExtremeRow fills exactly.
  TableSchema t;
  t.name = "AllTypes";
  t.columns = {
      {"Id", ColumnType::kLong, 0, true},         {"Small", ColumnType::kInteger, 0, false},
      {"Tiny", ColumnType::kByte, 0, false},      {"Big", ColumnType::kLong, 0, false},
      {"Price", ColumnType::kCurrency, 0, false}, {"Ratio", ColumnType::kDouble, 0, false},
      {"Stamp", ColumnType::kDateTime, 0, false}, {"Flag", ColumnType::kBoolean, 0, false},
      {"Name", ColumnType::kText, 100, false},    {"Note", ColumnType::kMemo, 0, false},
  };
  // The indexes are a primary key, single-column indexes over a Long and a DateTime, and one
  // two-column index, so that composite keys get written too.
  t.indexes = {{"PrimaryKey", {"Id"}, true, false},
               {"Big", {"Big"}, false, false},
               {"SmallTiny", {"Small", "Tiny"}, false, false},
               {"Stamp", {"Stamp"}, false, false}};
  return t;
}

// kTypical mixes values with scattered nulls and kLongMemos writes memos of many repeats. kNulls
// leaves every column but Id null, kExtremes cycles through each type's bounds, and kNoMemos
// leaves every memo null.
enum class Profile { kTypical, kLongMemos, kNulls, kExtremes, kNoMemos };

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Memo texts of every storage form: inline, one long-value row, a chain.
std::string MemoFor(int i, Profile profile) {
  if (profile == Profile::kLongMemos) {
    // 1 to 5 pages of text, Chinese (two bytes a character) or plain.
    const int pieces = 120 + (i * 379) % 1900;
    return i % 2 == 0 ? Repeat("长备注文本", pieces) + std::to_string(i) : Repeat("long memo text ", pieces);
  }
  // Six rows in turn get a short memo, a short non-ASCII one, a medium one, a longer non-ASCII
  // one, an empty or very long one, and a one-character one.
  switch (i % 6) {
    case 0: return "short";
    case 1: return "房间备注 " + std::to_string(i);
    case 2: return Repeat("medium length memo, ", 10 + i % 40);
    case 3: return Repeat("中等长度的备注。", 20 + i % 30);
    // Only rows 4, 64, 124 and so on get the 28-character piece 300 times, 8400 characters. The
    // other rows of this kind get an empty string, not null.
    case 4: return i % 60 == 4 ? Repeat("a chain of long-value pages ", 300) : "";
    default: return "x";
  }
}

std::vector<Value> TypicalRow(int i, Profile profile) {
  const bool nulls = profile == Profile::kNulls;
  // In kNulls every value passes through as null. Otherwise only the rows picked by each column's
  // own modulus do.
  auto maybe = [nulls](bool is_null, Value v) { return nulls || is_null ? Value::Null() : std::move(v); };
  // i is widened first: at 40000 rows, i * 104729 is past the range of int. The result lies in
  // -1000000..1000002; for example, i = 10 gives 1047290 - 1000000 = 47290.
  const std::int64_t big = (static_cast<std::int64_t>(i) * 104729) % 2000003 - 1000000;
  const std::string name = i % 4 == 0 ? "客房 " + std::to_string(i) : "Room " + std::to_string(i) + ", east";
  // Every eleventh row also gets a null memo, so even the memo profiles mix null and present
  // memos.
  const bool no_memo = profile == Profile::kNoMemos || i % 11 == 10;
  // Id stays null because the writer assigns it. Small stays within -1000..999 and Tiny within
  // 0..255. Price is in ten-thousandths, so i = 1 is -248.7655. Ratio steps by 0.25, which doubles
  // hold exactly. Days stop at 28, so every date is valid.
  return {
      Value::Null(),
      maybe(i % 7 == 3, Value::Int((i * 37) % 2000 - 1000)),
      maybe(i % 9 == 4, Value::Int((i * 13) % 256)),
      maybe(false, Value::Int(big)),
      maybe(i % 5 == 2, Value::Money({(static_cast<std::int64_t>(i) * 12345) % 10000000 - 2500000})),
      maybe(false, Value::Real((i % 400) * 0.25 - 37.5)),
      maybe(i % 8 == 5, Value::Date({1990 + i % 40, 1 + i % 12, 1 + i % 28, i % 24, (i * 7) % 60, (i * 11) % 60})),
      maybe(false, Value::Bool(i % 3 == 0)),
      maybe(i % 10 == 6, Value::Text(name)),
      maybe(no_memo, Value::Text(MemoFor(i, profile))),
  };
}

std::vector<Value> ExtremeRow(int i) {
  struct Edge {
    std::int64_t small, tiny, big, price;
    double ratio;
    DateTime stamp;
    std::string name;
  };
  // Each entry holds the bounds or near-bounds of a type: the Integer, Byte and Long limits, very
  // large and very small doubles, dates from 1900 to 2099 with a leap day, and names that are
  // empty, full or non-ASCII.
  static const std::vector<Edge> kEdges = {
      {-32768, 0, INT32_MIN, INT64_MIN + 1, -1.5e300, {1900, 1, 1, 0, 0, 0}, ""},
      {32767, 255, INT32_MAX, INT64_MAX, 1.5e300, {2099, 12, 31, 23, 59, 59}, std::string(100, 'W')},
      {0, 1, 0, 0, 0.0, {1970, 1, 1, 0, 0, 0}, Repeat("中", 100)},
      {-1, 128, -1, -1, -0.001, {1999, 12, 31, 12, 0, 0}, "a"},
      {1, 127, 1, 1, 4.9e-300, {2000, 2, 29, 6, 30, 15}, "ab"},
      // Characters beyond the Basic Multilingual Plane are stored as pairs.
      {256, 2, 65536, 10000, 123456789.125, {1955, 7, 4, 18, 45, 1}, "Ünïcödé ✓ 𝄞 and 🙂"},
  };
  // Rows cycle through the six edges, so 12 rows write each edge twice, once with each Flag value.
  const Edge& e = kEdges[static_cast<std::size_t>(i) % kEdges.size()];
  // Name and Note get the same text, so the memo storage sees the same edge strings as the Text
  // column.
  return {Value::Null(),        Value::Int(e.small),     Value::Int(e.tiny),
          Value::Int(e.big),    Value::Money({e.price}), Value::Real(e.ratio),
          Value::Date(e.stamp), Value::Bool(i % 2 == 0), Value::Text(e.name),
          Value::Text(e.name)};
}

std::vector<Value> MakeRow(int i, Profile profile) {
  return profile == Profile::kExtremes ? ExtremeRow(i) : TypicalRow(i, profile);
}

struct Case {
  const char* name;
  int rows;
  Profile profile;
};

class ReaderAgreement : public ::testing::TestWithParam<Case> {
 protected:
  // Writes the case's database; returns the rows as they should read back.
  std::vector<std::vector<Value>> WriteDatabase() {
    const Case& c = GetParam();
    // Each case writes its own file, named after the case, so that cases do not overwrite each
    // other.
    path_ = testing::ScratchPath(std::string(c.name) + ".mdb");
    auto db = DatabaseWriter::Create(path_);
    auto& table = db->AddTable(AllTypesTable());
    std::vector<std::vector<Value>> written;
    for (int i = 0; i < c.rows; ++i) {
      std::vector<Value> row = MakeRow(i, c.profile);
      const std::int64_t id = table.AddRow(row);
      // The null Id in the expected row is replaced by the number AddRow assigned, so the expected
      // rows compare equal to the autonumbers a reader returns.
      row[0].SetInt(id);
      written.push_back(std::move(row));
    }
    // A neighbour table without variable-length columns, whose rows have no
    // offset table.
    TableSchema other;
    // The second table has only fixed-length columns, with a single row that the export test reads
    // back.
    other.name = "Other";
    other.columns = {{"Key", ColumnType::kLong, 0, false}, {"Done", ColumnType::kBoolean, 0, false}};
    db->AddTable(other).AddRow({Value::Int(7), Value::Bool(true)});
    db->Finish();
    return written;
  }
  std::string path_;
};

// The engine's own check finds every structure of the file in agreement:
// maps, pages, rows, long values, counts and autonumbers.
TEST_P(ReaderAgreement, TheCheckFindsItSound) {
  // Each test writes the database again, so every test runs on its own fresh file.
  const auto written = WriteDatabase();
  const jet::CheckResult result = jet::CheckDatabase(path_);
  std::string problems;
  // Problems are collected into one message, so that a failure shows every reported problem at
  // once.
  for (const jet::Problem& p : result.report.shown()) problems += p.table + ": " + p.what.English() + "\n";
  EXPECT_TRUE(result.report.ok()) << problems;
  // Zero unused pages means that the check found a use for every page the writer put in the file.
  EXPECT_EQ(result.summary.unused_pages, 0u);
}

TEST_P(ReaderAgreement, MdbExportReadsEveryValue) {
  if (!test::OnPath("mdb-export")) GTEST_SKIP() << "mdbtools (mdb-export) is not installed";
  const auto written = WriteDatabase();
  testing::ExpectRows(testing::ReadWithMdbExport(path_, "AllTypes"), written, AllTypesTable().columns,
                      testing::Reader::kMdbExport);
  const auto other = testing::ReadWithMdbExport(path_, "Other");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0][0].text, "7");
  // The Done value of true is expected to export as "1".
  EXPECT_EQ(other[0][1].text, "1");
}

TEST_P(ReaderAgreement, MdbReaderReadsEveryValue) {
  if (!test::HaveMdbReader()) GTEST_SKIP() << "mdb-reader (node, tests/tools) is not installed";
  const auto written = WriteDatabase();
  testing::ExpectRows(testing::ReadWithMdbReader(path_, "AllTypes"), written, AllTypesTable().columns,
                      testing::Reader::kMdbReader);
}

TEST_P(ReaderAgreement, MdbToolsSeeTablesCountsAndSchema) {
  if (!test::OnPath("mdb-tables")) GTEST_SKIP() << "mdbtools is not installed";
  WriteDatabase();
  EXPECT_EQ(test::Run({"mdb-tables", "-1", path_}).out, "AllTypes\nOther\n");
  // mdb-count reads the row count from the file, which must match the rows the case wrote,
  // including 0 for Empty.
  EXPECT_EQ(test::Run({"mdb-count", path_, "AllTypes"}).out, std::to_string(GetParam().rows) + "\n");
  EXPECT_EQ(test::Run({"mdb-ver", path_}).out, "JET4\n");
  const std::string schema = test::Run({"mdb-schema", "--indexes", "-T", "AllTypes", path_, "mysql"}).out;
  // The fragments match mdb-schema's mysql output, tabs included. Currency and Double are both
  // expected there as float, and the autonumber as auto_increment.
  for (const char* fragment :
       {"`Id`\t\t\tint not null auto_increment unique", "`Small`\t\t\tsmallint", "`Tiny`\t\t\ttinyint",
        "`Big`\t\t\tint", "`Price`\t\t\tfloat", "`Ratio`\t\t\tfloat", "`Stamp`\t\t\tdatetime",
        "`Flag`\t\t\tboolean", "`Name`\t\t\tvarchar (100)", "`Note`\t\t\ttext", "ADD PRIMARY KEY (`Id`)",
        "ADD INDEX `Big` (`Big`)", "ADD INDEX `SmallTiny` (`Small`, `Tiny`)", "ADD INDEX `Stamp` (`Stamp`)"}) {
    EXPECT_NE(schema.find(fragment), std::string::npos) << "missing: " << fragment << "\n" << schema;
  }
  // The Access flavour names the column types themselves.
  const std::string access = test::Run({"mdb-schema", "-T", "AllTypes", path_}).out;
  for (const char* fragment : {"[Id]\t\t\tLong Integer", "[Small]\t\t\tInteger", "[Tiny]\t\t\tByte",
                               "[Price]\t\t\tCurrency", "[Ratio]\t\t\tDouble", "[Stamp]\t\t\tDateTime",
                               "[Flag]\t\t\tBoolean", "[Name]\t\t\tText (100)", "[Note]\t\t\tMemo/Hyperlink"}) {
    EXPECT_NE(access.find(fragment), std::string::npos) << "missing: " << fragment << "\n" << access;
  }
}

// So many columns that the table definition takes several pages.
TEST(WideTable, DefinitionSpanningPagesReadsBack) {
  const bool have_export = test::OnPath("mdb-export");
  const bool have_reader = !!test::HaveMdbReader();
  if (!have_export && !have_reader) GTEST_SKIP() << "neither mdbtools nor mdb-reader is installed";
  TableSchema wide;
  wide.name = "Wide";
  // 200 Long columns with long names, which the comment above says take the definition over
  // several pages.
  for (int c = 0; c < 200; ++c) {
    wide.columns.push_back({"A_rather_long_column_name_" + std::to_string(c), ColumnType::kLong, 0, false});
  }
  // Indexing the first and the last column means that index column numbers are resolved at both
  // ends of the long definition.
  wide.indexes = {{"First", {wide.columns[0].name}, false, false}, {"Last", {wide.columns[199].name}, false, false}};
  const std::string path = testing::ScratchPath("wide.mdb");
  std::vector<std::vector<Value>> written;
  {
    // The writer's scope ends before the file is read back.
    auto db = DatabaseWriter::Create(path);
    auto& table = db->AddTable(wide);
    for (int r = 0; r < 50; ++r) {
      std::vector<Value> row;
      // Every value is r * 1000 + c, so each cell is distinct, and a column or row read from the
      // wrong place shows up.
      for (int c = 0; c < 200; ++c) row.push_back(Value::Int(r * 1000 + c));
      table.AddRow(row);
      written.push_back(std::move(row));
    }
    db->Finish();
  }
  if (have_export) {
    testing::ExpectRows(testing::ReadWithMdbExport(path, "Wide"), written, wide.columns, testing::Reader::kMdbExport);
  }
  if (have_reader) {
    testing::ExpectRows(testing::ReadWithMdbReader(path, "Wide"), written, wide.columns, testing::Reader::kMdbReader);
  }
}

// Each case's name becomes its test name. ManyPages writes 40000 rows with no memos, enough data
// pages to need an inline map's replacement.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderAgreement,
    ::testing::Values(Case{"Empty", 0, Profile::kTypical}, Case{"OneRow", 1, Profile::kTypical},
                      Case{"ThousandsOfRows", 6000, Profile::kTypical},
                      Case{"LongMemos", 40, Profile::kLongMemos}, Case{"AllNull", 300, Profile::kNulls},
                      Case{"Extremes", 12, Profile::kExtremes},
                      // More data pages than an inline usage map can hold.
                      Case{"ManyPages", 40000, Profile::kNoMemos}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace jet::writer
