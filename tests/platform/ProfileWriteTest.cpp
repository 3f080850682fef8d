// The bytes our WritePrivateProfileStringA leaves in a file: the table of
// ProfileWriteCases.h, and the calls around it. Notes as there: [W] seen on
// Windows, [D] documented, [Wine] from Wine where Windows was not observed.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "ProfileFixture.h"
#include "ProfileWriteCases.h"
#include "TempFolder.h"
#include "winapi/FileSystem.h"
#include "winapi/ProfileApi.h"

namespace {

using namespace std::string_literals;
using tarvex::test::OptionIniCaseTest;
using tarvex::test::OptionIniTest;
using tarvex::test::ReadBytes;
using tarvex::test::TempFolder;
using tarvex::test::WriteBytes;

using namespace tarvex::test::profile;

// Contents gives nullopt when no file exists, so a row whose expected after is nullopt checks that
// the call created no file at all, not an empty one.
std::optional<std::string> Contents(const std::string& file) {
  if (!std::filesystem::exists(file)) return std::nullopt;
  return ReadBytes(file);
}

using ProfileWrite = OptionIniCaseTest<WriteCase>;

// Each row seeds file_ only when c.before is set. The write must then succeed and leave exactly
// c.after's bytes.
TEST_P(ProfileWrite, LeavesExactlyTheseBytes) {
  const WriteCase& c = GetParam();
  if (c.before) WriteBytes(file_, *c.before);
  EXPECT_TRUE(winapi::WritePrivateProfileStringA(c.section, c.key, c.value, file_.c_str()));
  EXPECT_EQ(Contents(file_), c.after);
  // The folder must hold only the ini (1 entry) or nothing (0), so any temporary file left by the
  // save fails the row.
  EXPECT_EQ(folder_.Names().size(), c.after ? 1u : 0u) << "a temporary file_ was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileWrite, ::testing::ValuesIn(WriteCases()),
                         [](const ::testing::TestParamInfo<WriteCase>& row) { return row.param.id; });

// Keys written one after another, as Windows orders them [W].
TEST(ProfileWriteSequence, NewKeysFollowInWritingOrder) {
  TempFolder folder;
  const std::string file = folder.File("Option.ini");
  // Rewriting b and a empties them in place; the new keys z and y are appended after the last key
  // in the order written, giving b=, a=, z=, y=.
  WriteBytes(file, "[S]\r\nb=value\r\na=value\r\n");
  for (const char* key : {"z", "b", "y", "a"}) {
    ASSERT_TRUE(winapi::WritePrivateProfileStringA("S", key, "", file.c_str()));
  }
  EXPECT_EQ(ReadBytes(file), "[S]\r\nb=\r\na=\r\nz=\r\ny=\r\n");
}

TEST(ProfileWriteSequence, KeysNamedLikeCommentsGoAfterTheKeys) {
  TempFolder folder;
  const std::string file = folder.File("Option.ini");
  WriteBytes(file, "");
  // Traced: z creates [S] with z=; ;y follows; a goes after z, ahead of ;y. ;b and then ;c each go
  // right after a, so every later comment-named key lands ahead of the earlier ones.
  for (const char* key : {"z", ";y", "a", ";b", ";c"}) {
    ASSERT_TRUE(winapi::WritePrivateProfileStringA("S", key, "", file.c_str()));
  }
  EXPECT_EQ(ReadBytes(file), "[S]\r\nz=\r\na=\r\n;c=\r\n;b=\r\n;y=\r\n");
}

TEST(ProfileWriteSequence, WhatIsWrittenIsRead) {
  TempFolder folder;
  const std::string file = folder.File("Option.ini");
  ASSERT_TRUE(winapi::WritePrivateProfileStringA("S", "k", "-15", file.c_str()));
  // The non-ASCII bytes are stored as given, and the read below gives them back with a count of 2.
  ASSERT_TRUE(winapi::WritePrivateProfileStringA("T", "k", "\xC9\xE8", file.c_str()));
  char buffer[32];
  // Section and key match regardless of case, so "s" and "K" find S and k. The count of 3 leaves
  // out the NUL.
  EXPECT_EQ(winapi::GetPrivateProfileStringA("s", "K", "", buffer, sizeof buffer, file.c_str()), 3u);
  EXPECT_STREQ(buffer, "-15");
  EXPECT_EQ(winapi::GetPrivateProfileStringA("T", "k", "", buffer, sizeof buffer, file.c_str()), 2u);
  EXPECT_STREQ(buffer, "\xC9\xE8");
}

// The calls that write nothing.
TEST(ProfileWriteArguments, FlushSucceedsAndTouchesNothing) {
  TempFolder folder;
  const std::string file = folder.File("Option.ini");
  // An all-null call is a flush and succeeds even with a null file name, yet it creates no file.
  EXPECT_TRUE(winapi::WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str()));
  EXPECT_TRUE(winapi::WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ProfileWriteArguments, NullSectionIsRefusedAndCreatesNothing) {  // [W]
  TempFolder folder;
  const std::string file = folder.File("Option.ini");
  EXPECT_FALSE(winapi::WritePrivateProfileStringA(nullptr, "k", "v", file.c_str()));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ProfileWriteArguments, NullOrEmptyFileNameIsRefused) {
  EXPECT_FALSE(winapi::WritePrivateProfileStringA("S", "k", "v", nullptr));
  EXPECT_FALSE(winapi::WritePrivateProfileStringA("S", "k", "v", ""));
}

// The save itself, the same on every system: an edit that changes nothing
// makes no file.
using ProfileSave = OptionIniTest;

TEST_F(ProfileSave, EditorSeesNoFileWhenThereIsNone) {
  bool sawNothing = false;
  // EditFile hands the editor nullopt for a missing file. Returning nullopt means no change, so
  // EditFile reports success without creating the file.
  EXPECT_TRUE(winapi::fs::EditFile(file_, [&](const std::optional<std::string>& current) {
    sawNothing = !current.has_value();
    return std::optional<std::string>();
  }));
  EXPECT_TRUE(sawNothing);
  EXPECT_FALSE(std::filesystem::exists(file_)) << "a save that changed nothing created the file";
}

}  // namespace
