// What only the operating system's files have (EnvPosix.cpp or
// EnvWin32.cpp): other spellings of a path, links through the real path,
// share modes. What every Env promises alike is in EnvContractTest.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "TestSupport.h"
#include "jet/Error.h"
#include "system/Env.h"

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
