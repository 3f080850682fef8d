// A read that fails is no verdict on the file: a check, a clear and an undo,
// each with every read failing from the N-th on (a disk or a network share
// going away), fail as the system's error with the advice for a disk or
// network error, never call the file damaged, and leave it as it was, or
// for the next open to roll back.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "ClearRecord.h"
#include "Journal.h"
#include "TestDatabases.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "system/FaultEnv.h"

namespace jet {
namespace {

constexpr char kPath[] = "Client.mdb";

// Every read of every file fails from the `fail_from`-th on (counted from
// 1; 0: none fails); everything else goes to the files underneath.
class FailingReads : public sys::EnvWrapper {
 public:
  using sys::EnvWrapper::EnvWrapper;

  void FailFrom(std::uint64_t n) {
    fail_from_ = n;
    reads_ = 0;
  }
  std::uint64_t reads() const { return reads_; }

  std::unique_ptr<sys::File> Open(const std::string& path, sys::Access access) override {
    return std::make_unique<Counted>(*this, base().Open(path, access));
  }
  std::unique_ptr<sys::File> OpenOwn(const std::string& path) override {
    return std::make_unique<Counted>(*this, base().OpenOwn(path));
  }
  std::unique_ptr<sys::File> Create(const std::string& path) override {
    return std::make_unique<Counted>(*this, base().Create(path));
  }

 private:
  class Counted : public sys::FileWrapper {
   public:
    Counted(FailingReads& env, std::unique_ptr<sys::File> file) : sys::FileWrapper(std::move(file)), env_(env) {}
    void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
      if (++env_.reads_ >= env_.fail_from_ && env_.fail_from_ != 0) {
        throw Error(Error::Code::kIo, "cannot read the file: Input/output error");
      }
      sys::FileWrapper::Read(offset, out);
    }

   private:
    FailingReads& env_;
  };

  std::uint64_t fail_from_ = 0;
  std::uint64_t reads_ = 0;
};

struct Operation {
  const char* name;
  bool cleared_first;  // runs on the database cleared, with its record
  std::function<void(sys::Env&)> run;
};

void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

class ReadFailure : public testing::TestWithParam<Operation> {
 protected:
  void SetUp() override {
    files_.Put(kPath, test::ReadDatabase(test::kWriterClient));
    if (GetParam().cleared_first) {
      ASSERT_EQ(Database::Open(kPath, &files_)->Execute(test::ClearSql(test::kWriterClient)),
                test::kWriterClient.rows);
    }
    before_ = files_.Paths();
    for (const std::string& path : before_) bytes_.push_back(files_.Get(path));
  }

  // Puts every file back as it was before the operation, the database in
  // place: the record holds its file's identity.
  void Restore() {
    for (const std::string& path : files_.Paths()) {
      if (std::find(before_.begin(), before_.end(), path) == before_.end()) files_.Remove(path);
    }
    for (std::size_t i = 0; i < before_.size(); ++i) {
      if (!files_.Exists(before_[i])) {
        files_.Put(before_[i], bytes_[i]);
      } else if (files_.Get(before_[i]) != bytes_[i]) {
        const auto file = files_.Open(before_[i], sys::Access::kReadWrite);
        ASSERT_EQ(file->Size(), bytes_[i].size()) << before_[i];
        file->Write(0, bytes_[i]);
        file->Sync();
      }
    }
  }

  // Every file is as it was before the operation.
  void ExpectAsBefore(std::uint64_t n) {
    EXPECT_EQ(files_.Paths(), before_) << "reads failing from the " << n << "th";
    for (std::size_t i = 0; i < before_.size(); ++i) {
      EXPECT_EQ(files_.Get(before_[i]), bytes_[i]) << before_[i] << ", reads failing from the " << n << "th";
    }
  }

  sys::test::FaultEnv files_;
  std::vector<std::string> before_;
  std::vector<std::vector<std::uint8_t>> bytes_;
};

TEST_P(ReadFailure, FailsAsTheSystemsErrorAndLeavesTheFileAsItWas) {
  FailingReads env(files_);
  GetParam().run(env);
  const std::uint64_t reads = env.reads();
  ASSERT_GT(reads, 0u);
  Restore();
  // Every read where there are few, a spread of them where there are many.
  const std::uint64_t stride = std::max<std::uint64_t>(1, reads / 150);
  for (std::uint64_t n = 1; n <= reads; n += stride) {
    env.FailFrom(n);
    const auto error = test::ErrorOf<Error>([&] { GetParam().run(env); });
    env.FailFrom(0);
    ASSERT_TRUE(error) << "went through with reads failing from the " << n << "th of " << reads;
    const std::string what = error->what();
    const std::string advice = error->Advice(kPath).English();
    EXPECT_EQ(error->code(), Error::Code::kIo) << n << ": " << what;
    EXPECT_NE(advice.find("the disk or the network connection"), std::string::npos) << n << ": " << advice;
    for (const std::string& said : {what, advice}) {
      EXPECT_EQ(said.find("damaged"), std::string::npos) << n << ": " << said;
      EXPECT_EQ(said.find("not be sound"), std::string::npos) << n << ": " << said;
      EXPECT_EQ(said.find("cannot be trusted"), std::string::npos) << n << ": " << said;
    }
    // The next open rolls back what a change left half done.
    Database::Open(kPath, &env);
    ExpectAsBefore(n);
    Restore();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailure,
    testing::Values(Operation{"Check", true, [](sys::Env& env) { CheckDatabase(kPath, {}, &env); }},
                    Operation{"Clear", false,
                              [](sys::Env& env) {
                                Database::Open(kPath, &env)->Execute(test::ClearSql(test::kWriterClient));
                              }},
                    Operation{"Undo", true, [](sys::Env& env) { Database::Open(kPath, &env)->UndoLastClear(); }}),
    [](const testing::TestParamInfo<Operation>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace jet
