// Real processes on real files: a clear killed with SIGKILL at each of its
// steps and from outside, and processes that want the file while another
// changes it. The next open (here by tarvex-jet) must find the database as
// it was or cleared, and a program that cannot have the file must say so at
// once instead of waiting.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <thread>

#include "DamagedDatabase.h"
#include "Journal.h"
#include "TestDatabases.h"
#include "jet/Database.h"

extern char** environ;

namespace jet {
namespace {

using test::fs::path;

// Rows moved to other pages in a real Access file where ../shared is
// present, and the client's table as the writer makes it.
const test::TestDatabase kDatabases[] = {test::kAccessOverflowV2000, test::kWriterClient};

std::string DatabaseName(const testing::TestParamInfo<test::TestDatabase>& param) { return test::Label(param.param); }

// A child process whose stdout is read line by line while it runs, and
// whose input ends when the test says so.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    std::array<int, 2> out{};
    std::array<int, 2> in{};
    if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(in.data(), O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    in_ = in[1];
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    out_ = ::fdopen(out[0], "r");
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    CloseInput();
    if (out_ != nullptr) ::fclose(out_);
  }
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line without its break; empty at the end of the output.
  std::string ReadLine() {
    std::array<char, 4096> line{};
    if (std::fgets(line.data(), line.size(), out_) == nullptr) return {};
    std::string text(line.data());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  bool Running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Kill() const { ::kill(pid_, SIGKILL); }
  // Exit code, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int in_ = -1;
};

class ProcessTest : public testing::TestWithParam<test::TestDatabase> {
 protected:
  void SetUp() override {
    if (const std::string why = test::Unavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
    original_ = test::ReadDatabase(GetParam());
    db_ = dir_.path() / GetParam().file;
    clear_ = test::ClearSql(GetParam());
    rows_ = std::to_string(GetParam().rows) + "\n";
    Fresh();
  }

  void Fresh() { test::WriteFile(db_, original_); }

  std::vector<std::string> ChildArgs(std::uint64_t stop, int pause_ms = 0) const {
    std::vector<std::string> argv{TARVEX_JET_CRASH_CHILD, db_.string(), clear_, std::to_string(stop)};
    if (pause_ms > 0) argv.push_back(std::to_string(pause_ms));
    return argv;
  }
  // A clear that holds the file from its first step until its input ends.
  std::vector<std::string> HeldClearArgs() const {
    return {TARVEX_JET_CRASH_CHILD, db_.string(), clear_, std::to_string(~std::uint64_t{0}), "hold"};
  }

  // Opens the database with another process, which undoes what a killed one
  // left, and checks the file with mdbtools too when present.
  bool ExpectWhole(const std::vector<std::uint8_t>& cleared, const std::string& trace) {
    SCOPED_TRACE(trace);
    const auto info = test::Run({TARVEX_JET_TOOL, "info", db_.string()});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    const auto bytes = test::ReadFile(db_);
    const bool original = bytes == original_;
    EXPECT_TRUE(original || bytes == cleared) << "neither as it was nor cleared";
    EXPECT_FALSE(test::fs::exists(JournalPath(db_.string())));
    if (test::HaveMdbTools()) {
      const auto rows = test::CountExportedRows(test::MdbExport(db_, GetParam().table));
      EXPECT_EQ(rows, original ? static_cast<std::size_t>(GetParam().rows) : 0u);
    }
    return original;
  }

  std::vector<std::uint8_t> ClearedReference() {
    Fresh();
    auto run = test::Run(ChildArgs(~std::uint64_t{0}));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    steps_ = std::stoull(run.out.substr(run.out.find("steps ") + 6));
    return test::ReadFile(db_);
  }

  test::TempFolder dir_;
  std::vector<std::uint8_t> original_;
  path db_;
  std::string clear_;  // the statement that clears the table
  std::string rows_;   // its rows, as tarvex-jet exec prints them
  std::uint64_t steps_ = 0;
};

TEST_P(ProcessTest, KilledAtEveryStepTheNextOpenFindsTheFileWhole) {
  const auto cleared = ClearedReference();
  ASSERT_NE(cleared, original_);
  ASSERT_GT(steps_, 5u);
  std::size_t rolled_back = 0;
  for (std::uint64_t stop = 0; stop < steps_; ++stop) {
    Fresh();
    const auto run = test::Run(ChildArgs(stop));
    ASSERT_EQ(run.exit_code, 128 + SIGKILL) << "step " << stop << ": " << run.err;
    rolled_back += ExpectWhole(cleared, "killed before step " + std::to_string(stop)) ? 1u : 0u;
  }
  std::cout << steps_ << " kill points: " << rolled_back << " rolled back, " << steps_ - rolled_back
            << " found cleared\n";
}

TEST_P(ProcessTest, KilledFromOutsideWhileWritingTheDatabase) {
  const auto cleared = ClearedReference();
  Fresh();
  Child child(ChildArgs(~std::uint64_t{0}, 200));
  // Stopped dead while it waits before its second write to the database:
  // the first is done, the rest not.
  const std::string wanted = std::string(": write ") + db_.string();
  int seen = 0;
  for (std::string line = child.ReadLine(); !line.empty() && seen < 2; line = child.ReadLine()) {
    if (line.find(wanted) != std::string::npos && ++seen == 2) break;
  }
  ASSERT_EQ(seen, 2);
  child.Kill();
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  EXPECT_TRUE(test::fs::exists(JournalPath(db_.string())));
  EXPECT_TRUE(ExpectWhole(cleared, "killed from outside"));
}

TEST_P(ProcessTest, AChangeInProgressTurnsOtherProcessesAwayAtOnce) {
  Fresh();
  Child child(HeldClearArgs());
  ASSERT_NE(child.ReadLine().find("step 0"), std::string::npos);
  const auto clear = test::Run({TARVEX_JET_TOOL, "exec", db_.string(), clear_});
  const auto info = test::Run({TARVEX_JET_TOOL, "info", db_.string()});
  EXPECT_TRUE(child.Running()) << "the change ended on its own";
  EXPECT_EQ(clear.exit_code, 1);
  EXPECT_NE(clear.err.find("in use by another program"), std::string::npos) << clear.err;
  EXPECT_EQ(info.exit_code, 1);
  EXPECT_NE(info.err.find("in use by another program"), std::string::npos) << info.err;
  child.CloseInput();
  while (!child.ReadLine().empty()) {
  }
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(test::Run({TARVEX_JET_TOOL, "exec", db_.string(), clear_}).out, "0\n");
}

TEST_P(ProcessTest, TwoToolsClearingTogetherLeaveOneClear) {
  const auto cleared = ClearedReference();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Fresh();
    test::RunResult results[2];
    std::thread other([&] { results[1] = test::Run({TARVEX_JET_TOOL, "exec", db_.string(), clear_}); });
    results[0] = test::Run({TARVEX_JET_TOOL, "exec", db_.string(), clear_});
    other.join();
    int cleared_by = 0;
    for (const auto& r : results) {
      if (r.exit_code == 0) {
        EXPECT_TRUE(r.out == rows_ || r.out == "0\n") << r.out;
        cleared_by += r.out == rows_ ? 1 : 0;
      } else {
        EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
      }
    }
    EXPECT_EQ(cleared_by, 1);
    EXPECT_EQ(test::ReadFile(db_), cleared);
  }
}

// The program keeps its connection for its whole run; another process may
// clear the table meanwhile, and the connection sees it.
TEST_P(ProcessTest, ALongLivedConnectionSeesAnotherProcessesClear) {
  Fresh();
  auto db = Database::Open(db_.string());
  const auto other = test::Run({TARVEX_JET_TOOL, "exec", db_.string(), clear_});
  EXPECT_EQ(other.out, rows_) << other.err;
  EXPECT_EQ(db->Execute(clear_), 0);
  EXPECT_EQ(db->Info().tables.size(), Database::Open(db_.string())->Info().tables.size());
}

// A program that has the database open through Jet, as far as its locks go
// (jet-user-standin): the user lock in the database or in the locking file,
// as a classic fcntl lock or an open file description lock, the way a Jet
// running under Wine or a Linux program would hold it.
struct JetUserKind {
  const char* name;
  const char* lock_in;
  const char* lock;
};
constexpr JetUserKind kJetUsers[] = {
    {"fcntl lock in the database", "mdb", "fcntl"},
    {"OFD lock in the database", "mdb", "ofd"},
    {"fcntl lock in the locking file", "ldb", "fcntl"},
};

class SharingTest : public ProcessTest {
 protected:
  std::vector<std::string> StandIn(const char* mode, const JetUserKind& kind) const {
    return {TARVEX_JET_USER_STANDIN, mode, db_.string(), "--lock-in", kind.lock_in, "--lock", kind.lock,
            "--seconds", "60"};
  }
  test::fs::path Ldb() const { return db_.parent_path() / (db_.stem().string() + ".ldb"); }
  test::RunResult Clear() const { return test::Run({TARVEX_JET_TOOL, "exec", db_.string(), clear_}); }
};

TEST_P(SharingTest, AJetUserKeepsTheClearOutAndReadingGoesOn) {
  const std::string refusal =
      "open in another program through Jet by FRONTDESK, Admin; its locking file is " + Ldb().filename().string();
  for (const auto& kind : kJetUsers) {
    SCOPED_TRACE(kind.name);
    Fresh();
    Child user(StandIn("hold", kind));
    ASSERT_EQ(user.ReadLine(), "held");
    const auto clear = Clear();
    EXPECT_EQ(clear.exit_code, 1);
    EXPECT_NE(clear.err.find(refusal), std::string::npos) << clear.err;
    EXPECT_EQ(test::ReadFile(db_), original_) << "changed under a Jet user";
    EXPECT_FALSE(test::fs::exists(JournalPath(db_.string())));
    const auto info = test::Run({TARVEX_JET_TOOL, "info", db_.string()});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    // The program's own long-lived connection: it reads, it does not clear.
    auto db = Database::Open(db_.string());
    EXPECT_NO_THROW(db->Info());
    EXPECT_THROW(db->Execute(clear_), Error);
    // Closed as Jet closes: the locking file goes, and the clear goes through.
    user.CloseInput();
    EXPECT_EQ(user.Wait(), 0);
    EXPECT_FALSE(test::fs::exists(Ldb()));
    EXPECT_EQ(db->Execute(clear_), GetParam().rows);
  }
}

// A Jet user that crashed leaves its locking file, names and all, but no
// lock: nothing may keep the table from being cleared then.
TEST_P(SharingTest, ALockingFileLeftByACrashDoesNotBlock) {
  for (const auto& kind : kJetUsers) {
    SCOPED_TRACE(kind.name);
    Fresh();
    Child user(StandIn("hold", kind));
    ASSERT_EQ(user.ReadLine(), "held");
    user.Kill();
    user.Wait();
    ASSERT_TRUE(test::fs::exists(Ldb()));
    const auto clear = Clear();
    EXPECT_EQ(clear.out, rows_) << clear.err;
    test::fs::remove(Ldb());
  }
}

// The repair is a change like the clear: a Jet user keeps it out at once,
// the damaged file as it was, while a dry run, which only reads, answers.
TEST_P(SharingTest, AJetUserKeepsTheRepairOutAndADryRunAnswers) {
  test::DamagedDatabase damaged(original_);
  const TableDef def = damaged.Table(GetParam().table);
  const TableDef::Location count = def.Locate(def.row_count_offset(), 4);
  damaged.SetU32(count.page, count.offset, static_cast<std::uint32_t>(GetParam().rows + 1));
  const std::string refusal = "open in another program through Jet by FRONTDESK, Admin";
  for (const auto& kind : kJetUsers) {
    SCOPED_TRACE(kind.name);
    test::WriteFile(db_, damaged.bytes());
    Child user(StandIn("hold", kind));
    ASSERT_EQ(user.ReadLine(), "held");
    const auto repair = test::Run({TARVEX_JET_TOOL, "repair", db_.string()});
    EXPECT_EQ(repair.exit_code, 2) << repair.out;
    EXPECT_NE(repair.err.find(refusal), std::string::npos) << repair.err;
    const auto dry_run = test::Run({TARVEX_JET_TOOL, "repair", "--dry-run", db_.string()});
    EXPECT_EQ(dry_run.exit_code, 1) << dry_run.err;
    EXPECT_NE(dry_run.out.find("would repair: table " + std::string(GetParam().table) + ": set the stored row count"),
              std::string::npos)
        << dry_run.out;
    EXPECT_EQ(test::ReadFile(db_), damaged.bytes()) << "changed under a Jet user";
    EXPECT_FALSE(test::fs::exists(JournalPath(db_.string())));
    EXPECT_FALSE(test::fs::exists(db_.string() + "-undo"));
    user.CloseInput();
    EXPECT_EQ(user.Wait(), 0);
  }
}

// A Jet that starts while a change runs is refused its own way ("file
// already in use") and sees nothing of the change.
TEST_P(SharingTest, AJetStartingDuringAClearIsTurnedAway) {
  for (const auto& kind : kJetUsers) {
    SCOPED_TRACE(kind.name);
    Fresh();
    // User locks kept in the locking file (as Jet 3 keeps them) are held
    // there when it exists; here one was left behind, empty.
    if (std::string(kind.lock_in) == "ldb") test::WriteFile(Ldb(), {});
    Child clear(HeldClearArgs());
    ASSERT_NE(clear.ReadLine().find("step 0"), std::string::npos);
    const auto join = test::Run(StandIn("join", kind));
    EXPECT_EQ(join.exit_code, 3) << join.out << join.err;
    EXPECT_NE(join.out.find("refused: file already in use"), std::string::npos) << join.out;
    EXPECT_TRUE(clear.Running());
    clear.CloseInput();
    while (!clear.ReadLine().empty()) {
    }
    EXPECT_EQ(clear.Wait(), 0);
    const auto later = test::Run(StandIn("join", kind));
    EXPECT_EQ(later.exit_code, 0) << later.out;
    test::fs::remove(Ldb());
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, ProcessTest, testing::ValuesIn(kDatabases), DatabaseName);
INSTANTIATE_TEST_SUITE_P(Databases, SharingTest, testing::ValuesIn(kDatabases), DatabaseName);

}  // namespace
}  // namespace jet
