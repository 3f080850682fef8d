#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "MessageMDBUnit.h"
#include "RecordingMessageBoxes.h"
#include "ErrorOf.h"
#include "FileBytes.h"
#include "TempFolder.h"
#include "com/ComObj.h"
#include "jet/Database.h"
#include "system/Text.h"
#include "writer/DatabaseWriter.h"
#include "tool/SampleDatabase.h"
#include "ChineseText.h"

namespace {

using tarvex::test::HasChinese;

using tarvex::test::MessageOf;
using tarvex::test::ReadBytes;
using testing_support::RecordingMessageBoxes;
using tarvex::test::TempFolder;
using tarvex::test::WriteBytes;

std::int64_t StoredRows(const std::string& path, const std::string& table) {
  const auto database = jet::Database::Open(path);
  for (const auto& info : database->Info().tables) {
    if (info.name == table) return info.row_count;
  }
  return -1;
}

TEST(ConnectionString, IsTheThreeFixedPiecesAroundThePath) {
  const std::string path = "/opt/client/Client.mdb";
  const std::string text = MessageMDBUnit::ConnectionStringFor(path);
  EXPECT_EQ(text,
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/client/Client.mdb ;Persist "
            "Security Info=False;Jet OLEDB:Database Password=");
  EXPECT_EQ(text.size(), 45 + path.size() + 58);
}

// Each test starts outside any COM apartment and must leave it that way.
class DatabaseModule : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(com::ApartmentDepth(), 0); }
  void TearDown() override {
    if (MessageMDB || com::ApartmentDepth() > 0) MessageMDBUnit::Finalization();
  }

  std::string DatabasePath() const { return dir.File("Client.mdb"); }
  void MakeSample(int rooms) { jet::writer::CreateSampleClientDatabase(DatabasePath(), rooms); }

  TempFolder dir;
  RecordingMessageBoxes boxes;
};

TEST_F(DatabaseModule, StartUpOpensClientMdbInTheApplicationDirectoryAndShutdownLeavesCom) {
  MakeSample(5);
  MessageMDBUnit::Initialization(dir.Directory());
  ASSERT_NE(MessageMDB, nullptr);
  EXPECT_EQ(MessageMDB->DatabasePath, DatabasePath());
  EXPECT_TRUE(MessageMDB->Connection->Connected());
  EXPECT_EQ(MessageMDB->Query->Connection(), MessageMDB->Connection.get());
  EXPECT_EQ(com::ApartmentDepth(), 1);

  MessageMDBUnit::Finalization();
  EXPECT_EQ(MessageMDB, nullptr);
  EXPECT_EQ(com::ApartmentDepth(), 0);
}

TEST_F(DatabaseModule, AMissingClientMdbEndsStartUpAndShutdownStillReleasesEverything) {
  EXPECT_THROW(MessageMDBUnit::Initialization(dir.Directory()), std::exception);
  EXPECT_NE(MessageMDB, nullptr) << "MessageMDB is stored before the open";
  MessageMDBUnit::Finalization();
  EXPECT_EQ(MessageMDB, nullptr);
  EXPECT_EQ(com::ApartmentDepth(), 0);
  EXPECT_FALSE(std::filesystem::exists(DatabasePath())) << "the open created a file";
}

TEST_F(DatabaseModule, APasswordProtectedDatabaseIsRefusedAtStartUp) {
  MakeSample(3);
  // Jet 4 keeps the password, masked, at 0x42 of the header page; any non-blank
  // byte there once unmasked means a password is set. The sample's own bytes
  // there are the mask itself, so flipping one gives a one-letter password.
  std::string bytes = ReadBytes(DatabasePath());
  bytes[0x42] = static_cast<char>(bytes[0x42] ^ 'k');
  WriteBytes(DatabasePath(), bytes);
  const auto message = MessageOf([&] { MessageMDBUnit::Initialization(dir.Directory()); });
  ASSERT_TRUE(message) << "a protected database was opened";
  EXPECT_NE(message->find("password"), std::string::npos) << *message;
  EXPECT_EQ(ReadBytes(DatabasePath()), bytes);
}

TEST_F(DatabaseModule, ClearRoomTableEmptiesTheTableAndSecondCallDeletesNothing) {
  MakeSample(40);
  MessageMDBUnit::Initialization(dir.Directory());
  EXPECT_TRUE(MessageMDB->ClearRoomTable());
  EXPECT_EQ(MessageMDB->Query->SQL, "DELETE * FROM T_Room");
  EXPECT_EQ(StoredRows(DatabasePath(), "T_Room"), 0);
  const std::string afterFirst = ReadBytes(DatabasePath());
  EXPECT_TRUE(MessageMDB->ClearRoomTable());
  EXPECT_EQ(ReadBytes(DatabasePath()), afterFirst) << "the second clear changed the file";
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DatabaseModule, AnEmptyRoomTableClearsWithoutError) {
  MakeSample(0);
  MessageMDBUnit::Initialization(dir.Directory());
  EXPECT_TRUE(MessageMDB->ClearRoomTable());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DatabaseModule, AMissingRoomTableIsShownOnceAndALaterCallTriesAgain) {
  {
    auto writer = jet::writer::DatabaseWriter::Create(DatabasePath());
    jet::writer::TableWriter& buildings = writer->AddTable(jet::writer::BuildingTableSchema());
    buildings.AddRow(jet::writer::SampleBuildingRow(0));
    writer->Finish();
  }
  MessageMDBUnit::Initialization(dir.Directory());
  const std::string before = ReadBytes(DatabasePath());

  EXPECT_FALSE(MessageMDB->ClearRoomTable());
  ASSERT_EQ(boxes.boxes.size(), 1U);
  EXPECT_EQ(boxes.boxes[0].kind, testing_support::ShownBox::Kind::PlainMessage);
  EXPECT_NE(boxes.boxes[0].text.find("T_Room"), std::string::npos) << boxes.boxes[0].text;
  EXPECT_NE(boxes.boxes[0].text.back(), '.') << "trailing full stops are removed";

  EXPECT_FALSE(MessageMDB->ClearRoomTable());
  EXPECT_EQ(boxes.boxes.size(), 2U);
  EXPECT_TRUE(MessageMDB->Connection->Connected());
  EXPECT_EQ(ReadBytes(DatabasePath()), before);
}

// The user asks to empty the Client.mdb in the folder: one put in place of
// the file opened at start-up (a backup restored by rename) is the one
// emptied, and the replaced file is not touched.
TEST_F(DatabaseModule, AClientMdbReplacedSinceStartUpIsTheOneCleared) {
  MakeSample(80);
  MessageMDBUnit::Initialization(dir.Directory());
  const std::string old = dir.File("old.mdb");
  std::filesystem::create_hard_link(DatabasePath(), old);  // keeps the replaced file in sight
  const std::string before = ReadBytes(old);
  const std::string restored = dir.File("restored.mdb");
  jet::writer::CreateSampleClientDatabase(restored, 80);
#if defined(_WIN32)
  // Windows renames nothing over a file held open; the stand-in for a
  // replacement there is the file closed by its other holders first.
  GTEST_SKIP() << "a file held open cannot be replaced on Windows";
#endif
  std::filesystem::rename(restored, DatabasePath());
  EXPECT_TRUE(MessageMDB->ClearRoomTable());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(StoredRows(DatabasePath(), "T_Room"), 0);
  EXPECT_EQ(ReadBytes(old), before) << "the file no longer in the folder was changed";
}

// A Client.mdb no one may write (the read-only attribute on Windows) is
// refused to everyone, administrators and root included, as Option.ini is.
TEST_F(DatabaseModule, AReadOnlyClientMdbIsNotClearedAndSaysWhy) {
  MakeSample(12);
  std::filesystem::permissions(DatabasePath(),
                               std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  const std::string before = ReadBytes(DatabasePath());
  MessageMDBUnit::Initialization(dir.Directory());
  EXPECT_FALSE(MessageMDB->ClearRoomTable());
  ASSERT_EQ(boxes.boxes.size(), 1U);
  EXPECT_NE(boxes.boxes[0].text.find("read-only"), std::string::npos) << boxes.boxes[0].text;
  EXPECT_EQ(ReadBytes(DatabasePath()), before);
  std::filesystem::permissions(DatabasePath(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

// A refused clear, as the person at the front desk reads it: in their language,
// naming Client.mdb as they know it and not its folder; support finds the whole
// path on standard error. Each way the clear can be refused, in each language.
#if !defined(_WIN32)
// Another program with Client.mdb open through Jet (jet-user-standin): its
// locks and its record in Client.ldb, until this ends.
class JetUser {
 public:
  explicit JetUser(const std::string& database) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::string program = TARVEX_JET_USER_STANDIN;
    std::string mode = "hold";
    std::string db = database;
    char* argv[] = {program.data(), mode.data(), db.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~JetUser() {
    if (input_ >= 0) ::close(input_);  // the end of its input: it closes as Jet does
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  JetUser(const JetUser&) = delete;
  JetUser& operator=(const JetUser&) = delete;

  bool Holds() {
    std::string line;
    char c = 0;
    while (output_ >= 0 && ::read(output_, &c, 1) == 1 && c != '\n') line += c;
    return line == "held";
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};
#endif

enum class Refusal { kInUse, kReadOnly, kDamaged };

struct RefusedClear {
  const char* name;
  Refusal refusal;
  sys::Language language;
  const char* says;  // words the box must hold; nullptr where another part words it
};

class RefusedClearTest : public DatabaseModule, public ::testing::WithParamInterface<RefusedClear> {
 protected:
  void TearDown() override {
    sys::ResetUserLanguage();
    if (std::filesystem::exists(DatabasePath())) {
      std::filesystem::permissions(DatabasePath(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
    DatabaseModule::TearDown();
  }
};

TEST_P(RefusedClearTest, TheBoxNamesClientMdbInTheUsersLanguageAndStandardErrorHasThePath) {
  const RefusedClear& c = GetParam();
  MakeSample(12);
  if (c.refusal == Refusal::kReadOnly) {
    std::filesystem::permissions(DatabasePath(),
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  }
  MessageMDBUnit::Initialization(dir.Directory());
  if (c.refusal == Refusal::kDamaged) {
    // The room table's pages cut off under the open connection.
    std::string bytes = ReadBytes(DatabasePath());
    bytes.resize(4096 * 3);
    WriteBytes(DatabasePath(), bytes);
  }
#if !defined(_WIN32)
  std::optional<JetUser> user;
  if (c.refusal == Refusal::kInUse) {
    user.emplace(DatabasePath());
    ASSERT_TRUE(user->Holds());
  }
#else
  if (c.refusal == Refusal::kInUse) GTEST_SKIP() << "the Jet user stand-in is started from the POSIX tests";
#endif
  sys::SetUserLanguage(c.language);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(MessageMDB->ClearRoomTable());
  const std::string err = testing::internal::GetCapturedStderr();

  ASSERT_EQ(boxes.boxes.size(), 1U);
  const std::string& box = boxes.boxes[0].text;
  EXPECT_EQ(boxes.boxes[0].kind, testing_support::ShownBox::Kind::PlainMessage);
  EXPECT_NE(box.find("Client.mdb"), std::string::npos) << box;
  // The sentence to act on comes first, naming the file alone; what the engine
  // found follows after a blank line.
  const std::string advice = box.substr(0, box.find("\n\n"));
  EXPECT_NE(advice.find("Client.mdb"), std::string::npos) << box;
  EXPECT_EQ(advice.find(dir.Directory()), std::string::npos) << "the folder belongs on standard error: " << box;
  EXPECT_EQ(HasChinese(box), c.language == sys::Language::kChinese) << box;
  if (c.says != nullptr) {
    EXPECT_NE(box.find(c.says), std::string::npos) << box;
  }
  EXPECT_NE(err.find(DatabasePath()), std::string::npos) << err;
  EXPECT_EQ(HasChinese(err), c.language == sys::Language::kChinese) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedClearTest,
    ::testing::Values(RefusedClear{"InUseEnglish", Refusal::kInUse, sys::Language::kEnglish, nullptr},
                      RefusedClear{"InUseChinese", Refusal::kInUse, sys::Language::kChinese, nullptr},
                      RefusedClear{"ReadOnlyEnglish", Refusal::kReadOnly, sys::Language::kEnglish,
                                   "Client.mdb can only be read"},
                      RefusedClear{"ReadOnlyChinese", Refusal::kReadOnly, sys::Language::kChinese,
                                   "Client.mdb 只能读取"},
                      RefusedClear{"DamagedEnglish", Refusal::kDamaged, sys::Language::kEnglish, nullptr},
                      RefusedClear{"DamagedChinese", Refusal::kDamaged, sys::Language::kChinese, nullptr}),
    [](const ::testing::TestParamInfo<RefusedClear>& param) { return std::string(param.param.name); });

// The program's folder is whatever the installer called it: a name that looks
// like more of the connection string must neither stop the start nor choose
// another file.
class FolderNamedLikeAConnectionString : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_EQ(com::ApartmentDepth(), 0); }
  void TearDown() override {
    if (MessageMDB || com::ApartmentDepth() > 0) MessageMDBUnit::Finalization();
  }

  TempFolder dir;
  RecordingMessageBoxes boxes;
};

TEST_P(FolderNamedLikeAConnectionString, ClearsTheClientMdbOfItsOwnFolderOnly) {
#ifdef _WIN32
  if (std::string_view(GetParam()).find('"') != std::string_view::npos) {
    GTEST_SKIP() << "Windows allows no \" in a folder's name";
  }
#endif
  const std::string other = dir.File("other");
  const std::string own = dir.File(std::string(GetParam()) + other);
  std::filesystem::create_directories(own);
  std::filesystem::create_directories(other);
  jet::writer::CreateSampleClientDatabase(other + "/Client.mdb", 6);
  jet::writer::CreateSampleClientDatabase(own + "/Client.mdb", 5);
  const std::string untouched = ReadBytes(other + "/Client.mdb");

  MessageMDBUnit::Initialization(own + "/");
  EXPECT_TRUE(MessageMDB->ClearRoomTable());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(StoredRows(own + "/Client.mdb", "T_Room"), 0);
  EXPECT_EQ(ReadBytes(other + "/Client.mdb"), untouched);
}

INSTANTIATE_TEST_SUITE_P(Names, FolderNamedLikeAConnectionString,
                         ::testing::Values("x;Data Source=", "x\";Data Source=", "it's;Data Source=",
                                           "a'b\";Data Source="));

}  // namespace
