// What our GetPrivateProfileStringA reads: the tables of ProfileReadCases.h,
// and the calls around them. Notes as there: [W] seen on Windows, [D]
// documented, [Wine] from Wine where Windows was not observed.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "ProfileFixture.h"
#include "ProfileReadCases.h"
#include "winapi/ProfileApi.h"

namespace {

using namespace std::string_literals;
using tarvex::test::OptionIniCaseTest;
using tarvex::test::OptionIniTest;
using tarvex::test::WriteBytes;

using namespace tarvex::test::profile;

// The buffer gets one byte more than size and is filled with '#', so a missing terminator shows as
// '#' rather than as a zero that happened to be there. Only count bytes become the value.
std::string Read(const std::string& file, const char* section, const char* key,
                 const char* def = kDefault, std::uint32_t size = 2048) {
  std::vector<char> buffer(size + 1, '#');
  const std::uint32_t count = winapi::GetPrivateProfileStringA(section, key, def, buffer.data(), size, file.c_str());
  std::string value(buffer.data(), count);
  EXPECT_EQ(buffer[count], '\0') << "value not ended with a NUL";
  return value;
}

using ProfileRead = OptionIniCaseTest<ReadCase>;

// Each row writes its own bytes to a fresh Option.ini and reads with kDefault, so rows cannot
// affect one another.
TEST_P(ProfileRead, ReadsWhatWindowsReads) {
  const ReadCase& c = GetParam();
  WriteBytes(file_, c.ini);
  EXPECT_EQ(Read(file_, c.section.c_str(), c.key.c_str()), c.expected);
}

// Rows are named by their id, so each id must be unique and usable as a test name.
INSTANTIATE_TEST_SUITE_P(Table, ProfileRead, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<ReadCase>& row) { return row.param.id; });

using ProfileReadFile = OptionIniTest;

// With no file, a null section gives an empty list, while a null key still gives the default.
// Reading must never create the file or its missing folder.
TEST_F(ProfileReadFile, MissingFileGivesDefaultAndIsNotCreated) {
  EXPECT_EQ(Read(file_, "S", "k"), kDefault);
  EXPECT_EQ(Read(file_, nullptr, "k"), "");
  EXPECT_EQ(Read(file_, "S", nullptr), kDefault);
  EXPECT_FALSE(std::filesystem::exists(file_));
  const std::string inMissingFolder = folder_.File("missing/Option.ini");
  EXPECT_EQ(Read(inMissingFolder, "S", "k"), kDefault);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("missing")));
}

TEST_F(ProfileReadFile, FolderAtThePathGivesDefault) {
  std::filesystem::create_directory(file_);
  EXPECT_EQ(Read(file_, "S", "k"), kDefault);
}

// Only code 32 is trimmed from the end of the default: a tab stays, and leading spaces stay. A
// default of spaces alone, or a null default, gives an empty value.
TEST_F(ProfileReadFile, DefaultLosesTrailingSpacesOnly) {  // [W][D]
  EXPECT_EQ(Read(file_, "S", "k", "  d  "), "  d");
  EXPECT_EQ(Read(file_, "S", "k", "d\t"), "d\t");
  EXPECT_EQ(Read(file_, "S", "k", "   "), "");
  EXPECT_EQ(Read(file_, "S", "k", nullptr), "");
  EXPECT_EQ(Read(file_, "S", "k", "\"d\""), "\"d\"");  // quotes only come off file values
}

TEST_F(ProfileReadFile, NullFileNameGivesDefault) {
  char buffer[16];
  // With a null file name the call returns the default's length, here 1 for "d".
  EXPECT_EQ(winapi::GetPrivateProfileStringA("S", "k", "d", buffer, sizeof buffer, nullptr), 1u);
  EXPECT_STREQ(buffer, "d");
}

using ProfileReadCut = OptionIniCaseTest<CutCase>;

// Each CutCase saves one key holding its value and then reads it back with a buffer of c.size.
TEST_P(ProfileReadCut, CutsToTheBuffer) {
  const CutCase& c = GetParam();
  WriteBytes(file_, "[S]\r\nk=" + c.value + "\r\n");
  EXPECT_EQ(Read(file_, "S", "k", kDefault, c.size), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileReadCut, ::testing::ValuesIn(CutCases()));

TEST_F(ProfileReadFile, DefaultIsCutToo) {
  // A size of 4 leaves room for three characters and the NUL.
  EXPECT_EQ(Read(file_, "S", "k", "default", 4), "def");
}

// With a size of 0 the call returns 0 and leaves the buffer untouched, not even writing a NUL.
TEST_F(ProfileReadFile, ZeroSizeLeavesBufferAlone) {
  WriteBytes(file_, "[S]\r\nk=v\r\n");
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(winapi::GetPrivateProfileStringA("S", "k", "d", buffer, 0, file_.c_str()), 0u);
  EXPECT_EQ(buffer[0], 'x');
}

using ProfileList = OptionIniCaseTest<ListCase>;

// A null key lists the key names of section S, and a null section as well lists the section names.
// Only the first expected.size() bytes are compared, so the expected text carries the separating
// NULs itself.
TEST_P(ProfileList, ListsNames) {
  const ListCase& c = GetParam();
  WriteBytes(file_, c.ini);
  std::vector<char> buffer(c.size, '#');
  const std::uint32_t count = winapi::GetPrivateProfileStringA(
      c.sections ? nullptr : "S", nullptr, kDefault, buffer.data(), c.size, file_.c_str());
  EXPECT_EQ(count, c.count);
  EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileList, ::testing::ValuesIn(ListCases()),
                         [](const ::testing::TestParamInfo<ListCase>& row) { return row.param.id; });

}  // namespace
