// Windows' per-user copies (VirtualStore) of a client installed under
// Program Files: a clear of Client.mdb and a save of Option.ini are refused
// where the change would not reach the file the client reads, and every file
// stays as it was. Runs on Windows and under Wine, in a client folder of
// "Program Files (x86)" (the Wine prefix's, under Wine). Wine never redirects, so the
// redirected cases take their answer from a stand-in system.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "inifiles/IniFiles.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "system/Env.h"
#include "system/Error.h"
#include "system/Text.h"
#include "virtualstore/VirtualStore.h"
#include "winapi/FileSystem.h"
#include "tool/SampleDatabase.h"
#include "ChineseText.h"

namespace {

using tarvex::test::HasChinese;

namespace fs = std::filesystem;
using jet::test::ErrorOf;
using jet::test::ReadFile;

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value) : std::wstring();
}

class StandIn : public virtualstore::System {
 public:
  StandIn(bool redirected, bool may_write) : redirected_(redirected), may_write_(may_write) {}
  bool Redirected() override { return redirected_; }
  bool MayWrite(const std::string& /*path*/) override { return may_write_; }

 private:
  bool redirected_;
  bool may_write_;
};

// A client folder under Program Files (x86) with Client.mdb and Option.ini,
// and the places where users' copies of them would lie. Everything it made
// goes when it goes.
class VirtualStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 32-bit program sees "Program Files (x86)" as its Program Files on
    // 64-bit Windows (and Wine); 32-bit Windows has only the one.
    std::wstring program_files = Environment(L"ProgramFiles(x86)");
    if (program_files.empty()) program_files = Environment(L"ProgramFiles");
    const std::wstring local = Environment(L"LOCALAPPDATA");
    if (program_files.size() < 4 || local.empty()) GTEST_SKIP() << "no Program Files or no LOCALAPPDATA folder";
    const std::wstring client_name = L"TarvexTestClient" + std::to_wstring(GetCurrentProcessId());
    client_ = fs::path(program_files) / client_name;
    in_store_ = fs::path(program_files.substr(3)) / client_name;  // without "C:\"
    own_store_ = fs::path(local) / "VirtualStore";
    profiles_ = fs::path(local).parent_path().parent_path().parent_path();  // C:\Users
    fs::create_directories(client_);
    jet::writer::CreateRoomDatabase(database().string(), {12, true});
    jet::test::WriteFile(ini(), Bytes("[DoorlockOption]\r\nLockType=1\r\n"));
  }

  void TearDown() override {
    virtualstore::SetSystemForTesting(nullptr);
    if (client_.empty()) return;  // skipped
    std::error_code ignored;
    fs::remove_all(client_, ignored);
    fs::remove_all(own_store_ / in_store_, ignored);
    fs::remove_all(profiles_ / other_user_, ignored);
  }

  static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  fs::path database() const { return client_ / "Client.mdb"; }
  fs::path ini() const { return client_ / "Option.ini"; }

  // Puts a copy of the client's file where `user`'s client would read it.
  fs::path PlantCopy(const fs::path& store, const fs::path& file) {
    const fs::path copy = store / in_store_ / file.filename();
    fs::create_directories(copy.parent_path());
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    return copy;
  }
  // Another user's profile, made up so that no real one is ever touched.
  fs::path OtherUsersStore() const { return profiles_ / other_user_ / "AppData" / "Local" / "VirtualStore"; }

  // Every file of the client, and the copy, as they are.
  std::vector<std::vector<std::uint8_t>> Snapshot(const fs::path& copy) const {
    return {ReadFile(database()), ReadFile(ini()), ReadFile(copy)};
  }

  void ExpectClearRefused(const std::string& expected_text) {
    auto db = jet::Database::Open(database().string());
    if (const auto error = ErrorOf<jet::Error>([&] { db->Execute("DELETE * FROM T_Room"); }); !error) {
      ADD_FAILURE() << "the clear went ahead";
    } else {
      EXPECT_EQ(error->code(), jet::Error::Code::kVirtualized) << error->what();
      EXPECT_NE(std::string(error->what()).find(expected_text), std::string::npos) << error->what();
    }
    EXPECT_FALSE(fs::exists(database().string() + "-journal"));
  }

  void ExpectSaveRefused(const std::string& expected_text) {
    const bool saved = winapi::fs::EditFile(ini().string(), [](const std::optional<std::string>& current) {
      return std::optional<std::string>(current.value_or("") + "Port=3\r\n");
    });
    EXPECT_FALSE(saved);
    EXPECT_NE(winapi::fs::LastEditFailure().find(expected_text), std::string::npos)
        << winapi::fs::LastEditFailure();
  }

  fs::path client_;
  fs::path in_store_;
  fs::path own_store_;
  fs::path profiles_;
  std::string other_user_ = "TarvexTestUser" + std::to_string(GetCurrentProcessId());
};

TEST_F(VirtualStore, AnotherUsersCopyRefusesClearAndSaveNamingUserAndCopy) {
  const fs::path db_copy = PlantCopy(OtherUsersStore(), database());
  const fs::path ini_copy = PlantCopy(OtherUsersStore(), ini());
  const auto before = Snapshot(db_copy);
  const auto ini_copy_before = ReadFile(ini_copy);

  ExpectClearRefused("user " + other_user_ + " (" + db_copy.string() + ")");
  ExpectSaveRefused("user " + other_user_ + " (" + ini_copy.string() + ")");

  // The tool says so too, and reading goes on with a warning naming the copy.
  const auto exec = jet::test::Run({TARVEX_JET_TOOL, "exec", database().string(), "DELETE * FROM T_Room"});
  EXPECT_EQ(exec.exit_code, 1);
  EXPECT_NE(exec.err.find("run Tarvex as " + other_user_ + ", without administrator rights"), std::string::npos)
      << exec.err;
  const auto info = jet::test::Run({TARVEX_JET_TOOL, "info", database().string()});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("  T_Room\t12\t"), std::string::npos) << info.out;
  EXPECT_NE(info.err.find("warning: "), std::string::npos) << info.err;
  EXPECT_NE(info.err.find(db_copy.string()), std::string::npos) << info.err;

  EXPECT_EQ(Snapshot(db_copy), before);
  EXPECT_EQ(ReadFile(ini_copy), ini_copy_before);
}

TEST_F(VirtualStore, WithoutCopiesEverythingGoesAhead) {
  EXPECT_EQ(virtualstore::WhyNotChange(database().string()), "");
  EXPECT_TRUE(virtualstore::CopiesOf(database().string()).empty());
  EXPECT_EQ(jet::Database::Open(database().string())->Execute("DELETE * FROM T_Room"), 12);
}

// Redirected: the answer comes from the stand-in, since Wine never redirects.
TEST_F(VirtualStore, RedirectedChangesGoAheadOnlyWhereTheyReachTheClientsFile) {
  const struct {
    const char* name;
    bool may_write;
    bool own_copy;
    bool refused;
  } kCases[] = {
      {"the user may write the file", true, false, false},
      {"the user's own copy is what a redirected client reads", false, true, false},
      {"the change would make a copy an elevated client never reads", false, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    StandIn system(true, c.may_write);
    virtualstore::SetSystemForTesting(&system);
    std::error_code ignored;
    fs::remove_all(own_store_ / in_store_, ignored);
    if (c.own_copy) PlantCopy(own_store_, database());
    const std::string why = virtualstore::WhyNotChange(database().string());
    EXPECT_EQ(!why.empty(), c.refused) << why;
    if (c.refused) {
      const auto before = Snapshot(database());
      ExpectClearRefused("run Tarvex the way the client is run");
      ExpectSaveRefused("run Tarvex the way the client is run");
      EXPECT_EQ(Snapshot(database()), before);
    }
  }
}

// Not redirected (as administrator, or virtualization off), a user's copy
// wins over the stand-in's "may write".
TEST_F(VirtualStore, NotRedirectedAnyUsersCopyRefuses) {
  StandIn system(false, true);
  virtualstore::SetSystemForTesting(&system);
  const fs::path own = PlantCopy(own_store_, database());
  const auto copies = virtualstore::CopiesOf(database().string());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(fs::path(copies[0].path), own);
  EXPECT_NE(virtualstore::WhyNotChange(database().string()).find(own.string()), std::string::npos);
}

// A journal or a clear's record in a per-user copy is where only that user's
// programs look: another user's recovery would never find the journal. A
// clear is refused while any user has a copy of either, and while this
// process would itself put them there.
TEST_F(VirtualStore, CopiesOfTheJournalOrTheRecordRefuseTheClear) {
  for (const char* suffix : {"-journal", "-undo"}) {
    SCOPED_TRACE(suffix);
    const fs::path side = database().string() + suffix;
    jet::test::WriteFile(side, Bytes("left by a redirected process"));
    const fs::path copy = PlantCopy(OtherUsersStore(), side);
    fs::remove(side);
    const auto before = ReadFile(database());
    ExpectClearRefused("(" + copy.string() + ")");
    EXPECT_EQ(ReadFile(database()), before);
    fs::remove(copy);
  }
}

TEST_F(VirtualStore, RedirectedWithoutTheRightToCreateFilesThereTheClearIsRefused) {
  // The client's own per-user copy lets the database be changed, but its
  // journal would land in the per-user folder too.
  StandIn system(true, false);
  virtualstore::SetSystemForTesting(&system);
  PlantCopy(own_store_, database());
  EXPECT_EQ(virtualstore::WhyNotChange(database().string()), "");
  const auto before = Snapshot(own_store_ / in_store_ / "Client.mdb");
  ExpectClearRefused("another user's recovery never finds it");
  EXPECT_EQ(Snapshot(own_store_ / in_store_ / "Client.mdb"), before);
}

// The paragraph a person acts on: the first.
std::string Advice(const std::string& text) { return text.substr(0, text.find("\n\n")); }

// What the person at the PC reads of a refused clear, in each language: the
// file as they know it, nothing of the folder; support's line has the whole
// path. "Unable to write to <path>" stays the same in every language, and its
// cause goes to support in the user's.
TEST_F(VirtualStore, RefusalsOfACopySayWhatToDoInTheUsersLanguage) {
  PlantCopy(OtherUsersStore(), database());
  PlantCopy(OtherUsersStore(), ini());
  for (const sys::Language language : {sys::Language::kEnglish, sys::Language::kChinese}) {
    const bool chinese = language == sys::Language::kChinese;
    SCOPED_TRACE(chinese ? "Chinese" : "English");
    sys::SetUserLanguage(language);

    inifiles::TIniFile file(ini().string());
    const auto save =
        ErrorOf<inifiles::EIniFileException>([&] { file.WriteInteger("DoorlockOption", "Port", 3); });
    ASSERT_TRUE(save) << "saved into a file another user's client does not read";
    EXPECT_EQ(std::string(save->what()), "Unable to write to " + ini().string());
    // The box keeps that fixed text; support's line says why, in the user's
    // language, with the whole path and the user whose copy stands in the way.
    EXPECT_NE(save->Detail().find(ini().string()), std::string::npos) << save->Detail();
    EXPECT_NE(save->Detail().find(other_user_), std::string::npos) << save->Detail();
    EXPECT_EQ(HasChinese(save->Detail()), chinese) << save->Detail();

    auto db = jet::Database::Open(database().string());
    const auto clear = ErrorOf<jet::Error>([&] { db->Execute("DELETE * FROM T_Room"); });
    ASSERT_TRUE(clear) << "cleared a file another user's client does not read";
    const sys::Error about = clear->InFile(database().string());
    const std::string person = Advice(sys::ForPerson(about, language));
    EXPECT_NE(person.find("Client.mdb"), std::string::npos) << person;
    EXPECT_EQ(person.find(client_.string()), std::string::npos) << person;
    EXPECT_EQ(HasChinese(person), chinese) << person;
    EXPECT_NE(sys::ForCommandLine(about, language).find(database().string()), std::string::npos);
  }
  sys::ResetUserLanguage();
}

// Fail closed: without a rule installed, the system's files are read but
// never changed, so a program that forgot the rule changes nothing.
TEST_F(VirtualStore, WithoutTheRuleInstalledNothingIsChanged) {
  sys::Env* const ruled = sys::Env::Default();
  sys::Env::Install(nullptr);
  sys::Env& unruled = *sys::Env::Default();
  const auto expect_refused = [](auto&& change) {
    try {
      change();
      ADD_FAILURE() << "changed without the rule";
    } catch (const sys::Error& e) {
      EXPECT_EQ(e.code(), sys::Error::Code::kVirtualized) << e.what();
    }
  };
  const auto before = ReadFile(database());
  EXPECT_NE(unruled.Open(database().string(), sys::Access::kReadOnly), nullptr);
  expect_refused([&] { unruled.Open(database().string(), sys::Access::kReadWrite); });
  expect_refused([&] { unruled.Create(database().string() + "-journal"); });
  expect_refused([&] { jet::Database::Open(database().string())->Execute("DELETE * FROM T_Room"); });
  EXPECT_FALSE(winapi::fs::EditFile(ini().string(), [](const std::optional<std::string>&) {
    return std::optional<std::string>("changed");
  }));
  sys::Env::Install(ruled);
  EXPECT_EQ(ReadFile(database()), before);
  EXPECT_EQ(ReadFile(ini()), Bytes("[DoorlockOption]\r\nLockType=1\r\n"));
  EXPECT_FALSE(fs::exists(database().string() + "-journal"));
}

TEST(Manifest, NamesNoExecutionLevel) {
  const HMODULE exe =
      LoadLibraryExA(TARVEX_JET_TOOL, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr) << TARVEX_JET_TOOL;
  const HRSRC found = FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(found, nullptr);
  const auto* data = static_cast<const char*>(LockResource(LoadResource(exe, found)));
  const std::string manifest(data, SizeofResource(exe, found));
  FreeLibrary(exe);
  EXPECT_NE(manifest.find("<assembly"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("processorArchitecture=\"x86\""), std::string::npos);
  EXPECT_EQ(manifest.find("<trustInfo"), std::string::npos);
  EXPECT_EQ(manifest.find("<requestedExecutionLevel"), std::string::npos);
}

}  // namespace
