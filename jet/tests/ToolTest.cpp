// The tarvex-jet command line: exit codes, output, error text.

#include <gtest/gtest.h>

#include "TestDatabases.h"

namespace jet {
namespace {

const std::string kTool = TARVEX_JET_TOOL;

TEST(Tool, UsageErrorsExitOne) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {kTool}, {kTool, "frobnicate"}, {kTool, "info"}, {kTool, "exec", "a.mdb"}}) {
    const auto r = test::Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("usage: tarvex-jet"), std::string::npos) << r.err;
  }
}

TEST(Tool, ErrorsGoToStandardErrorWithExitOne) {
  test::TempFolder dir;
  const auto missing = (dir.path() / "Client.mdb").string();
  const auto r = test::Run({kTool, "exec", missing, "DELETE * FROM T_Room"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tarvex-jet: " + missing + ": cannot open the file: " + test::NoSuchFileText() + "\n");
}

// A real Access file where ../shared is present, and the client's table as
// the writer makes it.
class ToolOnAFile : public testing::TestWithParam<test::TestDatabase> {};

TEST_P(ToolOnAFile, InfoAndExec) {
  const test::TestDatabase& db = GetParam();
  if (const std::string why = test::Unavailable(db); !why.empty()) GTEST_SKIP() << why;
  test::TempFolder dir;
  const auto file = (dir.path() / db.file).string();
  test::WriteFile(file, test::ReadDatabase(db));
  const std::string table = db.table;
  auto info = test::Run({kTool, "info", file});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("format: Jet 4 (Access 2000-2003)\npage size: 4096\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("  " + table + "\t" + std::to_string(db.rows) + "\n"), std::string::npos) << info.out;

  const auto exec = test::Run({kTool, "exec", file, "DELETE * FROM [" + table + "]"});
  EXPECT_EQ(exec.exit_code, 0) << exec.err;
  EXPECT_EQ(exec.out, std::to_string(db.rows) + "\n");
  info = test::Run({kTool, "info", file});
  EXPECT_NE(info.out.find("  " + table + "\t0\n"), std::string::npos) << info.out;

  const auto bad = test::Run({kTool, "exec", file, "DELETE * FROM T_Guest"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "tarvex-jet: " + file + ": cannot find the table 'T_Guest'\n");
}

INSTANTIATE_TEST_SUITE_P(Databases, ToolOnAFile,
                         testing::Values(test::TestDatabase{"delTestV2000", "delTestV2000.mdb", "Table", 2, true},
                                         test::kWriterClient),
                         [](const testing::TestParamInfo<test::TestDatabase>& param) { return test::Label(param.param); });

// A clear undone on real files: the file is back byte for byte and every
// reader sees every row of every table as before; a second undo is refused.
TEST(Tool, UndoPutsTheClearedRoomsBack) {
  test::TempFolder dir;
  const auto file = (dir.path() / "Client.mdb").string();
  ASSERT_EQ(test::Run({kTool, "create-sample", file, "--rooms", "312"}).exit_code, 0);
  const auto before = test::ReadFile(file);
  const auto copy = dir.path() / "before.mdb";
  test::WriteFile(copy, before);

  auto info = test::Run({kTool, "info", file});
  EXPECT_NE(info.out.find("undo: not possible: no clear to undo\n"), std::string::npos) << info.out;
  ASSERT_EQ(test::Run({kTool, "exec", file, "DELETE * FROM T_Room"}).out, "312\n");
  info = test::Run({kTool, "info", file});
  EXPECT_NE(info.out.find("undo: possible, restores 312 rows of T_Room emptied 20"), std::string::npos) << info.out;

  const auto undo = test::Run({kTool, "undo", file});
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_EQ(undo.out.rfind("restored 312 rows of T_Room emptied 20", 0), 0u) << undo.out;
  EXPECT_EQ(undo.out.size(), std::string("restored 312 rows of T_Room emptied 2026-12-12 10:41\n").size()) << undo.out;
  EXPECT_EQ(test::ReadFile(file), before);
  EXPECT_FALSE(test::fs::exists(file + "-undo"));

  if (test::HaveMdbTools()) {
    for (const std::string& table : test::MdbTables(copy)) {
      EXPECT_EQ(test::MdbExport(file, table), test::MdbExport(copy, table)) << table;
    }
    EXPECT_EQ(test::CountExportedRows(test::MdbExport(file, "T_Room")), 312u);
  }
  if (test::HaveMdbReader()) {
    EXPECT_EQ(test::MdbReaderTables(file), test::MdbReaderTables(copy));
  }

  const auto again = test::Run({kTool, "undo", file});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "tarvex-jet: " + file + ": no record of a clear at " + file + "-undo\n");
  EXPECT_EQ(test::ReadFile(file), before);
}

}  // namespace
}  // namespace jet
