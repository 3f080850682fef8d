/*
 * Tests the ADO layer from its text helpers up to a live connection. Connection strings are parsed
 * by key as OLE DB reads them, and a quoted value must parse back whole. OLE error descriptions
 * are trimmed for display. COM apartment entries nest, and components refuse to exist outside an
 * apartment. A connection to a sample database runs statements and reports errors. The database
 * tests enter an apartment per test in the fixture.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ado/ADODB.h"
#include "ado/ConnectionString.h"
#include "com/ComObj.h"
#include "tool/SampleDatabase.h"
#include "TempFolder.h"

namespace {

// An empty value means the key is absent from the string, as opposed to present with an empty
// value.
struct ParseCase {
  const char* name;
  const char* text;
  const char* key;
  std::optional<std::string> value;
};

class ConnectionStringParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConnectionStringParse, FindsTheValueAsOleDbDoes) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(ado::ConnectionString::Parse(c.text).Get(c.key), c.value);
}

// Both traits the parser must handle are in it: a blank before the semicolon after the path, and a
// password key with nothing after its equals sign at the very end.
const char* const kProgramString =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/client/Client.mdb ;Persist Security "
    "Info=False;Jet OLEDB:Database Password=";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringParse,
    ::testing::Values(
        ParseCase{"BlankAfterThePathIsDropped", kProgramString, "Data Source",
                  "/opt/client/Client.mdb"},
        ParseCase{"EmptyPassword", kProgramString, "Jet OLEDB:Database Password", ""},
        ParseCase{"KeysIgnoreCase", kProgramString, "PROVIDER", "Microsoft.Jet.OLEDB.4.0"},
        ParseCase{"BlanksAroundKeys", " Data Source = /a b/c.mdb ; x=1", "data source",
                  "/a b/c.mdb"},
        ParseCase{"QuotedValueKeepsSemicolons", "Data Source=\"/a;b/c.mdb\";x=1", "Data Source",
                  "/a;b/c.mdb"},
        ParseCase{"SingleQuotes", "Data Source='/a/c.mdb'", "Data Source", "/a/c.mdb"},
        ParseCase{"DoubledEqualsInAKey", "a==b=1", "a=b", "1"},
        ParseCase{"LastOneCounts", "x=1;x=2", "x", "2"},
        ParseCase{"Missing", kProgramString, "User ID", std::nullopt},
        ParseCase{"EmptyPairsAreSkipped", ";;x=1;;", "x", "1"},
        ParseCase{"DoubledQuoteInsideQuotes", "x=\"a\"\"b';c\";y=1", "x", "a\"b';c"},
        ParseCase{"DoubledSingleQuoteInsideSingleQuotes", "x='it''s'", "x", "it's"},
        ParseCase{"QuotedBlanksKept", "x=\" a \" ;y=1", "x", " a "}),
    [](const auto& param) { return std::string(param.param.name); });

// Parsing refuses the unclosed quote by throwing, rather than taking the rest of the string as the
// value.
TEST(ConnectionStringParse, RefusesAnUnclosedQuote) {
  EXPECT_THROW(ado::ConnectionString::Parse("Data Source=\"/a/c.mdb"), rtl::Exception);
}

// Whatever a folder is called, its path comes back whole from the string, and
// an ordinary path is written as it is.
struct QuoteCase {
  const char* name;
  const char* value;
  const char* written;
};

class ConnectionStringQuote : public ::testing::TestWithParam<QuoteCase> {};

// The written value is put in the middle of a full string and read back. Without quoting, a
// semicolon in the path would end the value early and start a second "Data Source". The check on
// the key after it shows the quoted value ended exactly where it should.
TEST_P(ConnectionStringQuote, WritesTheValueSoThatItParsesBackWhole) {
  const QuoteCase& c = GetParam();
  const std::string written = ado::ConnectionString::QuoteValue(c.value);
  EXPECT_EQ(written, c.written);
  const std::string text = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + written +
                           " ;Persist Security Info=False;Jet OLEDB:Database Password=";
  EXPECT_EQ(ado::ConnectionString::Parse(text).Get("Data Source"), c.value);
  EXPECT_EQ(ado::ConnectionString::Parse(text).Get("Persist Security Info"), "False");
}

// Plain, blank-inside and non-ASCII paths are written unchanged. A semicolon, a leading or
// trailing blank, or a quote needs quoting. A value holding a double quote but no single one takes
// single quotes. With both kinds it takes double quotes, the inner double quote doubled.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringQuote,
    ::testing::Values(
        QuoteCase{"Plain", "/opt/client/Client.mdb", "/opt/client/Client.mdb"},
        QuoteCase{"InnerBlanksAndEquals", "/a b/x=1/Client.mdb", "/a b/x=1/Client.mdb"},
        QuoteCase{"Chinese", "/客户端/Client.mdb", "/客户端/Client.mdb"},
        QuoteCase{"Semicolon", "/x;Data Source=/other/Client.mdb",
                  "\"/x;Data Source=/other/Client.mdb\""},
        QuoteCase{"DoubleQuote", "/a\"b/Client.mdb", "'/a\"b/Client.mdb'"},
        QuoteCase{"SingleQuote", "/it's/Client.mdb", "\"/it's/Client.mdb\""},
        QuoteCase{"BothQuotes", "/a\"b'c;/Client.mdb", "\"/a\"\"b'c;/Client.mdb\""},
        QuoteCase{"LeadingBlank", " /a/Client.mdb", "\" /a/Client.mdb\""},
        QuoteCase{"TrailingTab", "/a/Client.mdb\t", "\"/a/Client.mdb\t\""}),
    [](const auto& param) { return std::string(param.param.name); });

struct ErrorTextCase {
  const char* description;
  unsigned code;
  const char* shown;
};

class OleErrorText : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(OleErrorText, DropsTrailingBlanksControlsAndFullStops) {
  EXPECT_EQ(ado::OleErrorText(GetParam().description, GetParam().code), GetParam().shown);
}

// Full stops, blanks and line breaks are trimmed only from the end, so "a.b" keeps its inner stop.
// When nothing is left and the code has no system message, the code stands in as eight uppercase
// hex digits.
INSTANTIATE_TEST_SUITE_P(Cases, OleErrorText,
                         ::testing::Values(ErrorTextCase{"cannot find the table 'T_Room'.",
                                                         0x80004005U,
                                                         "cannot find the table 'T_Room'"},
                                           ErrorTextCase{"Disk full. \r\n..", 1, "Disk full"},
                                           ErrorTextCase{"a.b", 1, "a.b"},
                                           // No description, and no system message for the code.
                                           ErrorTextCase{" . ", 0xA0000ABCU, "OLE error A0000ABC"}));

// Without a description the system's message for the code stands in, cleaned
// the same way (each system has its own words: Wine's differ from Windows').
TEST(OleErrorTextWithoutDescription, IsTheSystemsMessageForTheCode) {
  const std::string text = ado::OleErrorText("\r\n", 0x80004005U);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text, "OLE error 80004005");
  EXPECT_NE(text.back(), '.');
  EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
#ifndef _WIN32
  EXPECT_EQ(text, "Unspecified error");
#endif
}

// The first entry returns S_OK and a second of the same kind S_FALSE. An entry of the other kind
// fails with RPC_E_CHANGED_MODE and adds no depth, so two uninitialize calls bring the depth back
// to zero.
TEST(Com, EntriesNestAndTheApartmentKindCannotChange) {
  ASSERT_EQ(com::ApartmentDepth(), 0);
  EXPECT_EQ(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED), com::S_OK);
  EXPECT_EQ(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED), com::S_FALSE);
  EXPECT_EQ(com::CoInitializeEx(nullptr, com::COINIT_MULTITHREADED), com::RPC_E_CHANGED_MODE);
  com::CoUninitialize();
  com::CoUninitialize();
  EXPECT_EQ(com::ApartmentDepth(), 0);
  com::CoUninitialize();  // one too many does no harm
  EXPECT_EQ(com::ApartmentDepth(), 0);
}

// With no apartment entered, constructing either component throws EOleSysError.
TEST(Ado, ComponentsCannotBeCreatedOutsideAnApartment) {
  ASSERT_EQ(com::ApartmentDepth(), 0);
  EXPECT_THROW(ado::TADOConnection(), ado::EOleSysError);
  EXPECT_THROW(ado::TADOQuery(), ado::EOleSysError);
}

// Each test runs inside an apartment of its own and gets a fresh temporary folder for its
// database.
class AdoConnection : public ::testing::Test {
 protected:
  void SetUp() override { com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED); }
  void TearDown() override { com::CoUninitialize(); }
  tarvex::test::TempFolder dir;
};

// Only the Jet provider opens. The message for any other carries no trailing full stop, and the
// connection stays closed.
TEST_F(AdoConnection, AnotherProviderIsRefused) {
  ado::TADOConnection connection;
  connection.ConnectionString = "Provider=SQLOLEDB;Data Source=x";
  try {
    connection.Open("", "");
    FAIL() << "opened with another provider";
  } catch (const ado::EOleException& error) {
    EXPECT_EQ(std::string(error.what()), "Provider cannot be found. It may not be properly installed");
  }
  EXPECT_FALSE(connection.Connected());
}

// The sample database is created with 12 rooms, so the first delete reports 12. The second, in
// other letter case and with brackets, finds none left. That shows table names ignore case and
// both statements see one connection. A SELECT is refused with a message, and the connection stays
// open.
TEST_F(AdoConnection, OpensThePathWithoutTheBlankAndRunsStatementsOnOneConnection) {
  const std::string path = dir.File("Client.mdb");
  jet::writer::CreateSampleClientDatabase(path, 12);
  ado::TADOConnection connection;
  connection.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
                                " ;Persist Security Info=False;Jet OLEDB:Database Password=";
  connection.Open("", "");
  ado::TADOQuery query;
  query.SetConnection(&connection);
  query.SQL = "DELETE * FROM T_Room";
  EXPECT_EQ(query.ExecSQL(), 12);
  EXPECT_EQ(connection.Execute("delete from [t_room]"), 0);
  try {
    connection.Execute("SELECT * FROM T_Room");
    FAIL() << "an unsupported statement ran";
  } catch (const ado::EOleException& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("unsupported statement"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.');
  }
  EXPECT_TRUE(connection.Connected());
}

// Running a statement on a connection that was never opened throws instead of opening one
// implicitly.
TEST_F(AdoConnection, AStatementBeforeOpenIsAnError) {
  ado::TADOConnection connection;
  EXPECT_THROW(connection.Execute("DELETE * FROM T_Room"), ado::EOleException);
}

}  // namespace
