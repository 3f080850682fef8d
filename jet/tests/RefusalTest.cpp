// Files the engine must refuse to open, each with a message that names the
// file and the reason, and each left byte for byte as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <utility>

#include "ClearRecord.h"
#include "PageCodec.h"
#include "TestDatabases.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "system/Env.h"
#include "system/Error.h"
#include "system/Text.h"
#include "ChineseText.h"

namespace jet {
namespace {

using tarvex::test::HasChinese;

using test::TempFolder;

// A header page as Access writes one: signature, version, creation date and
// the password field, with the block from 0x18 masked.
std::vector<std::uint8_t> MakeHeader(const Format& format, std::uint8_t version,
                                     const std::string& password = "",
                                     const char* engine = header::kJetEngineName) {
  std::vector<std::uint8_t> page(format.page_size, 0);
  std::memcpy(page.data(), header::kMagic.data(), header::kMagic.size());
  std::memcpy(page.data() + header::kEngineNameOffset, engine, std::strlen(engine) + 1);
  page[header::kVersionOffset] = version;
  std::vector<std::uint8_t> pw(format.password_size, 0);
  for (std::size_t i = 0; i < password.size(); ++i) {
    pw[format.version == JetVersion::kJet4 ? 2 * i : i] = static_cast<std::uint8_t>(password[i]);
  }
  if (format.password_masked_by_date) {
    const double created = 39000.25;
    std::memcpy(page.data() + header::kCreationDateOffset, &created, sizeof created);
    const auto days = static_cast<std::uint32_t>(created);
    for (std::size_t i = 0; i < pw.size(); ++i) pw[i] ^= static_cast<std::uint8_t>(days >> (8 * (i % 4)));
  }
  std::memcpy(page.data() + header::kPasswordOffset, pw.data(), pw.size());
  Rc4Apply(header::kMaskKey,
           std::span<std::uint8_t>(page).subspan(header::kMaskedOffset, format.masked_header_size));
  return page;
}

std::vector<std::uint8_t> MakeFile(std::vector<std::uint8_t> header, std::size_t pages = 3) {
  header.resize(header.size() * pages, 0);
  return header;
}

struct BadFile {
  const char* name;
  std::vector<std::uint8_t> bytes;
  Error::Code code;
  const char* reason;  // part of the message
};

std::vector<BadFile> BadFiles() {
  const Format& j3 = Jet3Format();
  const Format& j4 = Jet4Format();
  const auto good4 = MakeFile(MakeHeader(j4, header::kVersionJet4));
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good4.begin(), good4.begin() + static_cast<std::ptrdiff_t>(n)); };
  std::mt19937 random(4);
  std::vector<std::uint8_t> noise(3 * 4096);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  auto bad_signature = good4;
  std::memcpy(bad_signature.data() + header::kEngineNameOffset, "Standard Jot DB", 15);
  return {
      {"empty", {}, ErrorCode::kNotJet, "the file is empty"},
      {"random_bytes", noise, ErrorCode::kNotJet, "not a Jet (Access) database"},
      {"text_file", std::vector<std::uint8_t>(5000, 'a'), ErrorCode::kNotJet, "not a Jet (Access) database"},
      {"wrong_signature", bad_signature, ErrorCode::kNotJet, "not a Jet (Access) database"},
      {"cut_at_10_bytes", cut(10), ErrorCode::kDamaged, "truncated to 10 bytes"},
      {"cut_at_21_bytes", cut(21), ErrorCode::kDamaged, "truncated: 21 bytes"},
      {"cut_inside_page_0", cut(4095), ErrorCode::kDamaged, "truncated: 4095 bytes"},
      {"cut_inside_page_1", cut(4097), ErrorCode::kDamaged, "truncated to 1 whole page)"},
      {"cut_after_page_1", cut(8192), ErrorCode::kDamaged, "truncated to 2 whole pages"},
      {"jet3_cut_inside_page", MakeFile(MakeHeader(j3, header::kVersionJet3), 2), ErrorCode::kDamaged,
       "truncated to 2 whole pages"},
      {"ace_2007", MakeFile(MakeHeader(j4, 0x02, "", header::kAceEngineName)),
       ErrorCode::kUnsupportedVersion, "Access 2007 or later (ACE)"},
      {"ace_2010_version_code", MakeFile(MakeHeader(j4, 0x03)), ErrorCode::kUnsupportedVersion,
       "Access 2007 or later (ACE)"},
      {"jet4_password", MakeFile(MakeHeader(j4, header::kVersionJet4, "secret")), ErrorCode::kPassword,
       "protected by a database password"},
      {"jet3_password", MakeFile(MakeHeader(j3, header::kVersionJet3, "x")), ErrorCode::kPassword,
       "protected by a database password"},
      {"no_catalog", good4, ErrorCode::kDamaged, "page 2 should hold a table definition"},
  };
}

class Refusal : public testing::TestWithParam<BadFile> {};

TEST_P(Refusal, NamesFileAndReasonAndLeavesFileAlone) {
  const BadFile& bad = GetParam();
  TempFolder dir;
  const auto path = dir.path() / (std::string(bad.name) + ".mdb");
  test::WriteFile(path, bad.bytes);
  const auto error = test::ErrorOf<Error>([&] { Database::Open(path.string()); });
  ASSERT_TRUE(error) << "opened " << bad.name;
  const std::string message = error->what();
  EXPECT_EQ(error->code(), bad.code) << message;
  EXPECT_EQ(message.rfind(path.string() + ": ", 0), 0u) << message;
  EXPECT_NE(message.find(bad.reason), std::string::npos) << message;
  EXPECT_EQ(test::ReadFile(path), bad.bytes);
}

INSTANTIATE_TEST_SUITE_P(HandMade, Refusal, testing::ValuesIn(BadFiles()),
                         [](const testing::TestParamInfo<BadFile>& param) { return std::string(param.param.name); });

TEST(Refusal, MissingFileNamesIt) {
  TempFolder dir;
  const auto path = dir.path() / "Client.mdb";
  const auto error = test::ErrorOf<Error>([&] { Database::Open(path.string()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Error::Code::kNotFound);
  EXPECT_EQ(std::string(error->what()), path.string() + ": cannot open the file: " + test::NoSuchFileText());
  EXPECT_FALSE(test::fs::exists(path));
}

TEST(Refusal, DirectoryIsNotADatabase) {
  TempFolder dir;
  EXPECT_THROW(Database::Open(dir.path().string()), Error);
}

// Real files cut short: whatever is refused is refused before any write.
// Access-made ones where ../shared is present, and the writer-made client file.
TEST(Refusal, TruncatedRealFilesAreRefusedUnchanged) {
  const test::TestDatabase databases[] = {test::kAccessTestV2000,
                                          {"testV1997", "testV1997.mdb", "Table1", 2, true},
                                          test::kAccessOverflowV2000, test::kWriterClient};
  test::ForEachAvailable(databases, [&](const test::LoadedDatabase& loaded) {
    const char* name = loaded.db.file;
    const auto& original = loaded.bytes;
    const std::size_t page = loaded.page_size;
    for (std::size_t length : {page, 3 * page, 3 * page + 7, original.size() / 2,
                               original.size() - page, original.size() - 1}) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length));
      TempFolder dir;
      const auto path = dir.path() / name;
      const std::vector<std::uint8_t> bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
      test::WriteFile(path, bytes);
      bool refused = false;
      bool cleared = false;
      try {
        auto db = Database::Open(path.string());
        for (const auto& table : db->Info().tables) {
          if (table.system) continue;
          const auto before = test::ReadFile(path);
          try {
            db->Execute("DELETE FROM [" + table.name + "]");
            cleared = true;
          } catch (const Error& e) {
            refused = true;
            EXPECT_EQ(e.code(), ErrorCode::kDamaged) << e.what();
            EXPECT_EQ(test::ReadFile(path), before) << e.what();
          }
        }
      } catch (const Error& e) {
        refused = true;
        EXPECT_EQ(e.code(), ErrorCode::kDamaged) << e.what();
      }
      // Bytes after the last whole page refuse only what needs the page
      // they begin; without the catalog's data pages, nothing opens.
      if (length <= 3 * page + 7) {
        EXPECT_TRUE(refused);
      }
      if (refused && !cleared) {
        EXPECT_EQ(test::ReadFile(path), bytes);
      }
    }
  });
}

// An error told again in other words, on its way out of the engine, keeps
// what the person is to do, about the file the outer error names.
TEST(Reworded, KeepsTheKindTheAdviceAndTheSystemsWords) {
  const Error inner =
      Error(Error::Code::kInUse, sys::Tr("inner"), "Sharing violation").WithAdvice(sys::Tr("Wait for %1."));
  const Error outer = Reworded(inner, sys::Tr("outer: %1", ReasonOf(inner))).InFile("/hotel/Client.mdb");
  EXPECT_EQ(outer.code(), Error::Code::kInUse);
  EXPECT_EQ(outer.words(), "Sharing violation");
  EXPECT_EQ(std::string(outer.what()), "/hotel/Client.mdb: outer: inner");
  EXPECT_EQ(outer.Advice(outer.file()).English(), "Wait for /hotel/Client.mdb.");
  // An inner error about a file of its own keeps its file in the words.
  EXPECT_EQ(ReasonOf(inner.InFile("/hotel/Client.mdb-journal")).English(), "/hotel/Client.mdb-journal: inner");
}

// The engine's kinds with advice say what to do in both languages, naming
// the file, whether or not a database was ever opened; the system's kinds
// are held to the same in text_tests.
TEST(ErrorText, EveryKindOfTheEngineWithAdviceHasItsChinese) {
  EXPECT_EQ(Error(ErrorCode::kDamaged, std::string()).Advice("Client.mdb").English(),
            "Client.mdb is damaged. Keep a copy of it as it is and change nothing else; then \"tarvex-jet check\" "
            "says what is wrong with it and \"tarvex-jet repair\" puts right what it can, or contact support.");
  // A supporter reading either language learns the two commands to type.
  for (const sys::Language language : {sys::Language::kEnglish, sys::Language::kChinese}) {
    const std::string advice = Error(ErrorCode::kDamaged, std::string()).Advice("Client.mdb").In(language);
    EXPECT_NE(advice.find("tarvex-jet check"), std::string::npos) << advice;
    EXPECT_NE(advice.find("tarvex-jet repair"), std::string::npos) << advice;
  }
  for (int c = ErrorCode::kBase; c < ErrorCode::kBase + 100; ++c) {
    const Error error = Error(static_cast<Error::Code>(c), std::string()).InFile("Client.mdb");
    const std::string english = sys::ForPerson(error, sys::Language::kEnglish);
    const std::string chinese = sys::ForPerson(error, sys::Language::kChinese);
    if (english.empty()) continue;  // the message says it all
    EXPECT_NE(english, chinese) << "kind " << c;
    EXPECT_NE(chinese.find("Client.mdb"), std::string::npos) << "kind " << c;
  }
}

// The refusals a person at the front desk meets, each made as it happens,
// through the engine's public entry points, and each told in both languages:
// for a message box (the sentence to act on naming the file as the user
// knows it, then the detail) and for a command line (the whole path).
class PersonRefusal : public testing::Test {
 public:
  static constexpr char kClear[] = "DELETE * FROM T_Room";

  // A folder with a name of its own, which a box must not show.
  test::fs::path folder() const { return dir_.path() / "Hotel Front Desk"; }
  test::fs::path db() const { return folder() / "Client.mdb"; }
  std::string Record() const { return ClearRecordPath(test::fs::weakly_canonical(db()).string()); }
  const std::vector<std::uint8_t>& client() const { return client_; }

 protected:
  void SetUp() override {
    if (const std::string why = test::Unavailable(test::kWriterClient); !why.empty()) GTEST_SKIP() << why;
    client_ = test::ReadDatabase(test::kWriterClient);
    test::fs::create_directories(folder());
  }

 private:
  TempFolder dir_;
  std::vector<std::uint8_t> client_;
};

struct Told {
  std::string path;                // the database, whole
  std::string folder;              // its folder, never in a box's first sentence
  std::vector<std::string> facts;  // the detail, in every language and form
};

// Two English words in a row, once the values shown as they are (names,
// paths) and the commands a person types ("tarvex-jet check") are taken
// out: a text left untranslated, even where it meets Chinese without a space.
bool HasEnglishWords(std::string text, const Told& told) {
  for (const std::string& verbatim : told.facts) {
    for (std::size_t at; (at = text.find(verbatim)) != std::string::npos;) text.erase(at, verbatim.size());
  }
  const std::string tool = "tarvex-jet ";
  for (std::size_t at; (at = text.find(tool)) != std::string::npos;) {
    std::size_t end = at + tool.size();
    while (end < text.size() && (std::isalpha(static_cast<unsigned char>(text[end])) != 0 || text[end] == '-')) ++end;
    text.erase(at, end - at);
  }
  std::size_t word = 0;    // letters of the word being read
  std::size_t before = 0;  // letters of the word before the space just read
  for (const char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
      if (++word >= 2 && before >= 2) return true;
      continue;
    }
    before = c == ' ' ? word : 0;
    word = 0;
  }
  return false;
}

void ExpectToldWell(const Error& error, const Told& told) {
  const std::string name = "Client.mdb";
  for (const sys::Language language : {sys::Language::kEnglish, sys::Language::kChinese}) {
    SCOPED_TRACE(language == sys::Language::kChinese ? "Chinese" : "English");
    const std::string person = sys::ForPerson(error, language);
    const std::string command_line = sys::ForCommandLine(error, language);
    const std::size_t cut = person.find("\n\n");
    ASSERT_NE(cut, std::string::npos) << "no sentence to act on before the detail: " << person;
    const std::string advice = person.substr(0, cut);
    const std::string detail = person.substr(cut + 2);
    EXPECT_NE(advice.find(name), std::string::npos) << advice;
    EXPECT_EQ(advice.find(told.folder), std::string::npos) << advice;
    EXPECT_NE(command_line.find(told.path), std::string::npos) << command_line;
    for (const std::string& fact : told.facts) {
      EXPECT_NE(detail.find(fact), std::string::npos) << fact << " missing from: " << detail;
      EXPECT_NE(command_line.find(fact), std::string::npos) << fact << " missing from: " << command_line;
    }
    if (language == sys::Language::kChinese) {
      EXPECT_TRUE(HasChinese(advice)) << advice;
      EXPECT_FALSE(HasEnglishWords(advice, told)) << advice;
      EXPECT_TRUE(HasChinese(detail)) << detail;
      EXPECT_FALSE(HasEnglishWords(detail, told)) << detail;
      EXPECT_TRUE(HasChinese(command_line)) << command_line;
    } else {
      EXPECT_FALSE(HasChinese(person)) << person;
      EXPECT_FALSE(HasChinese(command_line)) << command_line;
    }
  }
}

// A program using Client.mdb through Jet, as its locking file and its lock
// show it: the box names its user, and the detail the locking file, by name.
TEST_F(PersonRefusal, InUseByAJetUser) {
  const std::string path = "/Hotel Front Desk/Client.mdb";
  const std::string ldb = "/Hotel Front Desk/Client.ldb";
  sys::MemEnv env;
  env.Put(path, client());
  std::vector<std::uint8_t> record(64, 0);
  std::memcpy(record.data(), "FRONTDESK", 9);
  std::memcpy(record.data() + 32, "Admin", 5);
  env.Put(ldb, record);
  env.SetRangeLockedElsewhere(path, 0x10000001, 1, true);
  auto database = Database::Open(path, &env);
  const auto error = test::ErrorOf<Error>([&] { database->Execute(kClear); });
  ASSERT_TRUE(error) << "cleared under a Jet user";
  EXPECT_EQ(error->code(), Error::Code::kInUse) << error->what();
  EXPECT_EQ(error->file(), path);
  ExpectToldWell(*error, {path, "/Hotel Front Desk", {"FRONTDESK, Admin", "Client.ldb"}});
  EXPECT_EQ(sys::ForPerson(*error, sys::Language::kChinese).find("/Hotel Front Desk"), std::string::npos)
      << "the box names no folder";
  EXPECT_EQ(env.Get(path), client());
}

// Every other refusal, on a file in a folder of the disk.
struct Situation {
  const char* name;
  Error::Code code;
  // Makes the situation; returns what it refuses and the facts its detail
  // must give.
  std::function<std::pair<std::function<void()>, std::vector<std::string>>(const PersonRefusal& place)> make;
};

void PrintTo(const Situation& situation, std::ostream* out) { *out << situation.name; }

class PersonRefusals : public PersonRefusal, public testing::WithParamInterface<Situation> {};

TEST_P(PersonRefusals, SayWhatToDoInBothLanguages) {
  const auto [refused, facts] = GetParam().make(*this);
  const auto before = test::ReadFile(db());
  const auto error = test::ErrorOf<Error>(refused);
  ASSERT_TRUE(error) << "not refused";
  EXPECT_EQ(error->code(), GetParam().code) << error->what();
  EXPECT_EQ(error->file(), db().string());
  ExpectToldWell(*error, {db().string(), folder().string(), facts});
  EXPECT_EQ(test::ReadFile(db()), before) << "a refusal changed the file";
}

// A byte neither `a` nor `b`.
std::uint8_t Other(std::uint8_t a, std::uint8_t b) {
  std::uint8_t c = 0;
  while (c == a || c == b) ++c;
  return c;
}

std::vector<Situation> Situations() {
  using Made = std::pair<std::function<void()>, std::vector<std::string>>;
  using Code = Error::Code;
  const auto clear = [](const PersonRefusal& p) {
    return [path = p.db().string()] { Database::Open(path)->Execute(PersonRefusal::kClear); };
  };
  const auto undo = [](const PersonRefusal& p) {
    return [path = p.db().string()] { Database::Open(path)->UndoLastClear(); };
  };
  const auto open = [](const PersonRefusal& p) { return [path = p.db().string()] { Database::Open(path); }; };
  return {
      {"ReadOnlyFile", Code::kReadOnly,
       [=](const PersonRefusal& p) {
         test::WriteFile(p.db(), p.client());
         test::fs::permissions(
             p.db(), test::fs::perms::owner_write | test::fs::perms::group_write | test::fs::perms::others_write,
             test::fs::perm_options::remove);
         return Made{clear(p), {"T_Room"}};
       }},
      {"DamagedFile", ErrorCode::kDamaged,
       [=](const PersonRefusal& p) {
         test::WriteFile(p.db(), {p.client().begin(), p.client().begin() + 21});
         return Made{open(p), {"21", "4096"}};
       }},
      {"DamagedCatalog", ErrorCode::kDamaged,
       [=](const PersonRefusal& p) {
         auto bytes = p.client();
         bytes.at(2 * 4096) = 99;  // the type of the catalog's definition page
         test::WriteFile(p.db(), bytes);
         return Made{open(p), {"99"}};
       }},
      {"NotAJetFile", ErrorCode::kNotJet,
       [=](const PersonRefusal& p) {
         test::WriteFile(p.db(), std::vector<std::uint8_t>(5000, 'a'));
         return Made{open(p), {"Jet"}};
       }},
      {"NothingToUndo", ErrorCode::kNothingToUndo,
       [=](const PersonRefusal& p) {
         test::WriteFile(p.db(), p.client());
         return Made{undo(p), {p.Record()}};
       }},
      {"ChangedSinceTheClear", ErrorCode::kChangedSinceClear,
       [=](const PersonRefusal& p) {
         test::WriteFile(p.db(), p.client());
         EXPECT_GT(Database::Open(p.db().string())->Execute(PersonRefusal::kClear), 0);
         // A byte the clear wrote, written over since by another program.
         auto bytes = test::ReadFile(p.db());
         const auto at = static_cast<std::size_t>(
             std::mismatch(bytes.begin(), bytes.end(), p.client().begin()).first - bytes.begin());
         EXPECT_LT(at, bytes.size());
         bytes[at] = Other(bytes[at], p.client()[at]);
         test::WriteFile(p.db(), bytes);
         return Made{undo(p), {p.Record()}};
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Situations, PersonRefusals, testing::ValuesIn(Situations()),
                         [](const testing::TestParamInfo<Situation>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace jet
