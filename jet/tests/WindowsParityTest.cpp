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

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "Journal.h"
#include "TestSupport.h"
#include "writer/DatabaseWriter.h"
#include "writer/Jet4Layout.h"
#include "tool/SampleDatabase.h"

namespace jet {
namespace {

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
      return std::regex_replace(text, std::regex("emptied [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"),
                                "emptied <time>");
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
  EXPECT_NE(last_linux_.out.find("  T_Room\t300\n"), std::string::npos) << last_linux_.out;
  RunBoth("exec", "Client.mdb", {"DELETE * FROM T_Room"});
  EXPECT_EQ(last_linux_.out, "300\n") << last_linux_.err;
  ExpectSameFiles("Client.mdb");
  RunBoth("info", "Client.mdb");
  EXPECT_NE(last_linux_.out.find("  T_Room\t0\n"), std::string::npos) << last_linux_.out;
  EXPECT_NE(last_linux_.out.find("  T_Building\t3\n"), std::string::npos) << last_linux_.out;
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
  EXPECT_NE(last_linux_.err.find("no record of a clear at"), std::string::npos) << last_linux_.err;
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

}  // namespace
}  // namespace jet
