// What every Env promises, held against each of them alike: the operating
// system's (EnvPosix.cpp, or EnvWin32.cpp in the Windows build, under Wine
// too), MemEnv and the tests' FaultEnv. The engine's safety tests run on the
// fakes, so what they promise must be what the systems do. Cases a version
// cannot arrange (links in memory) skip, saying why; what only the systems
// have (share modes, links through folders) is in SystemEnvTest.cpp.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Sharing.h"
#include "TestSupport.h"
#include "system/Env.h"
#include "system/Error.h"
#include "system/FaultEnv.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace sys {
namespace {

using jet::kJetLockBase;
using jet::kJetUserLocks;
using jet::kJetUserLocksLength;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One version of Env with the means to arrange a case from outside it, as
// another program (or the test itself) would. What a version cannot arrange
// comes back as the reason to skip; empty when done.
class EnvVersion {
 public:
  virtual ~EnvVersion() = default;
  virtual Env& env() = 0;
  virtual std::string PathOf(const std::string& name) = 0;
  virtual void Put(const std::string& path, const Bytes& bytes) = 0;
  virtual Bytes Get(const std::string& path) = 0;
  // The words the version gives for a missing file.
  virtual std::string MissingWords() { return std::strerror(ENOENT); }
  virtual std::string MakeReadOnly(const std::string& path) = 0;
  virtual std::string MakeFolder(const std::string& path) = 0;
  // A symbolic link at `at` to `target` (which may not exist).
  virtual std::string MakeLink(const std::string& /*target*/, const std::string& /*at*/) {
    return "there are no links in memory (MemEnv::PutSpecial stands for one where the engine's tests need it)";
  }
  virtual bool IsLink(const std::string& /*path*/) { return false; }
  // Runs `action` while no file can be opened for want of descriptors
  // (EMFILE), a failure of the system whatever is at the path.
  virtual std::string WithoutDescriptors(const std::function<void()>& /*action*/) {
    return "files in memory need no descriptors";
  }
};

#if defined(_WIN32)
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

class SystemVersion : public EnvVersion {
 public:
  ~SystemVersion() override {
    // Writable again, so that the folder can go.
    for (const std::string& path : read_only_) {
      std::error_code ignored;
      fs::permissions(fs::u8path(path), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
  }
  Env& env() override { return *Env::Default(); }
  std::string PathOf(const std::string& name) override { return dir_.path().string() + "/" + name; }
  void Put(const std::string& path, const Bytes& bytes) override { jet::test::WriteFile(fs::u8path(path), bytes); }
  Bytes Get(const std::string& path) override { return jet::test::ReadFile(fs::u8path(path)); }
  std::string MissingWords() override { return jet::test::NoSuchFileText(); }
  // No write permission for anyone: the read-only attribute on Windows.
  std::string MakeReadOnly(const std::string& path) override {
    fs::permissions(fs::u8path(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    read_only_.push_back(path);
    return {};
  }
  std::string MakeFolder(const std::string& path) override {
    fs::create_directory(fs::u8path(path));
    return {};
  }
  std::string MakeLink(const std::string& target, const std::string& at) override {
#if defined(_WIN32)
    if (UnderWine()) return "Wine reports success for CreateSymbolicLinkW without making a link";
    constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const std::wstring wide_at = fs::u8path(at).wstring();
    const std::wstring wide_target = fs::u8path(target).wstring();
    if (!CreateSymbolicLinkW(wide_at.c_str(), wide_target.c_str(), kAllowUnprivileged)) {
      return "this account may not make symbolic links (needs developer mode or the privilege)";
    }
#else
    fs::create_symlink(fs::u8path(target), fs::u8path(at));
#endif
    return {};
  }
  bool IsLink(const std::string& path) override { return fs::is_symlink(fs::symlink_status(fs::u8path(path))); }
  std::string WithoutDescriptors(const std::function<void()>& action) override {
#if defined(_WIN32)
    (void)action;
    return "Windows has no limit of open files a test can lower";
#elif defined(__SANITIZE_ADDRESS__)
    // The sanitizers test memory through a pipe of their own: without
    // descriptors they take every object for a bad one.
    (void)action;
    return "the sanitizers need descriptors of their own";
#else
    struct rlimit before{};
    if (::getrlimit(RLIMIT_NOFILE, &before) != 0) return "cannot read the limit of open files";
    struct rlimit none = before;
    none.rlim_cur = 0;
    if (::setrlimit(RLIMIT_NOFILE, &none) != 0) return "cannot lower the limit of open files";
    try {
      action();
    } catch (...) {
      ::setrlimit(RLIMIT_NOFILE, &before);
      throw;
    }
    ::setrlimit(RLIMIT_NOFILE, &before);
    return {};
#endif
  }

 private:
  jet::test::TempFolder dir_;
  std::vector<std::string> read_only_;
};

class MemoryVersion : public EnvVersion {
 public:
  Env& env() override { return env_; }
  std::string PathOf(const std::string& name) override { return "/mem/" + name; }
  void Put(const std::string& path, const Bytes& bytes) override { env_.Put(path, bytes); }
  Bytes Get(const std::string& path) override { return env_.Get(path); }
  std::string MakeReadOnly(const std::string& path) override {
    env_.Put(path, env_.Get(path), true);
    return {};
  }
  std::string MakeFolder(const std::string& path) override {
    env_.PutSpecial(path);
    return {};
  }

 private:
  MemEnv env_;
};

class FaultVersion : public EnvVersion {
 public:
  Env& env() override { return env_; }
  std::string PathOf(const std::string& name) override { return "/fault/" + name; }
  void Put(const std::string& path, const Bytes& bytes) override { env_.Put(path, bytes); }
  Bytes Get(const std::string& path) override { return env_.Get(path); }
  std::string MakeReadOnly(const std::string&) override {
    return "FaultEnv has no read-only files; the engine's read-only cases run on MemEnv";
  }
  std::string MakeFolder(const std::string& path) override {
    env_.PutSpecial(path);
    return {};
  }

 private:
  test::FaultEnv env_;
};

struct Version {
  const char* name;
  std::function<std::unique_ptr<EnvVersion>()> make;
};

#if defined(_WIN32)
constexpr const char* kSystemName = "Windows";
#else
constexpr const char* kSystemName = "Posix";
#endif

void PrintTo(const Version& version, std::ostream* out) { *out << version.name; }

std::string NameOf(const ::testing::TestParamInfo<Version>& info) { return info.param.name; }

using jet::test::CodeOf;

class EnvContract : public ::testing::TestWithParam<Version> {
 protected:
  std::unique_ptr<EnvVersion> version_ = GetParam().make();
  Env& env_ = version_->env();
  std::string file_ = version_->PathOf("Client.mdb");

  void MakeFile(std::size_t size) { version_->Put(file_, Bytes(size, 0x5A)); }
};

TEST_P(EnvContract, ReadsAndWritesAtOffsets) {
  MakeFile(8192);
  auto file = env_.Open(file_, Access::kReadWrite);
  const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
  file->Write(4094, data);  // across the page boundary
  file->Write(8192, data);  // past the end: the file grows
  file->Sync();
  EXPECT_EQ(file->Size(), 8196u);
  std::array<std::uint8_t, 6> back{};
  file->Read(4093, back);
  EXPECT_EQ(back, (std::array<std::uint8_t, 6>{0x5A, 1, 2, 3, 4, 0x5A}));
  Bytes expected(8196, 0x5A);
  std::copy(data.begin(), data.end(), expected.begin() + 4094);
  std::copy(data.begin(), data.end(), expected.begin() + 8192);
  EXPECT_EQ(version_->Get(file_), expected);
}

// A write past the end leaves a gap that reads as zeros, and a later write
// into the gap or across the end of what was there keeps every other byte.
TEST_P(EnvContract, GapsReadAsZerosAndWritesJoinUp) {
  MakeFile(10);
  auto file = env_.Open(file_, Access::kReadWrite);
  const std::array<std::uint8_t, 3> data{7, 8, 9};
  file->Write(100, data);
  file->Write(50, data);
  file->Write(8, data);  // across the end of the first bytes
  file->Write(99, data);  // overlapping the write at 100
  Bytes expected(103, 0);
  std::fill_n(expected.begin(), 10, 0x5A);
  for (const std::ptrdiff_t at : {100, 50, 8, 99}) std::copy(data.begin(), data.end(), expected.begin() + at);
  EXPECT_EQ(file->Size(), expected.size());
  Bytes back(expected.size());
  file->Read(0, back);
  EXPECT_EQ(back, expected);
  EXPECT_EQ(version_->Get(file_), expected);
}

// Offsets are 64 bits wide on every system: where size_t has 32 bits, an
// offset past 4 GiB must not wrap to the start of the file. The file is
// sparse where the file system allows, and in memory.
TEST_P(EnvContract, OffsetsPastFourGiBStayExact) {
  MakeFile(4096);
  constexpr std::uint64_t kFar = (std::uint64_t{5} << 30) + 4094;
  const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
  {
    auto file = env_.Open(file_, Access::kReadWrite);
    file->Write(kFar, data);
    EXPECT_EQ(file->Size(), kFar + data.size());
  }
  auto file = env_.Open(file_, Access::kReadOnly);
  EXPECT_EQ(file->Size(), kFar + data.size());
  std::array<std::uint8_t, 5> back{};
  file->Read(kFar - 1, back);
  EXPECT_EQ(back, (std::array<std::uint8_t, 5>{0, 1, 2, 3, 4}));
  file->Read(kFar - (std::uint64_t{4} << 30) - 1, back);  // where a wrapped write would have gone
  EXPECT_EQ(back, (std::array<std::uint8_t, 5>{}));
  std::array<std::uint8_t, 2> head{};
  file->Read(0, head);
  EXPECT_EQ(head, (std::array<std::uint8_t, 2>{0x5A, 0x5A}));
  std::array<std::uint8_t, 8> past{};
  EXPECT_EQ(CodeOf([&] { file->Read(kFar, past); }), Error::Code::kIo);
}

TEST_P(EnvContract, ReadPastTheEndIsAnError) {
  MakeFile(100);
  auto file = env_.Open(file_, Access::kReadOnly);
  std::array<std::uint8_t, 8> out{};
  std::string message;
  EXPECT_EQ(CodeOf([&] { file->Read(96, out); }, &message), Error::Code::kIo);
  EXPECT_EQ(message, "cannot read the file: unexpected end of file");
  EXPECT_EQ(CodeOf([&] { file->Read(200, out); }), Error::Code::kIo);
}

// The systems differ in the code (POSIX: a bad descriptor, kIo; Windows:
// access denied, kReadOnly), never in refusing.
TEST_P(EnvContract, AFileOpenedForReadingIsNotWritten) {
  MakeFile(100);
  auto file = env_.Open(file_, Access::kReadOnly);
  const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
  EXPECT_THROW(file->Write(0, data), Error);
  file.reset();
  EXPECT_EQ(version_->Get(file_), Bytes(100, 0x5A));
}

TEST_P(EnvContract, AMissingFileIsNotFoundAndStaysMissing) {
  const std::string missing_words = version_->MissingWords();
  for (const Access access : {Access::kReadOnly, Access::kReadWrite, Access::kReadWriteDenyWrite}) {
    std::string message;
    EXPECT_EQ(CodeOf([&] { env_.Open(file_, access); }, &message), Error::Code::kNotFound);
    EXPECT_EQ(message, "cannot open the file: " + missing_words);
  }
  EXPECT_EQ(CodeOf([&] { env_.OpenOwn(file_); }), Error::Code::kNotFound);
  EXPECT_EQ(CodeOf([&] { env_.IdOf(file_); }), Error::Code::kNotFound);
  EXPECT_EQ(CodeOf([&] { env_.RealPath(file_); }), Error::Code::kNotFound);
  const std::string other = version_->PathOf("other.mdb");
  std::string message;
  EXPECT_EQ(CodeOf([&] { env_.Rename(file_, other); }, &message), Error::Code::kNotFound);
  EXPECT_EQ(message, "cannot rename " + file_ + " to " + other + ": " + missing_words);
  EXPECT_NO_THROW(env_.Remove(file_));
  EXPECT_FALSE(env_.Exists(file_)) << "asking made the file";
  EXPECT_FALSE(env_.Exists(other));
  const std::string in_missing = version_->PathOf("missing/Client.mdb");
  EXPECT_EQ(CodeOf([&] { env_.Open(in_missing, Access::kReadWrite); }), Error::Code::kNotFound);
}

// Without any write permission (the read-only attribute on Windows) a file
// refuses writing to everyone, the superuser and administrators included.
TEST_P(EnvContract, AReadOnlyFileRefusesWriting) {
  MakeFile(100);
  if (const std::string why = version_->MakeReadOnly(file_); !why.empty()) GTEST_SKIP() << why;
  for (const Access access : {Access::kReadWrite, Access::kReadWriteDenyWrite}) {
    std::string message;
    EXPECT_EQ(CodeOf([&] { env_.Open(file_, access); }, &message), Error::Code::kReadOnly);
    EXPECT_NE(message.find("it is read-only"), std::string::npos) << message;
  }
  std::array<std::uint8_t, 4> out{};
  EXPECT_NO_THROW(env_.Open(file_, Access::kReadOnly)->Read(0, out));
}

// A folder (or anything but a regular file) is refused as what it is, not
// as a failure of the system, before a byte of it is read; nothing is made
// or renamed over it.
TEST_P(EnvContract, AFolderIsNoFile) {
  if (const std::string why = version_->MakeFolder(file_); !why.empty()) GTEST_SKIP() << why;
  EXPECT_TRUE(env_.Exists(file_));
  for (const Access access : {Access::kReadOnly, Access::kReadWrite}) {
    std::string message;
    EXPECT_EQ(CodeOf([&] { env_.Open(file_, access); }, &message), Error::Code::kNotRegularFile);
    EXPECT_EQ(message, "cannot open the file: not a regular file");
  }
  EXPECT_EQ(CodeOf([&] { env_.OpenOwn(file_); }), Error::Code::kNotRegularFile);
  EXPECT_EQ(CodeOf([&] { env_.Create(file_); }), Error::Code::kIo);
  const std::string next = version_->PathOf("Client.mdb-next");
  version_->Put(next, Bytes(10, 1));
  std::string message;
  EXPECT_EQ(CodeOf([&] { env_.Rename(next, file_); }, &message), Error::Code::kNotRegularFile);
  EXPECT_EQ(message, "cannot rename " + next + " to " + file_ + ": not a regular file there");
  EXPECT_EQ(version_->Get(next), Bytes(10, 1));
  EXPECT_TRUE(env_.Exists(file_));
}

// A failure of the system (here: no descriptor left) says nothing of what
// stands at the path: an I/O error in the system's words, never "not a
// regular file", for Open and OpenOwn alike.
TEST_P(EnvContract, ASystemFailureIsAnIoErrorInTheSystemsWords) {
  MakeFile(10);
  std::optional<Error> by_open;
  std::optional<Error> by_open_own;
  const std::string why = version_->WithoutDescriptors([&] {
    by_open = jet::test::ErrorOf<Error>([&] { env_.Open(file_, Access::kReadOnly); });
    by_open_own = jet::test::ErrorOf<Error>([&] { env_.OpenOwn(file_); });
  });
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string words = std::strerror(EMFILE);
  for (const std::optional<Error>& error : {by_open, by_open_own}) {
    ASSERT_TRUE(error) << "opened without a descriptor";
    EXPECT_EQ(error->code(), Error::Code::kIo) << error->what();
    EXPECT_EQ(std::string(error->what()), "cannot open the file: " + words);
    EXPECT_EQ(error->words(), words);
  }
}

// The journal is only ever a new file: whatever is already there under its
// name is refused and left exactly as it was.
TEST_P(EnvContract, CreateMakesOnlyANewFile) {
  MakeFile(10);
  std::string message;
  EXPECT_EQ(CodeOf([&] { env_.Create(file_); }, &message), Error::Code::kIo);
  EXPECT_EQ(message, "cannot create " + file_ + ": something of that name is already there");
  EXPECT_EQ(version_->Get(file_), Bytes(10, 0x5A));
  const std::string fresh = version_->PathOf("fresh");
  auto created = env_.Create(fresh);
  EXPECT_TRUE(env_.Exists(fresh));
  EXPECT_EQ(created->Size(), 0u);
  const std::array<std::uint8_t, 3> data{7, 8, 9};
  created->Write(0, data);
  created->Sync();
  created.reset();
  EXPECT_EQ(version_->Get(fresh), Bytes(data.begin(), data.end()));
  EXPECT_EQ(CodeOf([&] { env_.Create(fresh); }), Error::Code::kIo);
}

// A link planted under the journal's name, dangling or not, is refused and
// left as it is: nothing is created or written through it.
TEST_P(EnvContract, CreateRefusesALinkAndLeavesIt) {
  MakeFile(10);
  const std::string dangling = version_->PathOf("dangling");
  const std::string nowhere = version_->PathOf("nowhere");
  if (const std::string why = version_->MakeLink(nowhere, dangling); !why.empty()) GTEST_SKIP() << why;
  const std::string to_file = version_->PathOf("to-file");
  ASSERT_EQ(version_->MakeLink(file_, to_file), "");
  EXPECT_TRUE(env_.Exists(dangling)) << "a dangling link is something";
  for (const std::string& link : {dangling, to_file}) {
    EXPECT_EQ(CodeOf([&] { env_.Create(link); }), Error::Code::kIo) << link;
    EXPECT_TRUE(version_->IsLink(link)) << link;
  }
  EXPECT_FALSE(env_.Exists(nowhere)) << "created through the link";
  EXPECT_EQ(version_->Get(file_), Bytes(10, 0x5A));
}

// Open follows a link (the database may be reached through one); OpenOwn,
// for the engine's own files, refuses it.
TEST_P(EnvContract, OnlyOpenFollowsALink) {
  MakeFile(10);
  const std::string link = version_->PathOf("link.mdb");
  if (const std::string why = version_->MakeLink(file_, link); !why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(env_.Open(link, Access::kReadOnly)->Size(), 10u);
  std::string message;
  EXPECT_EQ(CodeOf([&] { env_.OpenOwn(link); }, &message), Error::Code::kNotRegularFile);
  EXPECT_EQ(message, "cannot open the file: it is a link, which is never followed here");
  const std::string dangling = version_->PathOf("dangling");
  ASSERT_EQ(version_->MakeLink(version_->PathOf("nowhere"), dangling), "");
  EXPECT_EQ(CodeOf([&] { env_.OpenOwn(dangling); }), Error::Code::kNotRegularFile);
  EXPECT_EQ(env_.OpenOwn(file_)->Size(), 10u);
}

// Rename moves the link itself; what it leads to stays where it is.
TEST_P(EnvContract, RenameMovesALinkNotItsTarget) {
  MakeFile(10);
  const std::string link = version_->PathOf("link");
  if (const std::string why = version_->MakeLink(file_, link); !why.empty()) GTEST_SKIP() << why;
  const std::string moved = version_->PathOf("moved");
  env_.Rename(link, moved);
  EXPECT_FALSE(env_.Exists(link));
  EXPECT_TRUE(version_->IsLink(moved));
  EXPECT_EQ(version_->Get(file_), Bytes(10, 0x5A));
}

TEST_P(EnvContract, RenameReplacesAnExistingFileInOneStep) {
  MakeFile(10);
  const std::string next = version_->PathOf("Client.mdb-next");
  version_->Put(next, Bytes(20, 1));
  const FileId moving = env_.IdOf(next);
  env_.Rename(next, file_);
  env_.SyncFolderOf(file_);
  EXPECT_FALSE(env_.Exists(next));
  EXPECT_EQ(version_->Get(file_), Bytes(20, 1));
  EXPECT_EQ(env_.IdOf(file_), moving) << "the file moved, not its bytes";
  const std::string fresh = version_->PathOf("fresh");
  env_.Rename(file_, fresh);
  EXPECT_FALSE(env_.Exists(file_));
  EXPECT_EQ(version_->Get(fresh), Bytes(20, 1));
}

TEST_P(EnvContract, RemoveDeletesAndToleratesAMissingFile) {
  MakeFile(10);
  EXPECT_TRUE(env_.Exists(file_));
  env_.Remove(file_);
  env_.SyncFolderOf(file_);
  EXPECT_FALSE(env_.Exists(file_));
  EXPECT_EQ(CodeOf([&] { env_.Open(file_, Access::kReadOnly); }), Error::Code::kNotFound);
  EXPECT_NO_THROW(env_.Remove(file_));
}

// A flushed file and folder hold what was written, seen by every open.
TEST_P(EnvContract, FlushesKeepWhatWasWritten) {
  const std::string journal = version_->PathOf("Client.mdb-journal");
  auto created = env_.Create(journal);
  const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
  created->Write(0, data);
  created->Sync();
  env_.SyncFolderOf(journal);
  auto reader = env_.OpenOwn(journal);
  std::array<std::uint8_t, 4> back{};
  reader->Read(0, back);
  EXPECT_EQ(back, data);
  created->Write(2, data);
  created->Sync();
  EXPECT_EQ(reader->Size(), 6u);
  EXPECT_EQ(version_->Get(journal), (Bytes{1, 2, 1, 2, 3, 4}));
}

// Identity tells the file itself; a file put in another's place by rename is
// another file, and the real path of a plain name is that name.
TEST_P(EnvContract, IdentityNamesTheFileItself) {
  MakeFile(10);
  const FileId before = env_.IdOf(file_);
  EXPECT_EQ(env_.Open(file_, Access::kReadOnly)->Id(), before);
  EXPECT_EQ(env_.OpenOwn(file_)->Id(), before);
  EXPECT_EQ(env_.RealPath(file_), file_);
  const std::string copy = version_->PathOf("copy.mdb");
  version_->Put(copy, Bytes(10, 0x5A));
  EXPECT_NE(env_.IdOf(copy), before) << "two files, one identity";
  env_.Rename(copy, file_);
  EXPECT_NE(env_.IdOf(file_), before);
}

TEST_P(EnvContract, NamesOutsideAsciiAreUtf8) {
  const std::string name = version_->PathOf("\xE5\xAE\xA2\xE6\x88\xB7.mdb");  // two Chinese characters
  version_->Put(name, Bytes(10, 1));
  EXPECT_TRUE(env_.Exists(name));
  EXPECT_EQ(env_.Open(name, Access::kReadOnly)->Size(), 10u);
  EXPECT_EQ(env_.RealPath(name), name);
}

// The lock keeps other lockers out, but never readers: the card-issuing
// client must go on reading while a change is made.
TEST_P(EnvContract, LockExcludesOtherLockersButNotReaders) {
  MakeFile(4096);
  auto first = env_.Open(file_, Access::kReadWrite);
  auto second = env_.Open(file_, Access::kReadWrite);
  ASSERT_TRUE(first->TryLock());
  EXPECT_TRUE(first->TryLock()) << "a holder asking again";
  EXPECT_FALSE(second->TryLock());
  EXPECT_FALSE(second->TryLockShared());
  std::array<std::uint8_t, 16> out{};
  EXPECT_NO_THROW(second->Read(0, out));
  EXPECT_NO_THROW(second->Write(4000, out));
  first->Unlock();
  EXPECT_TRUE(second->TryLock());
  EXPECT_FALSE(first->TryLockShared());
  second->Unlock();
}

// Readers share the shared lock, also from a file opened for reading only
// (how the engine asks whether a change is running elsewhere), and keep the
// exclusive one out until the last of them lets go.
TEST_P(EnvContract, ReadersShareTheSharedLock) {
  MakeFile(4096);
  auto reader = env_.Open(file_, Access::kReadOnly);
  auto other_reader = env_.Open(file_, Access::kReadWrite);
  auto changer = env_.Open(file_, Access::kReadWrite);
  ASSERT_TRUE(reader->TryLockShared());
  ASSERT_TRUE(other_reader->TryLockShared());
  EXPECT_FALSE(changer->TryLock());
  reader->Unlock();
  EXPECT_FALSE(changer->TryLock());
  other_reader->Unlock();
  EXPECT_TRUE(changer->TryLock());
  EXPECT_FALSE(reader->TryLockShared());
  changer->Unlock();
}

// A holder changes its lock from one kind to the other, as flock allows on
// every system: its own shared lock must not keep it from the exclusive one.
TEST_P(EnvContract, HolderChangesItsLockBetweenSharedAndExclusive) {
  MakeFile(4096);
  auto first = env_.Open(file_, Access::kReadWrite);
  auto second = env_.Open(file_, Access::kReadWrite);
  ASSERT_TRUE(first->TryLockShared());
  ASSERT_TRUE(first->TryLock());
  EXPECT_FALSE(second->TryLockShared());
  EXPECT_FALSE(second->TryLock());
  ASSERT_TRUE(first->TryLockShared());
  EXPECT_TRUE(second->TryLockShared());
  EXPECT_FALSE(first->TryLock()) << "made exclusive while another shares it";
  second->Unlock();
  first->Unlock();
  EXPECT_TRUE(second->TryLock());
  second->Unlock();
}

TEST_P(EnvContract, ClosingTheFileReleasesItsLocks) {
  MakeFile(4096);
  auto first = env_.Open(file_, Access::kReadWrite);
  auto second = env_.Open(file_, Access::kReadWrite);
  ASSERT_TRUE(first->TryLock());
  ASSERT_TRUE(first->TryLockRange(0x10000001, 1));
  first.reset();
  EXPECT_TRUE(second->TryLock());
  EXPECT_TRUE(second->TryLockRange(0x10000001, 1));
  second->Unlock();
}

// Jet's users find each other by byte-range locks past the data: the engine
// must see those of other open files and hold its own against them.
TEST_P(EnvContract, RangeLocksAreSeenAndHeldAgainstOtherOpenFiles) {
  MakeFile(4096);
  auto jet = env_.Open(file_, Access::kReadWrite);
  auto ours = env_.Open(file_, Access::kReadWrite);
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

// The engine's own lock is a lock on a byte of its own: seen there by other
// opens, shared or exclusive, and nowhere in Jet's ranges.
TEST_P(EnvContract, TheEnginesOwnLockLiesOutsideJetsRanges) {
  MakeFile(4096);
  auto first = env_.Open(file_, Access::kReadWrite);
  auto second = env_.Open(file_, Access::kReadWrite);
  ASSERT_TRUE(first->TryLock());
  EXPECT_FALSE(second->RangeLockedElsewhere(kJetLockBase, kOwnLockByte - kJetLockBase));
  EXPECT_TRUE(second->RangeLockedElsewhere(kOwnLockByte, 1));
  first->Unlock();
  EXPECT_FALSE(second->RangeLockedElsewhere(kOwnLockByte, 1));
  ASSERT_TRUE(first->TryLockShared());
  EXPECT_TRUE(second->RangeLockedElsewhere(kOwnLockByte, 1));
  first->Unlock();
  ASSERT_TRUE(second->TryLockRange(kOwnLockByte, 1));
  EXPECT_FALSE(first->TryLockShared()) << "a range lock on the engine's byte is its lock";
  second->UnlockRange(kOwnLockByte, 1);
  EXPECT_TRUE(first->TryLockShared());
  first->Unlock();
}

INSTANTIATE_TEST_SUITE_P(
    Envs, EnvContract,
    ::testing::Values(
        Version{kSystemName, [] { return std::unique_ptr<EnvVersion>(new SystemVersion); }},
        Version{"Memory", [] { return std::unique_ptr<EnvVersion>(new MemoryVersion); }},
        Version{"Fault", [] { return std::unique_ptr<EnvVersion>(new FaultVersion); }}),
    NameOf);

// FaultEnv's own promise: a simulated crash takes its process's locks with
// it, as the systems drop a dead process's locks.
TEST(FaultEnvLocks, ARestartDropsTheLocksOfTheProcessThatCrashed) {
  test::FaultEnv env;
  env.Put("db", Bytes(4096, 0));
  auto crashed = env.Open("db", Access::kReadWrite);
  ASSERT_TRUE(crashed->TryLock());
  ASSERT_TRUE(crashed->TryLockRange(0x10000001, 1));
  env.Restart(test::FaultEnv::Loss::kUnflushedLost);
  auto next = env.Open("db", Access::kReadWrite);
  EXPECT_TRUE(next->TryLock());
  EXPECT_FALSE(next->RangeLockedElsewhere(kJetUserLocks, kJetUserLocksLength));
  crashed.reset();  // the dead process's file goes without touching the new locks
  auto other = env.Open("db", Access::kReadWrite);
  EXPECT_FALSE(other->TryLockShared());
}

}  // namespace
}  // namespace sys
