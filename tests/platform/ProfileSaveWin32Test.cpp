// Safe saving on Windows: refusals, attributes, readers in the way of the
// rename, and savers in other threads and processes.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FileBytes.h"
#include "ProfileFixture.h"
#include "winapi/FileSystem.h"
#include "winapi/ProfileApi.h"

namespace {

using namespace std::chrono_literals;
using tarvex::test::OptionIniCaseTest;
using tarvex::test::OptionIniTest;
using tarvex::test::ReadBytes;
using tarvex::test::WriteBytes;
using tarvex::test::WriteDelay;

// CRLF line ends, which an accepted save keeps.
const std::string kBefore = "; settings\r\n[DoorlockOption]\r\nDelayMinutes=5\r\n";
const std::string kAfter = "; settings\r\n[DoorlockOption]\r\nDelayMinutes=15\r\n";

// Paths are taken as UTF-8 and converted to UTF-16 for the wide Windows calls.
std::wstring Wide(const std::string& path) { return std::filesystem::u8path(path).wstring(); }

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

// Opening with no access rights and full sharing reads only metadata and does not get in the way
// of other opens. The high and low file index words are joined into one 64-bit id, which changes
// when a rename replaces the file.
std::uint64_t FileIdOf(const std::string& path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info{};
  GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

// Another program with the file open, as a reader or a virus scanner would.
class OpenElsewhere {
 public:
  // The share flags go straight to CreateFileW: the first reader below allows read, write and
  // delete, while the second allows only read.
  OpenElsewhere(const std::string& path, DWORD share)
      : h_(CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr)) {
    EXPECT_NE(h_, INVALID_HANDLE_VALUE);
  }
  ~OpenElsewhere() { Close(); }
  OpenElsewhere(const OpenElsewhere&) = delete;
  OpenElsewhere& operator=(const OpenElsewhere&) = delete;
  void Close() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

using ProfileSave = OptionIniTest;

// The read-only attribute refuses every save; the others stay through one.
struct AttributeCase {
  DWORD attributes;
  // Whether the save is expected to succeed with these attributes.
  bool accepted;
};

void PrintTo(const AttributeCase& c, std::ostream* os) { *os << "attributes 0x" << std::hex << c.attributes; }

using ProfileSaveAttributes = OptionIniCaseTest<AttributeCase>;

// The attributes are compared with what the system reports after they were set, not with
// c.attributes.
TEST_P(ProfileSaveAttributes, RefusesReadOnlyFilesAndKeepsAttributes) {
  const AttributeCase& c = GetParam();
  WriteBytes(file_, kBefore);
  ASSERT_TRUE(SetFileAttributesW(Wide(file_).c_str(), c.attributes));
  const DWORD before = AttributesOf(file_);

  EXPECT_EQ(WriteDelay(file_), c.accepted);
  EXPECT_EQ(ReadBytes(file_), c.accepted ? kAfter : kBefore);
  EXPECT_EQ(AttributesOf(file_), before);
  // Clears read-only so the file can be deleted afterwards.
  SetFileAttributesW(Wide(file_).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"Option.ini"});
}

// Every set that includes FILE_ATTRIBUTE_READONLY is refused; hidden and archive alone are kept
// through an accepted save.
INSTANTIATE_TEST_SUITE_P(
    Attributes, ProfileSaveAttributes,
    ::testing::Values(AttributeCase{FILE_ATTRIBUTE_READONLY, false},
                      AttributeCase{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, false},
                      AttributeCase{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, false},
                      AttributeCase{FILE_ATTRIBUTE_NORMAL, true}, AttributeCase{FILE_ATTRIBUTE_ARCHIVE, true},
                      AttributeCase{FILE_ATTRIBUTE_HIDDEN, true},
                      AttributeCase{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, true}));

TEST_F(ProfileSave, MissingFolderIsRefused) {
  EXPECT_FALSE(WriteDelay(folder_.File("missing/Option.ini")));
  EXPECT_TRUE(folder_.Names().empty());
}

// Where size_t has 32 bits, a 5 GiB file would wrap to 1 GiB, or use up the
// memory while being read: it is refused at once and left as it is.
TEST_F(ProfileSave, FileLargerThanMemoryIsNeitherReadNorChanged) {
  WriteBytes(file_, kBefore);
  HANDLE h = CreateFileW(Wide(file_).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  // 5 GiB is 5 shifted left by 30.
  end.QuadPart = std::int64_t{5} << 30;
  EXPECT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));  // sparse where it can be
  CloseHandle(h);
  // The file is made first, then the test is skipped where a std::string can hold 5 GiB, which is
  // so in a 64-bit program.
  if (std::uint64_t{5} << 30 < std::string().max_size()) GTEST_SKIP() << "a 64-bit program holds 5 GiB";

  char value[16] = "unchanged";
  // The read gives the default "7", length 1, rather than a value from the oversized file.
  EXPECT_EQ(winapi::GetPrivateProfileStringA("DoorlockOption", "DelayMinutes", "7", value, sizeof value,
                                             file_.c_str()),
            1u);
  EXPECT_STREQ(value, "7");
  EXPECT_FALSE(WriteDelay(file_));
  EXPECT_EQ(std::filesystem::file_size(Wide(file_)), std::uint64_t{5} << 30);
  EXPECT_EQ(folder_.Names().size(), 1u);  // no temporary left beside it
}

TEST_F(ProfileSave, FolderAtThePathIsRefused) {
  ASSERT_TRUE(std::filesystem::create_directory(file_));
  EXPECT_FALSE(WriteDelay(file_));
  EXPECT_TRUE(std::filesystem::is_directory(file_));
}

// Saving the value already stored leaves the same file id, and a changed value gives a new one.
TEST_F(ProfileSave, ChangedFileIsReplacedUnchangedFileIsNotWritten) {
  WriteBytes(file_, kBefore);
  const std::uint64_t original = FileIdOf(file_);
  EXPECT_TRUE(WriteDelay(file_, "5"));
  EXPECT_EQ(FileIdOf(file_), original);
  EXPECT_TRUE(WriteDelay(file_, "6"));
  EXPECT_NE(FileIdOf(file_), original);
}

// A path given as UTF-8 through the narrow calls must reach the same file as the wide path: the
// file is checked under its wide name.
TEST_F(ProfileSave, PathOutsideTheCodePageIsTakenAsUtf8) {
  const std::string folder = folder_.File("\xE8\xAE\xBE\xE7\xBD\xAE");  // UTF-8 for two Chinese characters
  ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
  const std::string file = folder + "\\Option.ini";
  EXPECT_TRUE(WriteDelay(file));
  char buffer[8];
  EXPECT_EQ(winapi::GetPrivateProfileStringA("DoorlockOption", "DelayMinutes", "", buffer, sizeof buffer,
                                             file.c_str()),
            2u);
  EXPECT_STREQ(buffer, "15");
  EXPECT_NE(GetFileAttributesW((std::filesystem::u8path(folder) / L"Option.ini").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ProfileSave, LinkIsSavedThrough) {
  const std::string target = folder_.File("real.ini");
  WriteBytes(target, kBefore);
  // The call's result is not trusted; whether anything exists at file_ decides instead.
  CreateSymbolicLinkW(Wide(file_).c_str(), Wide(target).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // Without developer mode or the privilege no link is made; Wine 8 says it
  // made one and makes nothing.
  if (AttributesOf(file_) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no symbolic link could be made here";
  EXPECT_TRUE(WriteDelay(file_));
  // The reparse point attribute shows that the name is still a link, and the target holds the new
  // text.
  EXPECT_NE(AttributesOf(file_) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_EQ(ReadBytes(target), kAfter);
}

// A reader that has the file open for a moment only delays the rename.
TEST_F(ProfileSave, ReaderInTheWayForAMomentDelaysTheSave) {
  WriteBytes(file_, kBefore);
  // The reader shares read, write and delete and closes after 200 ms, inside the save's wait.
  OpenElsewhere reader(file_, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  std::thread closer([&] {
    std::this_thread::sleep_for(200ms);
    reader.Close();
  });
  EXPECT_TRUE(WriteDelay(file_));
  closer.join();
  EXPECT_EQ(ReadBytes(file_), kAfter);
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"Option.ini"});
}

// One that keeps it open past the wait: refused, file unchanged, no temporary left.
TEST_F(ProfileSave, ReaderInTheWayTooLongRefusesTheSave) {
  WriteBytes(file_, kBefore);
  // Sharing only read keeps the reader in the way until Close, which comes after the 100 ms wait
  // has run out.
  OpenElsewhere reader(file_, FILE_SHARE_READ);
  const bool edited = winapi::fs::EditFile(
      file_, [](const auto&) { return std::optional<std::string>("changed"); }, 100ms);
  EXPECT_FALSE(edited);
  reader.Close();
  EXPECT_EQ(ReadBytes(file_), kBefore);
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"Option.ini"});
}

// Another save of the same file in progress longer than the wait: refused.
TEST_F(ProfileSave, SaveInProgressTooLongRefusesTheSave) {
  WriteBytes(file_, kBefore);
  // inside shows that the other save has reached its callback; release holds it there until the
  // refused call below has returned.
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::thread other([&] {
    // The callback is given the current text; *current relies on the file existing, which kBefore
    // ensures.
    winapi::fs::EditFile(file_, [&](const std::optional<std::string>& current) {
      inside = true;
      while (!release) std::this_thread::sleep_for(1ms);
      return std::optional<std::string>(*current + "; other\r\n");
    });
  });
  while (!inside) std::this_thread::sleep_for(1ms);
  const bool edited = winapi::fs::EditFile(
      file_, [](const auto&) { return std::optional<std::string>("changed"); }, 50ms);
  release = true;
  other.join();
  EXPECT_FALSE(edited);
  // The refused "changed" was never written, and the other save's line was not lost.
  EXPECT_EQ(ReadBytes(file_), kBefore + "; other\r\n");
}

TEST_F(ProfileSave, SaveFinishedInTimeLetsTheNextThrough) {
  WriteBytes(file_, kBefore);
  std::atomic<bool> inside{false};
  // The other save sits in its callback for 200 ms, inside WriteDelay's wait.
  std::thread other([&] {
    winapi::fs::EditFile(file_, [&](const std::optional<std::string>& current) {
      inside = true;
      std::this_thread::sleep_for(200ms);
      return std::optional<std::string>(*current + "; other\r\n");
    });
  });
  while (!inside) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(WriteDelay(file_));
  other.join();
  // The other save's line comes first and the new delay is applied on top of it, so the second
  // save read the file only after the first had finished.
  EXPECT_EQ(ReadBytes(file_), kAfter + "; other\r\n");
}

// Saves from several processes at once, each adding its own keys to one file:
// the test program starts copies of itself that run only the child test below.
constexpr int kProcesses = 4;
// 4 processes times 50 keys each.
constexpr int kKeysEach = 50;
// The names of the environment variables that pass the file and the child's index to each copy.
constexpr const char* kChildFile = "TARVEX_SAVE_CHILD_FILE";
constexpr const char* kChildIndex = "TARVEX_SAVE_CHILD_INDEX";

// Skipped unless both variables are set, so an ordinary run of the suite skips it. Each key is
// saved with its own name as the value.
TEST(ProfileSaveChild, AddsItsKeys) {
  const char* file = std::getenv(kChildFile);
  const char* index = std::getenv(kChildIndex);
  if (file == nullptr || index == nullptr) GTEST_SKIP() << "runs only as a child of ConcurrentSavesFromProcesses";
  for (int k = 0; k < kKeysEach; ++k) {
    const std::string key = std::string("P") + index + "K" + std::to_string(k);
    ASSERT_TRUE(winapi::WritePrivateProfileStringA("S", key.c_str(), key.c_str(), file)) << key;
  }
}

TEST_F(ProfileSave, ConcurrentSavesFromProcessesLoseNoKey) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // Environment variables set here are inherited by every child created while they are set; the
  // index is set again before each child.
  SetEnvironmentVariableA(kChildFile, file_.c_str());
  // The children's reports go nowhere; their exit codes tell.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     OPEN_EXISTING, 0, nullptr);
  std::vector<PROCESS_INFORMATION> children;
  for (int p = 0; p < kProcesses; ++p) {
    SetEnvironmentVariableA(kChildIndex, std::to_string(p).c_str());
    // The program's own path in quotes, filtered to run only the child test.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=ProfileSaveChild.* --gtest_brief=1";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = nowhere;
    startup.hStdError = nowhere;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &child));
    children.push_back(child);
  }
  CloseHandle(nowhere);
  // Clearing both variables keeps the child test skipped when this process reaches it in its own
  // run.
  SetEnvironmentVariableA(kChildFile, nullptr);
  SetEnvironmentVariableA(kChildIndex, nullptr);
  for (const PROCESS_INFORMATION& child : children) {
    // Each child gets up to 120 seconds, and code starts at 1 so a failed GetExitCodeProcess
    // counts as a failure.
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    EXPECT_EQ(code, 0u) << "a child could not save";
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeysEach; ++k) {
      const std::string key = "P" + std::to_string(p) + "K" + std::to_string(k);
      char buffer[16];
      winapi::GetPrivateProfileStringA("S", key.c_str(), "missing", buffer, sizeof buffer, file_.c_str());
      // Each key's value is its own name, as the children saved it.
      EXPECT_EQ(std::string(buffer), key);
    }
  }
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"Option.ini"});
}

}  // namespace
