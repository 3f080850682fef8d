// The Windows build of tarvex-jet, run under Wine, against this system's own:
// the same command on the same file gives the same answer and leaves the same
// bytes. Windows builds are 32-bit, so this is where a file offset or a size
// squeezed through a 32-bit size_t would show: files near Jet's 2 GB cap and
// sparse files of 5 GiB.
//
// scripts/windows-test.sh builds both tools and runs this program with
// TARVEX_WINE (the Wine loader) and TARVEX_WINDOWS_JET_TOOL (tarvex-jet.exe)
// set, in its Wine prefix; without them every case skips.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Journal.h"
#include "TestSupport.h"
#include "jet/Database.h"
#include "system/Error.h"
#include "writer/DatabaseWriter.h"
#include "writer/Jet4Layout.h"
#include "tool/SampleDatabase.h"
#include "ChineseText.h"

namespace jet {
namespace {

using tarvex::test::HasChinese;
using tarvex::test::IsUtf8;

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// A fixed creation time, so that two samples made apart are the same bytes.
constexpr const char* kEpoch = "1700000000";

writer::WriterOptions AtAFixedTime() {
  writer::WriterOptions options;
  options.use_current_time = false;
  options.created = writer::DateTime::FromUnixSeconds(1700000000);
  return options;
}

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The name Wine gives a file of this system: drive Z: is the root.
std::string WindowsName(const fs::path& path) {
  std::string name = "Z:" + path.string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The stretches of a file that hold data, [begin, end); the rest are holes.
std::vector<std::pair<off_t, off_t>> DataRanges(int fd, off_t size) {
  std::vector<std::pair<off_t, off_t>> ranges;
  for (off_t at = 0; at < size;) {
    const off_t begin = ::lseek(fd, at, SEEK_DATA);
    if (begin < 0) break;  // only a hole is left
    const off_t end = ::lseek(fd, begin, SEEK_HOLE);
    ranges.emplace_back(begin, end);
    at = end;
  }
  return ranges;
}

class Fd {
 public:
  explicit Fd(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Byte for byte. The files may be gigabytes of holes, which read as zeros in
// either, so only what either file holds as data is read.
::testing::AssertionResult SameBytes(const fs::path& a, const fs::path& b) {
  const auto size = static_cast<off_t>(fs::file_size(a));
  if (fs::file_size(a) != fs::file_size(b)) {
    return ::testing::AssertionFailure() << a << " has " << size << " bytes, " << b << " " << fs::file_size(b);
  }
  const Fd fd_a(a), fd_b(b);
  auto ranges = DataRanges(fd_a.get(), size);
  const auto more = DataRanges(fd_b.get(), size);
  ranges.insert(ranges.end(), more.begin(), more.end());
  std::vector<char> buf_a(1 << 20), buf_b(1 << 20);
  for (const auto& [begin, end] : ranges) {
    for (off_t at = begin; at < end;) {
      const auto n = static_cast<std::size_t>(std::min<off_t>(end - at, static_cast<off_t>(buf_a.size())));
      if (::pread(fd_a.get(), buf_a.data(), n, at) != static_cast<ssize_t>(n) ||
          ::pread(fd_b.get(), buf_b.data(), n, at) != static_cast<ssize_t>(n)) {
        return ::testing::AssertionFailure() << "cannot read " << a << " or " << b;
      }
      if (!std::equal(buf_a.begin(), buf_a.begin() + static_cast<std::ptrdiff_t>(n), buf_b.begin())) {
        return ::testing::AssertionFailure() << a << " and " << b << " differ within the MiB at " << at;
      }
      at += static_cast<off_t>(n);
    }
  }
  return ::testing::AssertionSuccess();
}

// Makes a sparse file `size` bytes long (holes read as zeros).
void Extend(const fs::path& path, std::uint64_t size) {
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

class WindowsParity : public ::testing::Test {
 protected:
  void SetUp() override {
    wine_ = Getenv("TARVEX_WINE");
    windows_tool_ = Getenv("TARVEX_WINDOWS_JET_TOOL");
    if (wine_.empty() || windows_tool_.empty()) {
      GTEST_SKIP() << "TARVEX_WINE and TARVEX_WINDOWS_JET_TOOL are not set (scripts/windows-test.sh sets them)";
    }
    fs::create_directories(linux_dir());
    fs::create_directories(windows_dir());
  }

  fs::path linux_dir() const { return dir_.path() / "linux"; }
  fs::path windows_dir() const { return dir_.path() / "windows"; }

  // Runs `tarvex-jet COMMAND FILE ARGS...` on FILE in the folder of each
  // system and expects the same answer: exit code, output and error text, the
  // file's name in them aside.
  void RunBoth(const std::string& command, const std::string& file, const std::vector<std::string>& args = {}) {
    SCOPED_TRACE("tarvex-jet " + command + " " + file);
    std::vector<std::string> linux_args{TARVEX_JET_TOOL, command, (linux_dir() / file).string()};
    std::vector<std::string> windows_args{wine_, windows_tool_, command, WindowsName(windows_dir() / file)};
    linux_args.insert(linux_args.end(), args.begin(), args.end());
    windows_args.insert(windows_args.end(), args.begin(), args.end());
    const test::RunResult on_linux = test::Run(linux_args);
    const test::RunResult on_windows = test::Run(windows_args);
    auto same = [&](std::string text) {
      text = Replaced(std::move(text), "\r\n", "\n");
      return Replaced(std::move(text), WindowsName(windows_dir() / file), (linux_dir() / file).string());
    };
    // The two clears ran a moment apart, and a minute may have turned.
    auto timeless = [](const std::string& text) {
      return std::regex_replace(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"), "<time>");
    };
    EXPECT_EQ(on_windows.exit_code, on_linux.exit_code) << on_windows.err;
    EXPECT_EQ(timeless(same(on_windows.out)), timeless(on_linux.out));
    EXPECT_EQ(same(on_windows.err), on_linux.err);
    last_linux_ = on_linux;
  }

  // The file (and its journal, or its absence) is the same on both sides.
  void ExpectSameFiles(const std::string& file) {
    for (const std::string& name : {file, file + "-journal"}) {
      const fs::path a = linux_dir() / name, b = windows_dir() / name;
      ASSERT_EQ(fs::exists(a), fs::exists(b)) << name;
      if (fs::exists(a)) {
        EXPECT_TRUE(SameBytes(a, b));
      }
    }
  }

  test::TempFolder dir_;
  std::string wine_;
  std::string windows_tool_;
  test::RunResult last_linux_;
};

TEST_F(WindowsParity, CreateSampleMakesTheSameBytes) {
  ::setenv("SOURCE_DATE_EPOCH", kEpoch, 1);
  const std::vector<std::vector<std::string>> cases{
      {}, {"--rooms", "0"}, {"--rooms", "1"}, {"--no-memos"}, {"--rooms", "2500"}, {"--rooms", "700", "--no-memos"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string file = "Client" + std::to_string(i) + ".mdb";
    RunBoth("create-sample", file, cases[i]);
    ExpectSameFiles(file);
  }
  ::unsetenv("SOURCE_DATE_EPOCH");
}

// The database's tables lie in its last pages, just below 2 GB; the pages
// before them are holes.
TEST_F(WindowsParity, DatabaseNearTheSizeCapOpensAndClearsAlike) {
  writer::WriterOptions options = AtAFixedTime();
  options.first_table_page = layout::kMaxPages - 400;
  for (const fs::path& folder : {linux_dir(), windows_dir()}) {
    writer::CreateRoomDatabase((folder / "Client.mdb").string(), {300, true}, options);
  }
  const std::uint64_t size = fs::file_size(linux_dir() / "Client.mdb");
  ASSERT_LE(size, 2 * kGiB);
  ASSERT_GT(size, 2 * kGiB - 400 * 4096);
  ExpectSameFiles("Client.mdb");

  RunBoth("info", "Client.mdb");
  EXPECT_NE(last_linux_.out.find("  T_Room\t300\t"), std::string::npos) << last_linux_.out;
  RunBoth("exec", "Client.mdb", {"DELETE * FROM T_Room"});
  EXPECT_EQ(last_linux_.out, "300\n") << last_linux_.err;
  ExpectSameFiles("Client.mdb");
  RunBoth("info", "Client.mdb");
  EXPECT_NE(last_linux_.out.find("  T_Room\t0\t"), std::string::npos) << last_linux_.out;
  EXPECT_NE(last_linux_.out.find("  T_Building\t3\t"), std::string::npos) << last_linux_.out;
  if (test::HaveMdbTools()) {
    EXPECT_EQ(test::CountExportedRows(test::MdbExport(linux_dir() / "Client.mdb", "T_Building")), 3u);
    EXPECT_EQ(test::CountExportedRows(test::MdbExport(linux_dir() / "Client.mdb", "T_Room")), 0u);
  }
}

// A clear undone on each side: the same answers, and the file back as it was.
TEST_F(WindowsParity, UndoAnswersAlike) {
  for (const fs::path& folder : {linux_dir(), windows_dir()}) {
    writer::CreateRoomDatabase((folder / "Client.mdb").string(), {312, true}, AtAFixedTime());
  }
  const auto before = test::ReadFile(linux_dir() / "Client.mdb");
  RunBoth("undo", "Client.mdb");
  EXPECT_NE(last_linux_.err.find("no record of a clear or a repair at"), std::string::npos) << last_linux_.err;
  RunBoth("exec", "Client.mdb", {"DELETE * FROM T_Room"});
  RunBoth("info", "Client.mdb");
  EXPECT_NE(last_linux_.out.find("undo: possible, restores 312 rows of T_Room emptied "), std::string::npos)
      << last_linux_.out;
  RunBoth("undo", "Client.mdb");
  EXPECT_NE(last_linux_.out.find("restored 312 rows of T_Room emptied "), std::string::npos) << last_linux_.err;
  ExpectSameFiles("Client.mdb");
  EXPECT_EQ(test::ReadFile(linux_dir() / "Client.mdb"), before);
  for (const fs::path& folder : {linux_dir(), windows_dir()}) EXPECT_FALSE(fs::exists(folder / "Client.mdb-undo"));
}

TEST_F(WindowsParity, FiveGiBSparseDatabaseGetsTheSameAnswer) {
  for (const fs::path& folder : {linux_dir(), windows_dir()}) {
    writer::CreateRoomDatabase((folder / "Client.mdb").string(), {36, true}, AtAFixedTime());
    Extend(folder / "Client.mdb", 5 * kGiB);
  }
  RunBoth("info", "Client.mdb");
  RunBoth("exec", "Client.mdb", {"DELETE * FROM T_Room"});
  ExpectSameFiles("Client.mdb");
}

// The CRC-64 of `length` zero bytes, as a journal's header holds it.
std::uint64_t CrcOfZeros(std::uint64_t length) {
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  Crc64 crc;
  for (std::uint64_t left = length; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    crc.Update(std::span(zeros).first(n));
    left -= n;
  }
  return crc.value();
}

void PutU64At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A journal header whose checksums are right and which says that 5 GiB of
// entries follow, all zeros: a sparse file that only a reader going through
// every byte of it with 64-bit offsets sees as it is.
std::vector<std::uint8_t> FiveGiBJournalHeader(std::uint64_t database_size) {
  static const std::uint64_t body_checksum = CrcOfZeros(5 * kGiB - journal::kHeaderSize);
  std::vector<std::uint8_t> header(journal::kHeaderSize, 0);
  const std::string magic = "JetUndo1";
  std::copy(magic.begin(), magic.end(), header.begin());
  header[9] = 0x10;  // page size 4096
  PutU64At(header, 16, database_size);
  PutU64At(header, 32, 5 * kGiB - journal::kHeaderSize);
  PutU64At(header, 40, body_checksum);
  Crc64 own;
  own.Update(std::span(header).first(56));
  PutU64At(header, 56, own.value());
  return header;
}

TEST_F(WindowsParity, FiveGiBSparseJournalGetsTheSameAnswer) {
  const struct {
    const char* name;
    bool with_header;
  } kCases[] = {{"only zeros", false}, {"a complete header over 5 GiB of entries", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.with_header ? "Header" : "Zeros") + ".mdb";
    for (const fs::path& folder : {linux_dir(), windows_dir()}) {
      const fs::path database = folder / file;
      writer::CreateRoomDatabase(database.string(), {36, true}, AtAFixedTime());
      const fs::path journal = folder / (file + "-journal");
      test::WriteFile(journal, c.with_header ? FiveGiBJournalHeader(fs::file_size(database))
                                             : std::vector<std::uint8_t>{});
      Extend(journal, 5 * kGiB);
    }
    RunBoth("exec", file, {"DELETE * FROM T_Room"});
    ExpectSameFiles(file);
  }
}

// tarvex-jet.exe in a Chinese session, as a hotel's supporter runs it: Wine
// gives its programs the Unix locale's language and code page, so with
// LANG=zh_CN.UTF-8 the user's interface language is Chinese and the ANSI code
// page 936, which cannot carry every name. Its arguments name Chinese folders,
// files and tables; its words are Chinese; redirected, as here, it writes
// UTF-8, checked byte for byte.
class WindowsChinese : public WindowsParity {
 protected:
  void SetUp() override {
    WindowsParity::SetUp();
    if (IsSkipped()) return;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("LANG", "zh_CN.UTF-8", 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

  test::RunResult Windows(std::vector<std::string> args) const {
    args.insert(args.begin(), {wine_, windows_tool_});
    return test::Run(args);
  }

  // What tarvex-jet.exe says of the error `action` throws on this system's
  // copy `linux_file` of its `windows_file`, in Chinese: the same words, for
  // an error that holds none of the system's own.
  static std::string ChineseErrorLine(const std::function<void()>& action, const fs::path& linux_file,
                                      const std::string& windows_file) {
    const auto error = test::ErrorOf<sys::Error>(action);
    if (!error) {
      ADD_FAILURE() << "no error";
      return {};
    }
    const std::string line = sys::ForCommandLine(*error, sys::Language::kChinese);
    return "tarvex-jet: " + Replaced(line, linux_file.string(), windows_file) + "\r\n";
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

const std::regex kTime("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}");

TEST_F(WindowsChinese, FileInAChineseFolderMadeClearedAndRestored) {
  const fs::path folder = windows_dir() / "门锁 系统";
  fs::create_directories(folder);
  const fs::path path = folder / "新建.mdb";
  const std::string file = WindowsName(path);

  const auto made = Windows({"create-sample", file, "--rooms", "12"});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(made.out, "已创建 " + file + "，含 12 个房间\r\n");
  EXPECT_EQ(made.err, "");
  ASSERT_TRUE(fs::exists(path));
  const auto before = test::ReadFile(path);

  const auto nothing = Windows({"undo", file});
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.err, ChineseErrorLine([&] { Database::Open(path.string())->UndoLastClear(); }, path, file));
  EXPECT_TRUE(HasChinese(Replaced(nothing.err, file, ""))) << nothing.err;

  const auto cleared = Windows({"exec", file, "DELETE * FROM T_Room"});
  EXPECT_EQ(cleared.exit_code, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "12\r\n");
  EXPECT_EQ(cleared.err, "");

  const auto info = Windows({"info", file});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_EQ(std::regex_replace(info.out, kTime, "<time>"),
            "格式：Jet 4（Access 2000-2003）\r\n"
            "页大小：4096\r\n"
            "页数：" + std::to_string(Database::Open(path.string())->Info().page_count) + "\r\n"
            "已编码：否\r\n"
            "表：\r\n"
            "  MSysObjects\t10\t系统表\t文本索引：常规 - 旧版\r\n"
            "  MSysACEs\t22\t系统表\r\n"
            "  MSysQueries\t0\t系统表\r\n"
            "  MSysRelationships\t0\t系统表\t文本索引：常规 - 旧版\r\n"
            "  T_Building\t3\t文本索引：常规 - 旧版\r\n"
            "  T_Room\t0\t文本索引：常规 - 旧版\r\n"
            "撤销：可以撤销，将恢复清空于 <time> 的 T_Room 表中的 12 行\r\n");
  EXPECT_EQ(info.err, "");

  const auto undone = Windows({"undo", file});
  EXPECT_EQ(undone.exit_code, 0) << undone.err;
  EXPECT_EQ(std::regex_replace(undone.out, kTime, "<time>"), "已恢复清空于 <time> 的 T_Room 表中的 12 行\r\n");
  EXPECT_EQ(undone.err, "");
  EXPECT_EQ(test::ReadFile(path), before);
}

// A database whose one table is named 房间. The writer takes only plain
// names, so it makes the table as "Qj" and the catalog's row is then given
// the Chinese name: two characters in four bytes either way (UTF-16, or "Qj"
// compressed), so that nothing else in the file moves.
void MakeTableNamedInChinese(const fs::path& path, int rows) {
  {
    auto db = writer::DatabaseWriter::Create(path.string(), AtAFixedTime());
    const writer::TableSchema schema{
        "Qj", {{"ID", writer::ColumnType::kLong, 50, true}, {"Name", writer::ColumnType::kText}}, {}};
    auto& table = db->AddTable(schema);
    for (int i = 1; i <= rows; ++i) {
      table.AddRow({writer::Value::Null(), writer::Value::Text("标准间 " + std::to_string(i))});
    }
    db->Finish();
  }
  auto bytes = test::ReadFile(path);
  const std::vector<std::uint8_t> compressed{0xFF, 0xFE, 'Q', 'j'}, wide{'Q', 0, 'j', 0};
  const std::vector<std::uint8_t> chinese{0x3F, 0x62, 0xF4, 0x95};  // 房 U+623F, 间 U+95F4
  std::vector<std::size_t> found;
  for (const auto* name : {&compressed, &wide}) {
    for (auto at = std::search(bytes.begin(), bytes.end(), name->begin(), name->end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), name->begin(), name->end())) {
      found.push_back(static_cast<std::size_t>(at - bytes.begin()));
    }
  }
  ASSERT_EQ(found.size(), 1u) << "the catalog's name of the table, once";
  std::copy(chinese.begin(), chinese.end(), bytes.begin() + static_cast<std::ptrdiff_t>(found[0]));
  test::WriteFile(path, bytes);
}

// A table named in Chinese, given on the command line and listed by info.
TEST_F(WindowsChinese, TableNamedInChinese) {
  const fs::path path = windows_dir() / "客房.mdb";
  MakeTableNamedInChinese(path, 7);
  {
    const DatabaseInfo made = Database::Open(path.string())->Info();
    ASSERT_TRUE(std::any_of(made.tables.begin(), made.tables.end(),
                            [](const TableInfo& t) { return t.name == "房间" && t.row_count == 7; }));
  }
  const std::string file = WindowsName(path);

  auto info = Windows({"info", file});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("\r\n  房间\t7\r\n"), std::string::npos) << info.out;

  const auto cleared = Windows({"exec", file, "DELETE * FROM 房间"});
  EXPECT_EQ(cleared.exit_code, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "7\r\n");
  info = Windows({"info", file});
  EXPECT_NE(info.out.find("\r\n  房间\t0\r\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(" 的 房间 表中的 7 行\r\n"), std::string::npos) << info.out;

  // A table that is not there is named in the refusal as it was given.
  const auto missing = Windows({"exec", file, "DELETE * FROM 客人"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(IsUtf8(missing.err)) << missing.err;
  EXPECT_NE(missing.err.find("客人"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find(file), std::string::npos) << missing.err;
}

// A file that can only be read: the refusal in Chinese, with the path whole
// and the system's words, in UTF-8; the file untouched.
TEST_F(WindowsChinese, ReadOnlyFileIsRefusedInChinese) {
  const fs::path folder = windows_dir() / "门锁 系统";
  fs::create_directories(folder);
  const fs::path path = folder / "Client.mdb";
  writer::CreateRoomDatabase(path.string(), {36, true}, AtAFixedTime());
  const auto before = test::ReadFile(path);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const std::string file = WindowsName(path);

  const auto refused = Windows({"exec", file, "DELETE * FROM T_Room"});
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind("tarvex-jet: ", 0), 0u) << refused.err;
  EXPECT_TRUE(IsUtf8(refused.err)) << refused.err;
  EXPECT_TRUE(HasChinese(Replaced(refused.err, file, ""))) << refused.err;
  EXPECT_NE(refused.err.find(file), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
  EXPECT_EQ(test::ReadFile(path), before);
}

// Where tarvex-jet.exe writes to a console, Wine's console on a terminal
// here (`script` gives it one), the console is given wide text: shown in the
// terminal's UTF-8 whatever the console's code page (936), where UTF-8 bytes
// would come out as another code page's characters.
TEST_F(WindowsChinese, ConsoleShowsTheChineseWords) {
  if (!test::OnPath("script")) GTEST_SKIP() << "no `script` (util-linux) to give Wine a terminal";
  const fs::path path = windows_dir() / "Client.mdb";
  writer::CreateRoomDatabase(path.string(), {36, true}, AtAFixedTime());
  const auto shown = test::Run({"script", "-qec", wine_ + " '" + windows_tool_ + "' info '" + WindowsName(path) + "'",
                                "/dev/null"});
  EXPECT_EQ(shown.exit_code, 0) << shown.out;
  // What the terminal shows: without the console's cursor controls and
  // carriage returns.
  const std::string text = Replaced(std::regex_replace(shown.out, std::regex("\x1b\\[[?0-9;]*[A-Za-z]"), ""), "\r", "");
  EXPECT_NE(text.find("格式：Jet 4（Access 2000-2003）\n页大小：4096\n"), std::string::npos) << shown.out;
  EXPECT_NE(text.find("\n表：\n"), std::string::npos) << shown.out;
}

// The same answers from both tools in Chinese, a byte of the line ends and
// the file's name aside.
TEST_F(WindowsChinese, AnswersAsThisSystemsToolDoes) {
  for (const fs::path& folder : {linux_dir(), windows_dir()}) {
    writer::CreateRoomDatabase((folder / "Client.mdb").string(), {40, true}, AtAFixedTime());
  }
  RunBoth("undo", "Client.mdb");
  EXPECT_TRUE(HasChinese(last_linux_.err)) << last_linux_.err;
  RunBoth("exec", "Client.mdb", {"DELETE * FROM T_Room"});
  RunBoth("info", "Client.mdb");
  EXPECT_TRUE(HasChinese(last_linux_.out)) << last_linux_.out;
  RunBoth("undo", "Client.mdb");
  RunBoth("exec", "Client.mdb", {"DELETE * FROM T_Guest"});
  ExpectSameFiles("Client.mdb");
}

}  // namespace
}  // namespace jet
