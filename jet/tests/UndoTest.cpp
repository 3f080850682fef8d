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
  std::uint64_t row_count_at = 0;  // the stored row count, in the file
  std::int64_t other_rows = 0;     // the rows of T_Building, where forgeries need them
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
  const TableDef def = TableDef::Load(pager, tdef);
  const TableDef::Location count = def.Locate(def.row_count_offset(), 4);
  at.row_count_at = std::uint64_t{count.page} * at.page_size + count.offset;
  ForEachDataPage(pager, def, [&](const Page& page, const DataPage& data) {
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

// The refusal's code, its message in `message` and the sentence a person
// acts on in `advice`, when asked for.
Error::Code UndoRefusal(sys::MemEnv& env, std::string& message, std::string* advice = nullptr) {
  const auto error = test::ErrorOf<Error>([&] { Database::Open(kDb, &env)->UndoLastClear(); });
  if (!error) {
    ADD_FAILURE() << "the undo went through";
    return Error::Code::kIo;
  }
  message = error->what();
  if (advice != nullptr) *advice = error->Advice(error->file()).English();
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
  Error::Code refusal = ErrorCode::kChangedSinceClear;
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
              ErrorCode::kNothingToUndo, "nothing to undo", "no record of a clear or a repair at " + kRecord},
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
                // The rooms added back, one of them changed: its floor, which
                // no index covers, so that the table is sound as a writer
                // that keeps its indexes would leave it.
                auto file = env.Open(kDb, sys::Access::kReadWrite);
                file->Write(0, original);
                const RowAt row = FirstRow(env, "T_Room");
                const std::size_t at = static_cast<std::size_t>(At(row, row.start)) + 8;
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
                ErrorCode::kDamaged, "Client.mdb-undo is not one this engine made"},
        Hostile{"LongerThanAnyClear",
                [](auto& record, sys::MemEnv& env) {
                  const auto size = env.Get(kDb).size();
                  record.resize(static_cast<std::size_t>(clear_record::MaxRecordSize(size) + 1));
                },
                ErrorCode::kDamaged, "more than any clear of a database of"},
        Hostile{"AnotherFilesRecord", [](auto& record, sys::MemEnv&) { FactField(record, 0, 77); },
                ErrorCode::kDamaged, "is not this database's (it was made for another file)"},
        Hostile{"AnotherHeaderPage", [](auto& record, sys::MemEnv&) { FactField(record, 16, 12345); },
                ErrorCode::kDamaged, "made for a database with another header page"},
        Hostile{"ARangePastTheEndOfTheFile",
                [](auto& record, sys::MemEnv& env) {
                  const std::uint64_t size = env.Get(kDb).size();
                  FirstEntryOffset(record, [&](std::uint64_t offset) { return size + 4096 * 10 + offset % 4096; });
                },
                ErrorCode::kDamaged, "outside the database's pages"},
        Hostile{"ARangeOnTheHeaderPage",
                [](auto& record, sys::MemEnv&) {
                  FirstEntryOffset(record, [](std::uint64_t) { return 20; });
                },
                ErrorCode::kDamaged, "on the header page"},
        Hostile{"APageWithoutItsChecksum",
                [](auto& record, sys::MemEnv&) {
                  FirstEntryOffset(record, [](std::uint64_t offset) { return offset % 4096 + 4096; });
                },
                ErrorCode::kDamaged, "without its checksum"},
        Hostile{"AnotherPageSize",
                [](auto& record, sys::MemEnv&) {
                  PutU32(&record[8], 1024);
                  Reseal(record, 0, 56, 56);
                },
                ErrorCode::kDamaged, "names a page size of 1024 bytes"},
        Hostile{"CutShort", [](auto& record, sys::MemEnv&) { record.resize(record.size() - 1); },
                ErrorCode::kNothingToUndo, "is incomplete, as a crash while it was written leaves it"},
        Hostile{"AByteDamaged", [](auto& record, sys::MemEnv&) { record[record.size() / 2] ^= 0x10; },
                ErrorCode::kNothingToUndo, "is incomplete"}),
    [](const testing::TestParamInfo<Hostile>& param) { return std::string(param.param.name); });

// ---- Records rewritten with their checksums recomputed ----------------------

// A record taken apart, to be put together again with every length, count
// and checksum made to fit: what a forger, or a program that rewrote the
// record, would leave.
struct RecordParts {
  struct Entry {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
  };
  struct Sum {
    std::uint32_t page = 0;
    std::uint64_t checksum = 0;
  };
  std::vector<std::uint8_t> header;
  std::vector<Entry> entries;
  std::vector<std::uint8_t> facts_head;  // identity, header page, rows, time
  std::string table;
  std::vector<Sum> sums;

  static RecordParts Of(const std::vector<std::uint8_t>& record) {
    const Bytes in(record, "record", 0);
    RecordParts parts;
    parts.header.assign(record.begin(), record.begin() + clear_record::kHeaderSize);
    std::size_t at = clear_record::kHeaderSize;
    for (std::uint64_t i = 0; i < in.U64(16); ++i) {
      Entry entry;
      entry.offset = in.U64(at);
      const auto length = static_cast<std::ptrdiff_t>(in.U32(at + 8));
      const auto bytes = record.begin() + static_cast<std::ptrdiff_t>(at + 12);
      entry.before.assign(bytes, bytes + length);
      entry.after.assign(bytes + length, bytes + 2 * length);
      parts.entries.push_back(std::move(entry));
      at += 12 + 2 * static_cast<std::size_t>(length);
    }
    parts.facts_head.assign(record.begin() + static_cast<std::ptrdiff_t>(at),
                            record.begin() + static_cast<std::ptrdiff_t>(at + clear_record::kFactsHeadSize));
    at += clear_record::kFactsHeadSize;
    const std::uint32_t name_length = in.U32(12);
    parts.table.assign(record.begin() + static_cast<std::ptrdiff_t>(at),
                       record.begin() + static_cast<std::ptrdiff_t>(at + name_length));
    at += name_length;
    for (; at < record.size(); at += clear_record::kChecksumSize) parts.sums.push_back({in.U32(at), in.U64(at + 8)});
    return parts;
  }

  std::vector<std::uint8_t> Joined() const {
    std::vector<std::uint8_t> out = header;
    for (const Entry& entry : entries) {
      const std::size_t at = out.size();
      out.resize(at + 12);
      PutU64(&out[at], entry.offset);
      PutU32(&out[at + 8], static_cast<std::uint32_t>(entry.before.size()));
      out.insert(out.end(), entry.before.begin(), entry.before.end());
      out.insert(out.end(), entry.after.begin(), entry.after.end());
    }
    const std::size_t facts = out.size();
    out.insert(out.end(), facts_head.begin(), facts_head.end());
    out.insert(out.end(), table.begin(), table.end());
    for (const Sum& sum : sums) {
      const std::size_t at = out.size();
      out.resize(at + clear_record::kChecksumSize, 0);
      PutU32(&out[at], sum.page);
      PutU64(&out[at + 8], sum.checksum);
    }
    PutU32(&out[12], static_cast<std::uint32_t>(table.size()));
    SetU64(out, 16, entries.size());
    SetU64(out, 24, facts - clear_record::kHeaderSize);
    Reseal(out, clear_record::kHeaderSize, facts - clear_record::kHeaderSize, 32);
    SetU64(out, 40, sums.size());
    Reseal(out, facts, out.size() - facts, 48);
    Reseal(out, 0, 56, 56);
    return out;
  }

  std::uint32_t PageOf(const Entry& entry) const {
    return static_cast<std::uint32_t>(entry.offset / Bytes(header, "record", 0).U32(8));
  }
  // The entry restoring the bytes at `offset`.
  Entry& At(std::uint64_t offset) {
    for (Entry& entry : entries) {
      if (entry.offset <= offset && offset < entry.offset + entry.before.size()) return entry;
    }
    throw std::logic_error("no entry at offset " + std::to_string(offset));
  }
};

// How the record is rewritten; `row` is where the first row of T_Room lies.
struct Forgery {
  const char* name;
  std::function<void(RecordParts& parts, const RowAt& row)> forge;
  const char* reason;
  // Refused from the record alone, so that a reader is told why too; the
  // others only once the restored table is checked.
  bool from_the_record = true;
};

void PrintTo(const Forgery& forgery, std::ostream* out) { *out << forgery.name; }

class ForgedRecord : public Undo, public testing::WithParamInterface<Forgery> {};

TEST_P(ForgedRecord, IsRefusedAndNeitherFileChanges) {
  RowAt row = FirstRow(env_, "T_Room");
  for (const TableInfo& table : Database::Open(kDb, &env_)->Info().tables) {
    if (table.name == "T_Building") row.other_rows = table.row_count;
  }
  ASSERT_GT(row.other_rows, 0);
  ASSERT_EQ(Clear(), 40);
  const auto cleared = env_.Get(kDb);
  RecordParts parts = RecordParts::Of(env_.Get(kRecord));
  ASSERT_EQ(parts.Joined(), env_.Get(kRecord)) << "the record does not come apart and back whole";
  GetParam().forge(parts, row);
  const auto record = parts.Joined();
  env_.Put(kRecord, record);

  std::string message;
  std::string advice;
  EXPECT_EQ(UndoRefusal(env_, message, &advice), ErrorCode::kDamaged) << message;
  EXPECT_NE(message.find("cannot undo the clear"), std::string::npos) << message;
  EXPECT_NE(message.find(kRecord), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  // The record is what cannot be used, not the database.
  EXPECT_EQ(advice,
            "The record Client.mdb-undo, kept for undoing the last clear of Client.mdb, cannot be used, so the clear "
            "was not undone and Client.mdb was left as it was. Keep a copy of both files and contact support.");
  EXPECT_EQ(env_.Get(kDb), cleared) << "a refused undo changed the database";
  EXPECT_EQ(env_.Get(kRecord), record) << "a refused undo changed the record";
  EXPECT_FALSE(env_.Exists(JournalPath(kDb)));
  // The database reads on, still cleared.
  const UndoInfo info = Database::Open(kDb, &env_)->Info().undo;
  if (GetParam().from_the_record) {
    EXPECT_FALSE(info.possible);
    EXPECT_NE(info.reason.English().find(GetParam().reason), std::string::npos) << info.reason.English();
  }
  EXPECT_EQ(env_.Get(kDb), cleared);
}

// The bytes of `entry` restoring `length` bytes from file offset `offset`.
std::span<std::uint8_t> Before(RecordParts::Entry& entry, std::uint64_t offset, std::size_t length) {
  return std::span(entry.before).subspan(static_cast<std::size_t>(offset - entry.offset), length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForgedRecord,
    testing::Values(
        // Refused before a byte is written.
        Forgery{"NoEntries", [](RecordParts& parts, const RowAt&) { parts.entries.clear(); },
                "it holds no range to restore"},
        Forgery{"NoEntriesAndNoPageChecksums",
                [](RecordParts& parts, const RowAt&) {
                  parts.entries.clear();
                  parts.sums.clear();
                },
                "it holds no range to restore"},
        Forgery{"AnEmptyEntry",
                [](RecordParts& parts, const RowAt&) {
                  parts.entries.front().before.clear();
                  parts.entries.front().after.clear();
                },
                "it has an empty range at offset"},
        Forgery{"AnEntryTwice",
                [](RecordParts& parts, const RowAt&) { parts.entries.push_back(parts.entries.front()); },
                "two of its ranges restore the byte at offset"},
        Forgery{"AnEntryOverlappingAnother",
                [](RecordParts& parts, const RowAt&) {
                  RecordParts::Entry last = parts.entries.back();
                  last.offset += last.before.size() - 1;
                  last.before.resize(1);
                  last.after.resize(1);
                  parts.entries.insert(parts.entries.begin(), last);
                },
                "two of its ranges restore the byte at offset"},
        Forgery{"APageNoEntryChanges",
                [](RecordParts& parts, const RowAt& row) {
                  std::erase_if(parts.entries,
                                [&](const RecordParts::Entry& e) { return parts.PageOf(e) == row.page; });
                },
                "which none of its ranges changes"},
        // The restore would be checked on a table it does not touch, which
        // has as many rows as the record claims.
        Forgery{"AnotherTableNamed",
                [](RecordParts& parts, const RowAt& row) {
                  parts.table = "T_Building";
                  PutU64(&parts.facts_head[24], static_cast<std::uint64_t>(row.other_rows));
                },
                "which is not a page of the table T_Building", false},
        Forgery{"ATableTheDatabaseLacks", [](RecordParts& parts, const RowAt&) { parts.table = "T_Guest"; },
                "it names the table T_Guest, which the database does not have", false},
        // Refused once written, by the check of the table, and rolled back.
        Forgery{"MoreRowsClaimedThanRestored",
                [](RecordParts& parts, const RowAt&) { PutU64(&parts.facts_head[24], 41); },
                "says the clear deleted 41 rows of T_Room, but the table it restores has 40", false},
        // The first row's slot keeps its deleted flags: 39 rows come back,
        // under a stored count of 40 and index entries naming the row.
        Forgery{"ARowLeftDeleted",
                [](RecordParts& parts, const RowAt& row) {
                  RecordParts::Entry& entry = parts.At(At(row, row.slot));
                  const auto slot = Before(entry, At(row, row.slot), 2);
                  const auto from = static_cast<std::size_t>(slot.data() - entry.before.data());
                  const auto now = std::span(entry.after).subspan(from, 2);
                  std::copy(now.begin(), now.end(), slot.begin());
                },
                "the table T_Room, restored as the record Client.mdb-undo has it, would not be sound", false},
        // Every row back, but the stored row count says one more.
        Forgery{"AStoredRowCountOneTooMany",
                [](RecordParts& parts, const RowAt& row) {
                  PutU32(Before(parts.At(row.row_count_at), row.row_count_at, 4).data(), 41);
                },
                "the table T_Room, restored as the record Client.mdb-undo has it, would not be sound", false},
        // The first row's slot restored pointing past the end of its page.
        Forgery{"ARowRestoredPastItsPage",
                [](RecordParts& parts, const RowAt& row) {
                  const auto slot = Before(parts.At(At(row, row.slot)), At(row, row.slot), 2);
                  PutU16(slot.data(), static_cast<std::uint16_t>(row.page_size + 8));
                },
                "the table T_Room, restored as the record Client.mdb-undo has it, would not be sound", false}),
    [](const testing::TestParamInfo<Forgery>& param) { return std::string(param.param.name); });

// Once armed, the database as the next change holds it fails its first read
// after its first flush: the restore is written and flushed, and the check
// of it cannot read.
class FailingCheckEnv : public sys::MemEnv {
 public:
  void Arm() { armed_ = true; }
  std::unique_ptr<sys::File> Open(const std::string& path, sys::Access access) override {
    auto file = sys::MemEnv::Open(path, access);
    if (!armed_ || access != sys::Access::kReadWriteDenyWrite) return file;
    armed_ = false;
    return std::make_unique<Held>(std::move(file));
  }

 private:
  bool armed_ = false;

  class Held : public sys::FileWrapper {
   public:
    using sys::FileWrapper::FileWrapper;
    void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
      if (flushed_ && !failed_) {
        failed_ = true;
        throw Error(Error::Code::kIo, "cannot read the file: Input/output error");
      }
      sys::FileWrapper::Read(offset, out);
    }
    void Sync() override {
      sys::FileWrapper::Sync();
      flushed_ = true;
    }

   private:
    bool flushed_ = false;
    bool failed_ = false;
  };
};

// A check that cannot read the restored table says nothing about the record:
// the error is the read's, the restore is rolled back, the record stays.
TEST(UndoChecked, AReadFailingWhileTheRestoreIsCheckedIsNoVerdictOnTheRecord) {
  FailingCheckEnv env;
  const auto original = SampleDatabase(40);
  env.Put(kDb, original);
  ASSERT_EQ(Database::Open(kDb, &env)->Execute(kClear), 40);
  const auto cleared = env.Get(kDb);
  const auto record = env.Get(kRecord);
  auto db = Database::Open(kDb, &env);
  env.Arm();
  const auto error = test::ErrorOf<Error>([&] { db->UndoLastClear(); });
  ASSERT_TRUE(error) << "the undo went through";
  EXPECT_EQ(error->code(), Error::Code::kIo) << error->what();
  EXPECT_EQ(std::string(error->what()).find("would not be sound"), std::string::npos) << error->what();
  EXPECT_NE(std::string(error->what()).find("the database was left as it was"), std::string::npos) << error->what();
  EXPECT_EQ(env.Get(kDb), cleared);
  EXPECT_EQ(env.Get(kRecord), record);
  EXPECT_FALSE(env.Exists(JournalPath(kDb)));
}

// Junk in the record's place keeps a clear from replacing it: the clear is
// refused, and changes nothing.
TEST_F(Undo, AClearDoesNotReplaceSomethingPlantedAsTheRecord) {
  env_.PutSpecial(kRecord);
  const auto error = test::ErrorOf<Error>([&] { Clear(); });
  ASSERT_TRUE(error) << "cleared";
  EXPECT_EQ(error->code(), ErrorCode::kDamaged) << error->what();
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
