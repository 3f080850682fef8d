// Undoing the last clear: back byte for byte while nothing wrote over what
// the clear left, refused with nothing changed otherwise, and the record
// beside the database treated as untrusted input.

#include <gtest/gtest.h>

#include <functional>

#include "Bytes.h"
#include "Catalog.h"
#include "ClearRecord.h"
#include "DataPage.h"
#include "Header.h"
#include "Journal.h"
#include "TestSupport.h"
#include "jet/Database.h"
#include "tool/SampleDatabase.h"

namespace jet {
namespace {

constexpr char kDb[] = "Client.mdb";
constexpr char kClear[] = "DELETE * FROM T_Room";
const std::string kRecord = ClearRecordPath(kDb);

std::vector<std::uint8_t> SampleDatabase(int rooms) {
  test::TempFolder dir;
  const auto file = dir.path() / "sample.mdb";
  writer::WriterOptions options;
  options.use_current_time = false;
  options.created = writer::DateTime::FromUnixSeconds(1700000000);
  writer::CreateRoomDatabase(file.string(), {rooms, true}, options);
  return test::ReadFile(file);
}

// Where a table's first row lies, found as the engine finds it.
struct RowAt {
  std::uint32_t page = 0;
  std::uint32_t slot = 0;     // offset of its slot in the page
  std::uint32_t start = 0;    // its bytes in the page
  std::uint32_t tdef = 0;     // the table's definition page
  std::uint32_t page_size = 0;
};

RowAt FirstRow(sys::MemEnv& env, const std::string& table) {
  auto file = env.Open(kDb, sys::Access::kReadOnly);
  const HeaderInfo header = ReadHeader(*file);
  const Pager pager(*file, *header.format, PageCodec(header.encoding_key), header.page_count);
  const Catalog catalog = Catalog::Read(pager);
  const std::uint32_t tdef = catalog.FindTableLike(table)->table_page();
  RowAt at;
  at.tdef = tdef;
  at.page_size = header.format->page_size;
  ForEachDataPage(pager, TableDef::Load(pager, tdef), [&](const Page& page, const DataPage& data) {
    if (at.page != 0 || data.row_count() == 0) return;
    at.page = page.number();
    at.slot = data.slot_offset(0);
    at.start = data.Slot(0).start;
  });
  return at;
}

// Writes into the file in place, as another program would: the file stays
// the same file.
void WriteInPlace(sys::MemEnv& env, std::uint64_t offset, std::vector<std::uint8_t> bytes) {
  env.Open(kDb, sys::Access::kReadWrite)->Write(offset, bytes);
}

std::uint64_t At(const RowAt& row, std::uint32_t in_page) {
  return std::uint64_t{row.page} * row.page_size + in_page;
}

Error::Code UndoRefusal(sys::MemEnv& env, std::string& message) {
  const auto error = test::ErrorOf<Error>([&] { Database::Open(kDb, &env)->UndoLastClear(); });
  if (!error) {
    ADD_FAILURE() << "the undo went through";
    return Error::Code::kIo;
  }
  message = error->what();
  return error->code();
}

class Undo : public testing::Test {
 protected:
  void SetUp() override {
    original_ = SampleDatabase(40);
    env_.Put(kDb, original_);
  }

  std::int64_t Clear() { return Database::Open(kDb, &env_)->Execute(kClear); }
  ClearInfo UndoClear() { return Database::Open(kDb, &env_)->UndoLastClear(); }

  sys::MemEnv env_;
  std::vector<std::uint8_t> original_;
};

TEST_F(Undo, RightAfterAClearTheFileIsBackByteForByte) {
  ASSERT_EQ(Clear(), 40);
  const auto info = Database::Open(kDb, &env_)->Info().undo;
  EXPECT_TRUE(info.possible) << info.reason.English();
  EXPECT_EQ(info.clear.table, "T_Room");
  EXPECT_EQ(info.clear.rows, 40);
  const ClearInfo undone = UndoClear();
  EXPECT_EQ(undone.table, "T_Room");
  EXPECT_EQ(undone.rows, 40);
  EXPECT_EQ(undone.cleared_at, info.clear.cleared_at);
  EXPECT_EQ(env_.Get(kDb), original_);
  EXPECT_FALSE(env_.Exists(kRecord));
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
  // The table clears again, and the new clear can be undone in turn.
  EXPECT_EQ(Clear(), 40);
  UndoClear();
  EXPECT_EQ(env_.Get(kDb), original_);
}

// What happened after the clear, and what the undo must then do.
struct Later {
  const char* name;
  // Acts on the cleared database; returns the bytes a successful undo must
  // leave, or nothing when the undo must be refused.
  std::function<std::optional<std::vector<std::uint8_t>>(sys::MemEnv& env, const std::vector<std::uint8_t>& original)> act;
  Error::Code refusal = Error::Code::kChangedSinceClear;
  // What Info says of the undo, and what the refusal says after the path.
  const char* reason = "the database has changed since the clear: undo would lose those changes";
  std::string message = "pages the clear wrote were written again since; its record " + kRecord + " was kept";
};

void PrintTo(const Later& later, std::ostream* out) { *out << later.name; }

class AfterTheClear : public Undo, public testing::WithParamInterface<Later> {};

TEST_P(AfterTheClear, UndoRestoresOrRefusesChangingNothing) {
  ASSERT_EQ(Clear(), 40);
  const auto expected = GetParam().act(env_, original_);
  const auto database = env_.Get(kDb);
  const bool recorded = env_.Exists(kRecord);
  const auto record = recorded ? env_.Get(kRecord) : std::vector<std::uint8_t>{};
  if (expected) {
    UndoClear();
    EXPECT_EQ(env_.Get(kDb), *expected);
    EXPECT_FALSE(env_.Exists(kRecord));
    return;
  }
  std::string message;
  EXPECT_EQ(UndoRefusal(env_, message), GetParam().refusal) << message;
  EXPECT_EQ(message, std::string(kDb) + ": " + GetParam().message);
  EXPECT_EQ(env_.Get(kDb), database) << "a refused undo changed the database";
  EXPECT_EQ(env_.Exists(kRecord), recorded);
  if (recorded) {
    EXPECT_EQ(env_.Get(kRecord), record);
  }
  const UndoInfo info = Database::Open(kDb, &env_)->Info().undo;
  EXPECT_FALSE(info.possible);
  EXPECT_NE(info.reason.English().find(GetParam().reason), std::string::npos) << info.reason.English();
}

std::optional<std::vector<std::uint8_t>> Refused() { return std::nullopt; }

INSTANTIATE_TEST_SUITE_P(
    Cases, AfterTheClear,
    testing::Values(
        Later{"ASecondUndoHasNothingToUndo",
              [](sys::MemEnv& env, const auto&) {
                Database::Open(kDb, &env)->UndoLastClear();
                return Refused();
              },
              Error::Code::kNothingToUndo, "no clear to undo", "no record of a clear at " + kRecord},
        // Pressing "确认" again on the emptied table deletes nothing and keeps
        // the record of the clear that emptied it.
        Later{"AClearOfTheEmptyTableKeepsTheRecord",
              [](sys::MemEnv& env, const auto& original) {
                EXPECT_EQ(Database::Open(kDb, &env)->Execute(kClear), 0);
                return std::optional(original);
              }},
        // Another program adds a room: the row is live again in its page and
        // the table counts one row.
        Later{"ARowAdded",
              [](sys::MemEnv& env, const auto& original) {
                const RowAt row = FirstRow(env, "T_Room");
                const std::size_t slot = static_cast<std::size_t>(At(row, row.slot));
                WriteInPlace(env, slot, {original[slot], original[slot + 1]});
                return Refused();
              }},
        // Added and deleted again: the counts are back, but the row's bytes
        // stay in the page.
        Later{"ARowAddedAndDeletedAgain",
              [](sys::MemEnv& env, const auto&) {
                const RowAt row = FirstRow(env, "T_Room");
                WriteInPlace(env, At(row, row.start), {0x5a, 0x5a, 0x5a, 0x5a});
                return Refused();
              }},
        // Another writer that clears the table reclaims the rows' space.
        Later{"ClearedAgainByAnotherWriter",
              [](sys::MemEnv& env, const auto&) {
                const RowAt row = FirstRow(env, "T_Room");
                WriteInPlace(env, At(row, 2), {0xf0, 0x0f});
                return Refused();
              }},
        // The client writes its other tables while T_Room is empty, and the
        // file grows: T_Room comes back, the other changes stay.
        Later{"AnotherTableChangedAndTheFileGrew",
              [](sys::MemEnv& env, const auto& original) {
                const RowAt row = FirstRow(env, "T_Building");
                auto expected = original;
                const std::size_t at = static_cast<std::size_t>(At(row, row.start)) + 5;
                expected[at] ^= 0x01;
                WriteInPlace(env, at, {expected[at]});
                const std::vector<std::uint8_t> page(row.page_size, 0);
                WriteInPlace(env, expected.size(), page);
                expected.insert(expected.end(), page.begin(), page.end());
                return std::optional(expected);
              }},
        // Two clears with rows added between: the undo goes back to the state
        // before the second.
        Later{"TwoClearsWithRowsAddedBetween",
              [](sys::MemEnv& env, const auto& original) {
                auto between = original;
                // The rooms added back, one of them changed.
                auto file = env.Open(kDb, sys::Access::kReadWrite);
                file->Write(0, original);
                const RowAt row = FirstRow(env, "T_Room");
                const std::size_t at = static_cast<std::size_t>(At(row, row.start)) + 6;
                between[at] ^= 0x01;
                file->Write(at, std::span(between).subspan(at, 1));
                EXPECT_EQ(Database::Open(kDb, &env)->Execute(kClear), 40);
                return std::optional(between);
              }}),
    [](const testing::TestParamInfo<Later>& param) { return std::string(param.param.name); });

// ---- Records that must not be used -----------------------------------------

std::uint64_t GetU64(const std::vector<std::uint8_t>& b, std::size_t at) {
  return Bytes(b, "test", 0).U64(at);
}

void SetU64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) { PutU64(&b[at], v); }

void Reseal(std::vector<std::uint8_t>& b, std::size_t from, std::size_t length, std::size_t checksum_at) {
  Crc64 crc;
  crc.Update(std::span(b).subspan(from, length));
  SetU64(b, checksum_at, crc.value());
}

// Changes a field of the facts after the clear's entries, checksums kept
// right.
void FactField(std::vector<std::uint8_t>& record, std::size_t at, std::uint64_t value) {
  const std::size_t facts = clear_record::kHeaderSize + static_cast<std::size_t>(GetU64(record, 24));
  SetU64(record, facts + at, value);
  Reseal(record, facts, record.size() - facts, 48);
  Reseal(record, 0, 56, 56);
}

// Changes the clear's first entry, checksums kept right.
void FirstEntryOffset(std::vector<std::uint8_t>& record, const std::function<std::uint64_t(std::uint64_t)>& change) {
  const std::size_t at = clear_record::kHeaderSize;
  SetU64(record, at, change(GetU64(record, at)));
  Reseal(record, at, static_cast<std::size_t>(GetU64(record, 24)), 32);
  Reseal(record, 0, 56, 56);
}

struct Hostile {
  const char* name;
  std::function<void(std::vector<std::uint8_t>& record, sys::MemEnv& env)> plant;
  Error::Code code;
  const char* reason;
};

void PrintTo(const Hostile& hostile, std::ostream* out) { *out << hostile.name; }

class HostileRecord : public Undo, public testing::WithParamInterface<Hostile> {};

TEST_P(HostileRecord, IsRefusedAndNeitherFileChanges) {
  ASSERT_EQ(Clear(), 40);
  const auto cleared = env_.Get(kDb);
  auto record = env_.Get(kRecord);
  GetParam().plant(record, env_);
  if (!record.empty()) env_.Put(kRecord, record);
  std::string message;
  EXPECT_EQ(UndoRefusal(env_, message), GetParam().code) << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  EXPECT_EQ(env_.Get(kDb), cleared);
  EXPECT_TRUE(env_.Exists(kRecord));
  if (!record.empty()) {
    EXPECT_EQ(env_.Get(kRecord), record);
  }
  // A reader is told why, and reads on.
  const DatabaseInfo info = Database::Open(kDb, &env_)->Info();
  EXPECT_FALSE(info.undo.possible);
  EXPECT_NE(info.undo.reason.English().find(GetParam().reason), std::string::npos) << info.undo.reason.English();
  EXPECT_EQ(env_.Get(kDb), cleared);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRecord,
    testing::Values(
        Hostile{"NotARegularFile",
                [](auto& record, sys::MemEnv& env) {
                  record.clear();
                  env.PutSpecial(kRecord);
                },
                Error::Code::kDamaged, "Client.mdb-undo is not one this engine made"},
        Hostile{"LongerThanAnyClear",
                [](auto& record, sys::MemEnv& env) {
                  const auto size = env.Get(kDb).size();
                  record.resize(static_cast<std::size_t>(clear_record::MaxRecordSize(size) + 1));
                },
                Error::Code::kDamaged, "more than any clear of a database of"},
        Hostile{"AnotherFilesRecord", [](auto& record, sys::MemEnv&) { FactField(record, 0, 77); },
                Error::Code::kDamaged, "is not this database's (it was made for another file)"},
        Hostile{"AnotherHeaderPage", [](auto& record, sys::MemEnv&) { FactField(record, 16, 12345); },
                Error::Code::kDamaged, "made for a database with another header page"},
        Hostile{"ARangePastTheEndOfTheFile",
                [](auto& record, sys::MemEnv& env) {
                  const std::uint64_t size = env.Get(kDb).size();
                  FirstEntryOffset(record, [&](std::uint64_t offset) { return size + 4096 * 10 + offset % 4096; });
                },
                Error::Code::kDamaged, "outside the database's pages"},
        Hostile{"ARangeOnTheHeaderPage",
                [](auto& record, sys::MemEnv&) {
                  FirstEntryOffset(record, [](std::uint64_t) { return 20; });
                },
                Error::Code::kDamaged, "on the header page"},
        Hostile{"APageWithoutItsChecksum",
                [](auto& record, sys::MemEnv&) {
                  FirstEntryOffset(record, [](std::uint64_t offset) { return offset % 4096 + 4096; });
                },
                Error::Code::kDamaged, "without its checksum"},
        Hostile{"AnotherPageSize",
                [](auto& record, sys::MemEnv&) {
                  PutU32(&record[8], 1024);
                  Reseal(record, 0, 56, 56);
                },
                Error::Code::kDamaged, "names a page size of 1024 bytes"},
        Hostile{"CutShort", [](auto& record, sys::MemEnv&) { record.resize(record.size() - 1); },
                Error::Code::kNothingToUndo, "is incomplete, as a crash while it was written leaves it"},
        Hostile{"AByteDamaged", [](auto& record, sys::MemEnv&) { record[record.size() / 2] ^= 0x10; },
                Error::Code::kNothingToUndo, "is incomplete"}),
    [](const testing::TestParamInfo<Hostile>& param) { return std::string(param.param.name); });

// Junk in the record's place keeps a clear from replacing it: the clear is
// refused, and changes nothing.
TEST_F(Undo, AClearDoesNotReplaceSomethingPlantedAsTheRecord) {
  env_.PutSpecial(kRecord);
  const auto error = test::ErrorOf<Error>([&] { Clear(); });
  ASSERT_TRUE(error) << "cleared";
  EXPECT_EQ(error->code(), Error::Code::kDamaged) << error->what();
  EXPECT_NE(std::string(error->what()).find("is not a record this engine made"), std::string::npos) << error->what();
  EXPECT_EQ(env_.Get(kDb), original_);
}

// A crash can leave the record of a clear that took effect at the journal's
// name, before its move to its own: it is never rolled back as a journal,
// and the next open moves it, replacing an older record.
TEST_F(Undo, ARecordLeftAtTheJournalsNameIsMovedToItsOwn) {
  ASSERT_EQ(Clear(), 40);
  const auto cleared = env_.Get(kDb);
  const auto record = env_.Get(kRecord);
  env_.Put(JournalPath(kDb), record);
  env_.Put(kRecord, {'o', 'l', 'd'});
  EXPECT_EQ(Database::Open(kDb, &env_)->Info().undo.possible, true);
  EXPECT_EQ(env_.Get(kDb), cleared);
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
  EXPECT_EQ(env_.Get(kRecord), record);
  Database::Open(kDb, &env_)->UndoLastClear();
  EXPECT_EQ(env_.Get(kDb), original_);
}

// One cut short there is moved too, and reads as no record; a journal is
// still rolled back.
TEST_F(Undo, ARecordCutShortAtTheJournalsNameIsNoJournal) {
  ASSERT_EQ(Clear(), 40);
  const auto cleared = env_.Get(kDb);
  auto record = env_.Get(kRecord);
  record.resize(record.size() - 1);
  env_.Put(JournalPath(kDb), record);
  const DatabaseInfo info = Database::Open(kDb, &env_)->Info();
  EXPECT_FALSE(info.undo.possible);
  EXPECT_NE(info.undo.reason.English().find("is incomplete"), std::string::npos) << info.undo.reason.English();
  EXPECT_EQ(env_.Get(kDb), cleared);
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
}

TEST_F(Undo, AReadOnlyOrBusyFileIsRefused) {
  ASSERT_EQ(Clear(), 40);
  const auto cleared = env_.Get(kDb);
  const auto record = env_.Get(kRecord);
  env_.SetLockedElsewhere(kDb, true);
  std::string message;
  EXPECT_EQ(UndoRefusal(env_, message), Error::Code::kInUse) << message;
  env_.SetLockedElsewhere(kDb, false);
  env_.Put(kDb, cleared, /*read_only=*/true);
  EXPECT_EQ(UndoRefusal(env_, message), Error::Code::kReadOnly) << message;
  EXPECT_NE(message.find("cannot undo the clear"), std::string::npos) << message;
  EXPECT_EQ(env_.Get(kDb), cleared);
  EXPECT_EQ(env_.Get(kRecord), record);
}

}  // namespace
}  // namespace jet
