// The operating system's files as the engine sees them (EnvPosix.cpp or
// EnvWin32.cpp): the same promises on every system.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <vector>

#include "Sharing.h"
#include "TestSupport.h"
#include "system/Env.h"
#include "jet/Error.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace jet {
namespace {

using test::TempDir;

Error::Code CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.code();
  }
  ADD_FAILURE() << "no error";
  return Error::Code::kIo;
}

class SystemEnv : public ::testing::Test {
 protected:
  sys::Env& env_ = *sys::Env::Default();
  TempDir dir_;
  std::string file_ = (dir_.path() / "Client.mdb").string();

  void MakeFile(std::size_t size) { test::WriteFile(file_, std::vector<std::uint8_t>(size, 0x5A)); }
};

TEST_F(SystemEnv, ReadsAndWritesAtOffsets) {
  MakeFile(8192);
  auto file = env_.Open(file_, sys::Access::kReadWrite);
  const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
  file->Write(4094, data);  // across the page boundary
  file->Write(8192, data);  // past the end: the file grows
  file->Sync();
  EXPECT_EQ(file->Size(), 8196u);
  std::array<std::uint8_t, 6> back{};
  file->Read(4093, back);
  EXPECT_EQ(back, (std::array<std::uint8_t, 6>{0x5A, 1, 2, 3, 4, 0x5A}));
  const auto bytes = test::ReadFile(file_);
  ASSERT_EQ(bytes.size(), 8196u);
  EXPECT_EQ(bytes[8195], 4);
}

// Offsets are 64 bits wide on every system: where size_t has 32 bits, an
// offset past 4 GiB must not wrap to the start of the file. The file is
// sparse where the file system allows.
TEST_F(SystemEnv, OffsetsPastFourGiBStayExact) {
  MakeFile(4096);
  constexpr std::uint64_t kFar = (std::uint64_t{5} << 30) + 4094;
  const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
  {
    auto file = env_.Open(file_, sys::Access::kReadWrite);
    file->Write(kFar, data);
    EXPECT_EQ(file->Size(), kFar + data.size());
  }
  auto file = env_.Open(file_, sys::Access::kReadOnly);
  std::array<std::uint8_t, 5> back{};
  file->Read(kFar - 1, back);
  EXPECT_EQ(back, (std::array<std::uint8_t, 5>{0, 1, 2, 3, 4}));
  file->Read(kFar - (std::uint64_t{4} << 30) - 1, back);  // where a wrapped write would have gone
  EXPECT_EQ(back, (std::array<std::uint8_t, 5>{}));
  std::array<std::uint8_t, 2> head{};
  file->Read(0, head);
  EXPECT_EQ(head, (std::array<std::uint8_t, 2>{0x5A, 0x5A}));
}

TEST_F(SystemEnv, ReadPastTheEndIsAnError) {
  MakeFile(100);
  auto file = env_.Open(file_, sys::Access::kReadOnly);
  std::array<std::uint8_t, 8> out{};
  EXPECT_EQ(CodeOf([&] { file->Read(96, out); }), Error::Code::kIo);
}

TEST_F(SystemEnv, MissingFileAndFolderAreNotFound) {
  EXPECT_EQ(CodeOf([&] { env_.Open(file_, sys::Access::kReadOnly); }), Error::Code::kNotFound);
  const std::string in_missing = (dir_.path() / "missing" / "Client.mdb").string();
  EXPECT_EQ(CodeOf([&] { env_.Open(in_missing, sys::Access::kReadWrite); }), Error::Code::kNotFound);
  EXPECT_FALSE(env_.Exists(file_));
  EXPECT_FALSE(std::filesystem::exists(file_)) << "opening created the file";
}

TEST_F(SystemEnv, FolderIsNoFile) {
  std::filesystem::create_directory(file_);
  EXPECT_EQ(CodeOf([&] { env_.Open(file_, sys::Access::kReadOnly); }), Error::Code::kIo);
}

// Without any write permission (the read-only attribute on Windows) a file
// refuses writing to everyone, the superuser and administrators included.
TEST_F(SystemEnv, ReadOnlyFileRefusesWriting) {
  MakeFile(100);
  std::filesystem::permissions(file_, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                          std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(CodeOf([&] { env_.Open(file_, sys::Access::kReadWrite); }), Error::Code::kReadOnly);
  EXPECT_NO_THROW(env_.Open(file_, sys::Access::kReadOnly));
  std::filesystem::permissions(file_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// The lock keeps other lockers out, but never readers: the card-issuing
// client must go on reading while a change is made.
TEST_F(SystemEnv, LockExcludesOtherLockersButNotReaders) {
  MakeFile(4096);
  auto first = env_.Open(file_, sys::Access::kReadWrite);
  auto second = env_.Open(file_, sys::Access::kReadWrite);
  ASSERT_TRUE(first->TryLock());
  EXPECT_FALSE(second->TryLock());
  std::array<std::uint8_t, 16> out{};
  EXPECT_NO_THROW(second->Read(0, out));
  EXPECT_NO_THROW(second->Write(4000, out));
  first->Unlock();
  EXPECT_TRUE(second->TryLock());
  second->Unlock();
}

// A holder changes its lock from one kind to the other, as flock allows on
// every system: its own shared lock must not keep it from the exclusive one.
TEST_F(SystemEnv, HolderChangesItsLockBetweenSharedAndExclusive) {
  MakeFile(4096);
  auto first = env_.Open(file_, sys::Access::kReadWrite);
  auto second = env_.Open(file_, sys::Access::kReadWrite);
  ASSERT_TRUE(first->TryLockShared());
  ASSERT_TRUE(first->TryLock());
  EXPECT_FALSE(second->TryLockShared());
  EXPECT_FALSE(second->TryLock());
  ASSERT_TRUE(first->TryLockShared());
  EXPECT_TRUE(second->TryLockShared());
  second->Unlock();
  first->Unlock();
  EXPECT_TRUE(second->TryLock());
  second->Unlock();
}

TEST_F(SystemEnv, ClosingTheFileReleasesItsLock) {
  MakeFile(4096);
  auto first = env_.Open(file_, sys::Access::kReadWrite);
  auto second = env_.Open(file_, sys::Access::kReadWrite);
  ASSERT_TRUE(first->TryLock());
  first.reset();
  EXPECT_TRUE(second->TryLock());
  second->Unlock();
}

TEST_F(SystemEnv, RemoveDeletesAndToleratesAMissingFile) {
  MakeFile(10);
  EXPECT_TRUE(env_.Exists(file_));
  env_.Remove(file_);
  EXPECT_FALSE(env_.Exists(file_));
  EXPECT_NO_THROW(env_.Remove(file_));
}

// The journal is only ever a new file: whatever is already there under its
// name is refused and left exactly as it was.
TEST_F(SystemEnv, CreateMakesOnlyANewFile) {
  MakeFile(10);
  EXPECT_EQ(CodeOf([&] { env_.Create(file_); }), Error::Code::kIo);
  EXPECT_EQ(test::ReadFile(file_), std::vector<std::uint8_t>(10, 0x5A));
  const std::string fresh = (dir_.path() / "fresh").string();
  auto created = env_.Create(fresh);
  const std::array<std::uint8_t, 3> data{7, 8, 9};
  created->Write(0, data);
  created.reset();
  EXPECT_EQ(test::ReadFile(fresh), std::vector<std::uint8_t>(data.begin(), data.end()));
}

// Identity and real path tell the file itself, however it is named; a file
// put in another's place is another file.
TEST_F(SystemEnv, IdentityAndRealPathNameTheFileItself) {
  MakeFile(10);
  const std::string other_spelling = (dir_.path() / "." / "Client.mdb").string();
  EXPECT_EQ(env_.RealPath(file_), file_);
  EXPECT_EQ(env_.IdOf(other_spelling), env_.Open(file_, sys::Access::kReadOnly)->Id());
#if !defined(_WIN32)
  const std::string link = (dir_.path() / "link.mdb").string();
  std::filesystem::create_symlink(file_, link);
  EXPECT_EQ(env_.RealPath(link), std::filesystem::canonical(file_).string());
#endif
  const sys::FileId before = env_.IdOf(file_);
  const std::string copy = (dir_.path() / "copy.mdb").string();
  test::WriteFile(copy, std::vector<std::uint8_t>(10, 1));
  std::filesystem::rename(copy, file_);
  EXPECT_NE(env_.IdOf(file_), before);
  EXPECT_EQ(CodeOf([&] { env_.IdOf(file_ + "-missing"); }), Error::Code::kNotFound);
  EXPECT_EQ(CodeOf([&] { env_.RealPath(file_ + "-missing"); }), Error::Code::kNotFound);
}

TEST_F(SystemEnv, NamesOutsideAsciiAreUtf8) {
  const std::string name = dir_.path().string() + "/\xE5\xAE\xA2\xE6\x88\xB7.mdb";  // two Chinese characters
  test::WriteFile(std::filesystem::u8path(name), std::vector<std::uint8_t>(10, 1));
  EXPECT_TRUE(env_.Exists(name));
  auto file = env_.Open(name, sys::Access::kReadOnly);
  EXPECT_EQ(file->Size(), 10u);
}

// Jet's users find each other by byte-range locks past the data: the engine
// must see those of other open files and hold its own against them.
TEST_F(SystemEnv, RangeLocksAreSeenAndHeldAgainstOtherOpenFiles) {
  MakeFile(4096);
  auto jet = env_.Open(file_, sys::Access::kReadWrite);
  auto ours = env_.Open(file_, sys::Access::kReadWrite);
  ASSERT_TRUE(jet->TryLockRange(0x10000001, 1));
  EXPECT_TRUE(ours->RangeLockedElsewhere(kJetUserLocks, kJetUserLocksLength));
  EXPECT_FALSE(ours->RangeLockedElsewhere(0x10000002, 0x10));
  EXPECT_FALSE(ours->TryLockRange(kJetUserLocks, kJetUserLocksLength));
  std::array<std::uint8_t, 16> out{};
  EXPECT_NO_THROW(ours->Read(0, out)) << "a lock past the data kept a reader out";
  jet->UnlockRange(0x10000001, 1);
  EXPECT_FALSE(ours->RangeLockedElsewhere(kJetUserLocks, kJetUserLocksLength));
  ASSERT_TRUE(ours->TryLockRange(kJetUserLocks, kJetUserLocksLength));
  EXPECT_FALSE(jet->TryLockRange(0x10000001, 1));
  ours.reset();  // closing gives its locks up
  EXPECT_TRUE(jet->TryLockRange(0x10000001, 1));
}

TEST_F(SystemEnv, TheEnginesOwnLockLiesOutsideJetsRanges) {
  MakeFile(4096);
  auto first = env_.Open(file_, sys::Access::kReadWrite);
  auto second = env_.Open(file_, sys::Access::kReadWrite);
  ASSERT_TRUE(first->TryLock());
  EXPECT_FALSE(second->RangeLockedElsewhere(kJetLockBase, kOwnLockByte - kJetLockBase));
  EXPECT_TRUE(second->RangeLockedElsewhere(kOwnLockByte, 1));
  first->Unlock();
  EXPECT_FALSE(second->RangeLockedElsewhere(kOwnLockByte, 1));
}

// A change keeps writers (Jet's users open for writing) out while it runs,
// and cannot start while one has the file; readers stay. Only Windows has
// share modes.
TEST_F(SystemEnv, AChangesOpenKeepsWritersOut) {
  MakeFile(100);
  auto reader = env_.Open(file_, sys::Access::kReadOnly);
  auto change = env_.Open(file_, sys::Access::kReadWriteDenyWrite);
  EXPECT_NO_THROW(env_.Open(file_, sys::Access::kReadOnly));
#if defined(_WIN32)
  EXPECT_EQ(CodeOf([&] { env_.Open(file_, sys::Access::kReadWrite); }), Error::Code::kInUse);
  change.reset();
  auto writer = env_.Open(file_, sys::Access::kReadWrite);
  EXPECT_EQ(CodeOf([&] { env_.Open(file_, sys::Access::kReadWriteDenyWrite); }), Error::Code::kInUse);
#else
  EXPECT_NO_THROW(env_.Open(file_, sys::Access::kReadWrite));
#endif
}

}  // namespace
}  // namespace jet
