// A failure of the system is no verdict on the file: a check, a clear and an
// undo, each with every read failing from the N-th on (a disk or a network
// share going away), fail as the system's error with the advice for a disk
// or network error, never call the file damaged, and leave it as it was, or
// for the next open to roll back; a journal or a record the system will not
// open is refused for that reason, not taken for one planted there.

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

// The system will not open one file (no permission, too many open files);
// everything else passes through.
class RefusingOne : public sys::EnvWrapper {
 public:
  RefusingOne(sys::Env& base, std::string path) : sys::EnvWrapper(base), path_(std::move(path)) {}
  std::unique_ptr<sys::File> OpenOwn(const std::string& path) override {
    if (path == path_) throw Error(Error::Code::kIo, "cannot open the file: Permission denied");
    return base().OpenOwn(path);
  }

 private:
  std::string path_;
};

struct Unopened {
  const char* name;
  std::string file;          // the one the system will not open
  std::string advice_names;  // as the advice names it
  std::function<void(sys::Env&)> run;
};

void PrintTo(const Unopened& c, std::ostream* out) { *out << c.name; }

class UnopenedBeside : public testing::TestWithParam<Unopened> {};

// A journal or a record the system will not open is no planted link, FIFO
// or folder: the refusal gives the system's reason and names the file.
TEST_P(UnopenedBeside, IsRefusedForTheSystemsReason) {
  sys::test::FaultEnv files;
  files.Put(kPath, test::ReadDatabase(test::kWriterClient));
  ASSERT_EQ(Database::Open(kPath, &files)->Execute(test::ClearSql(test::kWriterClient)), test::kWriterClient.rows);
  if (GetParam().file == JournalPath(kPath)) files.Put(GetParam().file, {'J', 'e', 't'});
  const auto database = files.Get(kPath);
  const auto beside = files.Get(GetParam().file);
  RefusingOne env(files, GetParam().file);

  const auto error = test::ErrorOf<Error>([&] { GetParam().run(env); });
  ASSERT_TRUE(error) << "went through";
  const std::string what = error->what();
  const std::string advice = error->Advice(kPath).English();
  EXPECT_EQ(error->code(), Error::Code::kIo) << what;
  EXPECT_NE(what.find(GetParam().file), std::string::npos) << what;
  EXPECT_NE(what.find("Permission denied"), std::string::npos) << what;
  EXPECT_EQ(what.find("this engine made"), std::string::npos) << what;
  EXPECT_NE(advice.find(GetParam().advice_names + " could not be read"), std::string::npos) << advice;
  EXPECT_EQ(files.Get(kPath), database);
  EXPECT_EQ(files.Get(GetParam().file), beside);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnopenedBeside,
    testing::Values(
        Unopened{"RecordOnUndo", ClearRecordPath(kPath),
                 "The record Client.mdb-undo, kept for undoing the last clear of Client.mdb,",
                 [](sys::Env& env) { Database::Open(kPath, &env)->UndoLastClear(); }},
        Unopened{"RecordOnClear", ClearRecordPath(kPath), "The record Client.mdb-undo of the last clear of Client.mdb",
                 [](sys::Env& env) { Database::Open(kPath, &env)->Execute(test::ClearSql(test::kWriterClient)); }},
        Unopened{"JournalOnOpen", JournalPath(kPath),
                 "The journal Client.mdb-journal of an interrupted change of Client.mdb",
                 [](sys::Env& env) { Database::Open(kPath, &env); }}),
    [](const testing::TestParamInfo<Unopened>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace jet
