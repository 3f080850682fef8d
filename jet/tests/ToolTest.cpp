// The tarvex-jet command line: exit codes, output, error text, in the
// language of the PC.

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "tool/Console.h"
#include "DamagedDatabase.h"
#include "TestDatabases.h"
#include "jet/Database.h"
#include "system/Error.h"
#include "ChineseText.h"

namespace jet {
namespace {

const std::string kTool = TARVEX_JET_TOOL;

using Variables = std::vector<std::pair<const char*, const char*>>;

// The locale variables the tool is started with, for the life of the scope;
// those not given are unset. Windows takes the language from the user's
// settings instead, so there the scope changes nothing.
class ScopedLocale {
 public:
  explicit ScopedLocale(const Variables& values) {
#ifndef _WIN32
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    for (const auto& [name, value] : values) ::setenv(name, value, 1);
#else
    (void)values;
#endif
  }
  ~ScopedLocale() {
#ifndef _WIN32
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
#endif
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// What the tool says of the error `action` throws in this process: the
// engine's error as a command line gives it, after "tarvex-jet: ".
std::string CommandLineText(const std::function<void()>& action, sys::Language language) {
  const auto error = test::ErrorOf<sys::Error>(action);
  if (!error) {
    ADD_FAILURE() << "no error";
    return {};
  }
  return "tarvex-jet: " + sys::ForCommandLine(*error, language) + "\n";
}

// The tests that read the tool's words run it in English.
class Tool : public testing::Test {
 private:
  ScopedLocale english_{{{"LC_ALL", "C"}}};
};

TEST_F(Tool, UsageErrorsExitOne) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {kTool}, {kTool, "frobnicate"}, {kTool, "info"}, {kTool, "exec", "a.mdb"}}) {
    const auto r = test::Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("usage: tarvex-jet"), std::string::npos) << r.err;
  }
}

// The whole path and the system's words, as a command line gives an error.
TEST_F(Tool, ErrorsGoToStandardErrorWithExitOne) {
  test::TempFolder dir;
  const auto missing = (dir.path() / "Client.mdb").string();
  const auto r = test::Run({kTool, "exec", missing, "DELETE * FROM T_Room"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, CommandLineText([&] { Database::Open(missing); }, sys::Language::kEnglish));
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(test::NoSuchFileText()), std::string::npos) << r.err;
}

// Whether `info` lists the table with that row count (the sort orders of its
// text indexes may follow).
bool ListsTable(const std::string& info, const std::string& table, std::int64_t rows) {
  const std::string line = "\n  " + table + "\t" + std::to_string(rows);
  const std::size_t at = info.find(line);
  return at != std::string::npos && at + line.size() < info.size() &&
         (info[at + line.size()] == '\n' || info[at + line.size()] == '\t');
}

// A real Access file where ../shared is present, and the client's table as
// the writer makes it.
class ToolOnAFile : public testing::TestWithParam<test::TestDatabase> {
 private:
  ScopedLocale english_{{{"LC_ALL", "C"}}};
};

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
  EXPECT_TRUE(ListsTable(info.out, table, db.rows)) << info.out;

  const auto exec = test::Run({kTool, "exec", file, "DELETE * FROM [" + table + "]"});
  EXPECT_EQ(exec.exit_code, 0) << exec.err;
  EXPECT_EQ(exec.out, std::to_string(db.rows) + "\n");
  info = test::Run({kTool, "info", file});
  EXPECT_TRUE(ListsTable(info.out, table, 0)) << info.out;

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
TEST_F(Tool, UndoPutsTheClearedRoomsBack) {
  test::TempFolder dir;
  const auto file = (dir.path() / "Client.mdb").string();
  ASSERT_EQ(test::Run({kTool, "create-sample", file, "--rooms", "312"}).exit_code, 0);
  const auto before = test::ReadFile(file);
  const auto copy = dir.path() / "before.mdb";
  test::WriteFile(copy, before);

  auto info = test::Run({kTool, "info", file});
  EXPECT_NE(info.out.find("undo: not possible: nothing to undo\n"), std::string::npos) << info.out;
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
  EXPECT_EQ(again.err, CommandLineText([&] { Database::Open(file)->UndoLastClear(); }, sys::Language::kEnglish));
  EXPECT_NE(again.err.find(file), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("no record of a clear or a repair at " + file + "-undo"), std::string::npos) << again.err;
  EXPECT_EQ(test::ReadFile(file), before);
}

// Counts read right in English: one room, one row.
TEST_F(Tool, OneOfAnythingIsCountedInTheSingular) {
  test::TempFolder dir;
  const auto file = (dir.path() / "one.mdb").string();
  const auto made = test::Run({kTool, "create-sample", file, "--rooms", "1"});
  EXPECT_EQ(made.out, "created " + file + " with 1 room\n") << made.err;
  ASSERT_EQ(test::Run({kTool, "exec", file, "DELETE * FROM T_Room"}).out, "1\n");
  const auto info = test::Run({kTool, "info", file});
  EXPECT_NE(info.out.find("undo: possible, restores 1 row of T_Room emptied 20"), std::string::npos) << info.out;
  const auto undo = test::Run({kTool, "undo", file});
  EXPECT_EQ(undo.out.rfind("restored 1 row of T_Room emptied 20", 0), 0u) << undo.out << undo.err;
}

#ifndef _WIN32
// Whether `text`, with `path` taken out, holds a Chinese character (the CJK
// unified ideographs, U+4E00 to U+9FFF, or the full-width punctuation).
bool HasChinese(std::string text, const std::string& path) {
  for (std::size_t at = text.find(path); !path.empty() && at != std::string::npos; at = text.find(path)) {
    text.erase(at, path.size());
  }
  return tarvex::test::HasChinese(text);
}

struct LocaleCase {
  const char* label;
  Variables variables;
  sys::Language language;
};

// LC_ALL, LC_MESSAGES and LANG decide in that order, as for the C library.
const LocaleCase kLocales[] = {
    {"LANG Chinese", {{"LANG", "zh_CN.UTF-8"}}, sys::Language::kChinese},
    {"LC_MESSAGES Chinese over LANG English", {{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "C"}}, sys::Language::kChinese},
    {"LC_ALL English over LANG Chinese", {{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, sys::Language::kEnglish},
    {"no locale at all", {}, sys::Language::kEnglish},
};

// A success and a refusal in the language of the locale, on a file with a
// Chinese name: what a script reads (the exit code, the counts, the tables'
// lines) is the same in both.
TEST(ToolLanguage, SpeaksTheLanguageOfTheLocale) {
  for (const LocaleCase& c : kLocales) {
    SCOPED_TRACE(c.label);
    const bool chinese = c.language == sys::Language::kChinese;
    test::TempFolder dir;
    const auto file = (dir.path() / "门锁 系统" / "新建.mdb").string();
    test::fs::create_directories(dir.path() / "门锁 系统");
    const ScopedLocale locale(c.variables);

    const auto made = test::Run({kTool, "create-sample", file, "--rooms", "5"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.err, "");
    if (chinese) {
      EXPECT_TRUE(HasChinese(made.out, file)) << made.out;
      EXPECT_NE(made.out.find(file), std::string::npos) << made.out;
      EXPECT_NE(made.out.find(" 5 "), std::string::npos) << made.out;
    } else {
      EXPECT_EQ(made.out, "created " + file + " with 5 rooms\n");
    }

    const auto info = test::Run({kTool, "info", file});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    const std::string orders = chinese ? "\t文本索引：常规 - 旧版\n" : "\ttext indexes: General - Legacy\n";
    EXPECT_NE(info.out.find("\n  T_Room\t5" + orders), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\n  T_Building\t3" + orders), std::string::npos) << info.out;
    EXPECT_EQ(HasChinese(info.out, file), chinese) << info.out;
    const std::string format = chinese ? "格式：Jet 4（Access 2000-2003）\n" : "format: Jet 4 (Access 2000-2003)\n";
    EXPECT_EQ(info.out.rfind(format, 0), 0u) << info.out;

    const auto usage = test::Run({kTool, "info"});
    EXPECT_EQ(usage.exit_code, 1);
    EXPECT_EQ(HasChinese(usage.err, ""), chinese) << usage.err;
    EXPECT_NE(usage.err.find("tarvex-jet create-sample"), std::string::npos) << usage.err;

    const auto refused = test::Run({kTool, "undo", file});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, CommandLineText([&] { Database::Open(file)->UndoLastClear(); }, c.language));
    EXPECT_NE(refused.err.find(file), std::string::npos) << refused.err;
    EXPECT_EQ(HasChinese(refused.err, file), chinese) << refused.err;
  }
}

// The C library's words in an error (here for a missing file) follow the
// locale too, in its characters.
TEST(ToolLanguage, TheSystemsWordsFollowTheLocale) {
  const locale_t chinese = ::newlocale(LC_ALL_MASK, "zh_CN.UTF-8", nullptr);
  if (chinese == nullptr) GTEST_SKIP() << "this system has no zh_CN.UTF-8 locale (see locale -a)";
  const std::string words = ::strerror_l(ENOENT, chinese);
  ::freelocale(chinese);
  if (words == test::NoSuchFileText()) GTEST_SKIP() << "the C library has no Chinese words on this system";
  test::TempFolder dir;
  const auto missing = (dir.path() / "Client.mdb").string();
  const ScopedLocale locale(Variables{{"LANG", "zh_CN.UTF-8"}});
  const auto r = test::Run({kTool, "info", missing});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
}
#endif

// ------------------------------------------------------------ repair

std::vector<std::uint8_t> Client() { return test::ReadDatabase(test::kWriterClient); }

// Rows no repair can read: their offsets point past the page.
std::vector<std::uint8_t> WithRowsOutsideTheirPage() {
  test::DamagedDatabase d(Client());
  const std::uint32_t page = d.PageWithRows("T_Room", 2);
  for (std::uint32_t row = 0; row < 2; ++row) d.SetU16(page, d.SlotOffset(page, row), d.page_size() + 8);
  return d.bytes();
}

// What the command does around its answer (tool/RepairAnswer.h, held to
// every outcome in RepairAnswerTest.cpp).
class RepairCommand : public Tool {
 protected:
  test::TempFolder dir_;
  std::string path_ = (dir_.path() / "Client.mdb").string();
};

TEST_F(RepairCommand, SoundFileIsLeftAloneWithExitZero) {
  test::WriteFile(path_, Client());
  for (const auto& args : std::vector<std::vector<std::string>>{{kTool, "repair", path_},
                                                                 {kTool, "repair", "--dry-run", path_}}) {
    const auto r = test::Run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ok, nothing to repair\n");
    EXPECT_EQ(r.err, "") << "no progress into a pipe";
  }
  EXPECT_EQ(test::ReadFile(path_), Client());
  EXPECT_FALSE(test::fs::exists(path_ + "-undo"));
}

TEST_F(RepairCommand, WhatItCannotRepairLeavesTheFileAsItWasWithExitOne) {
  const auto damaged = WithRowsOutsideTheirPage();
  test::WriteFile(path_, damaged);
  const auto r = test::Run({kTool, "repair", path_, "--give-up-clear-undo"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.out.find("cannot repair: table T_Room, page "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("outside the page's row area"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nnothing was changed\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"Compact and Repair\""), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFile(path_), damaged);
  EXPECT_FALSE(test::fs::exists(path_ + "-undo"));
  EXPECT_FALSE(test::fs::exists(path_ + "-journal"));
}

// A wrong command line or a file it cannot read: exit 2, as the check.
TEST_F(RepairCommand, ExitsTwoWhenItCannotWork) {
  test::WriteFile(path_, Client());
  const std::string missing = (dir_.path() / "None.mdb").string();
  const auto r = test::Run({kTool, "repair", missing});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("tarvex-jet: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  for (const auto& args : std::vector<std::vector<std::string>>{{kTool, "repair"},
                                                                 {kTool, "repair", "--force", path_},
                                                                 {kTool, "repair", path_, path_}}) {
    const auto usage = test::Run(args);
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err, "usage: tarvex-jet repair FILE [--dry-run] [--give-up-clear-undo]\n");
  }
  EXPECT_EQ(test::ReadFile(path_), Client());
  const auto help = test::Run({kTool, "--help"});
  EXPECT_NE(help.out.find("  tarvex-jet repair FILE [--dry-run] [--give-up-clear-undo]\n"), std::string::npos)
      << help.out;
}

// T_Room with a row deleted as a power cut leaves it: the stored row count
// one too many and each index naming a deleted row.
std::vector<std::uint8_t> WithARowDeletedHalfway() {
  test::DamagedDatabase d(Client());
  const std::uint32_t page = d.PageWithRows("T_Room", 1);
  d.At(page, d.SlotOffset(page, 0) + 1) |= 0xC0;
  return d.bytes();
}

struct RepairRun {
  test::RunResult dry_run, repair, check, info, undo;
};

// A damaged copy through the support staff's steps: a dry run that writes
// nothing, the repair, the check finding it sound, info naming the repair's
// undo and the undo giving back the damaged bytes. What is said is the
// caller's to judge, in the language it runs the tool in.
RepairRun RepairEndToEnd(const std::string& path) {
  const auto damaged = WithARowDeletedHalfway();
  test::WriteFile(path, damaged);
  RepairRun run;
  run.dry_run = test::Run({kTool, "repair", "--dry-run", path});
  EXPECT_EQ(run.dry_run.exit_code, 1) << run.dry_run.err;
  EXPECT_EQ(test::ReadFile(path), damaged) << "the dry run wrote";
  EXPECT_FALSE(test::fs::exists(path + "-undo"));
  EXPECT_FALSE(test::fs::exists(path + "-journal"));

  run.repair = test::Run({kTool, "repair", path});
  EXPECT_EQ(run.repair.exit_code, 0) << run.repair.err;
  EXPECT_NE(test::ReadFile(path), damaged);
  EXPECT_TRUE(test::fs::exists(path + "-undo"));
  EXPECT_FALSE(test::fs::exists(path + "-journal"));
  run.check = test::Run({kTool, "check", path});
  EXPECT_EQ(run.check.exit_code, 0) << run.check.out << run.check.err;
  run.info = test::Run({kTool, "info", path});
  EXPECT_EQ(run.info.exit_code, 0) << run.info.err;

  run.undo = test::Run({kTool, "undo", path});
  EXPECT_EQ(run.undo.exit_code, 0) << run.undo.err;
  EXPECT_EQ(test::ReadFile(path), damaged) << "the undo did not give the damaged file back";
  EXPECT_FALSE(test::fs::exists(path + "-undo"));
  return run;
}

TEST_F(RepairCommand, RepairsADamagedCopyThatUndoGivesBack) {
  const RepairRun run = RepairEndToEnd(path_);
  const std::string count = "table T_Room: set the stored row count to " + std::to_string(test::kClientRooms - 1) +
                            " (it said " + std::to_string(test::kClientRooms) + ")\n";
  const std::string quoted = "\"" + path_ + "\"";
  EXPECT_NE(run.dry_run.out.find("would repair: " + count), std::string::npos) << run.dry_run.out;
  EXPECT_NE(run.dry_run.out.find(" can be put right; nothing was written (a dry run)\n"), std::string::npos)
      << run.dry_run.out;
  EXPECT_NE(run.dry_run.out.find("then: tarvex-jet repair " + quoted + "\n"), std::string::npos) << run.dry_run.out;
  EXPECT_NE(run.repair.out.find("done: " + count), std::string::npos) << run.repair.out;
  EXPECT_NE(run.repair.out.find("done: table T_Room: rebuild the index PrimaryKey from "), std::string::npos)
      << run.repair.out;
  EXPECT_NE(run.repair.out.find("; the check finds the file sound now\n"), std::string::npos) << run.repair.out;
  EXPECT_NE(run.repair.out.find("\nto put the file back as it was before the repair: tarvex-jet undo " + quoted + "\n"),
            std::string::npos)
      << run.repair.out;
  EXPECT_NE(run.info.out.find("undo: possible, restores the file as it was before the repair of "), std::string::npos)
      << run.info.out;
  EXPECT_EQ(run.undo.out.rfind("restored the file as it was before the repair of ", 0), 0u) << run.undo.out;
}

#ifndef _WIN32
// The same in Chinese: every answer in it, the commands to type and the
// file's name as they are.
TEST(ToolLanguage, TheRepairSpeaksChineseToo) {
  test::TempFolder dir;
  const std::string path = (dir.path() / "Client.mdb").string();
  const ScopedLocale chinese(Variables{{"LANG", "zh_CN.UTF-8"}});
  const RepairRun run = RepairEndToEnd(path);
  for (const auto* said : {&run.dry_run, &run.repair, &run.info, &run.undo}) {
    EXPECT_TRUE(HasChinese(said->out, path)) << said->out;
  }
  EXPECT_NE(run.dry_run.out.find("tarvex-jet repair \"" + path + "\""), std::string::npos) << run.dry_run.out;
  EXPECT_NE(run.repair.out.find("tarvex-jet undo \"" + path + "\""), std::string::npos) << run.repair.out;
}
#endif

// Each text with the part of it that ends with a whole character.
TEST(ToolConsole, WholeCharactersEndBeforeACharacterCut) {
  const struct {
    const char* text;
    std::size_t whole;
  } kCases[] = {
      {"", 0},
      {"T_Room\n", 7},
      {"\xC3\xA9", 2},                  // é
      {"a\xC3", 1},                     // é cut after its first byte
      {"\xE6\x88\xBF", 3},              // 房
      {"a\xE6", 1},                     // 房 cut after one byte
      {"a\xE6\x88", 1},                 // and after two
      {"\xF0\x9F\x98\x80", 4},          // an emoji, outside the BMP
      {"a\xF0\x9F\x98", 1},             // cut after three of its four
      {"\x80\x80\x80\x80", 4},          // no character starts: nothing to wait for
      {"a\xFF", 2},                     // not UTF-8 at all
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(tool::WholeCharacters(c.text), c.whole) << testing::PrintToString(std::string(c.text));
  }
}

// However the writes cut the text, and however long it is, what reaches the
// console is whole characters, all of them, in order.
TEST(ToolConsole, BufferHandsOnWholeCharacters) {
  std::string long_text;
  while (long_text.size() < 10000) long_text += "房间 T_Room\t36 é 😀\n";
  const struct {
    std::string text;
    std::size_t piece;  // bytes per write, each flushed
  } kCases[] = {{"房间 é 😀\n", 1}, {"房间 é 😀\n", 2}, {"房间 é 😀\n", 5}, {long_text, long_text.size()},
                {long_text, 7}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text.size() << " bytes in pieces of " << c.piece);
    std::vector<std::string> received;
    {
      tool::WholeCharacterBuffer buffer([&](std::string_view text) {
        received.emplace_back(text);
        return true;
      });
      std::ostream out(&buffer);
      for (std::size_t at = 0; at < c.text.size(); at += c.piece) {
        out.write(c.text.data() + at, static_cast<std::streamsize>(std::min(c.piece, c.text.size() - at)));
        out.flush();
      }
      EXPECT_TRUE(out.good());
    }
    std::string joined;
    for (const std::string& part : received) {
      EXPECT_EQ(tool::WholeCharacters(part), part.size()) << part;
      EXPECT_NE(static_cast<unsigned char>(part.front()) & 0xC0, 0x80) << part;
      joined += part;
    }
    EXPECT_EQ(joined, c.text);
  }
}

// A character still cut at the end goes as it is; a console that refuses a
// write makes the stream fail, so that the tool's exit code says so.
TEST(ToolConsole, BufferEndsWithWhatIsLeftAndReportsARefusal) {
  std::string received;
  {
    tool::WholeCharacterBuffer buffer([&](std::string_view text) {
      received += text;
      return true;
    });
    std::ostream out(&buffer);
    out << "abc\xE6" << std::flush;
    EXPECT_EQ(received, "abc");
  }
  EXPECT_EQ(received, "abc\xE6");

  tool::WholeCharacterBuffer refusing([](std::string_view) { return false; });
  std::ostream out(&refusing);
  out << "usage" << std::flush;
  EXPECT_FALSE(out.good());
}

}  // namespace
}  // namespace jet
