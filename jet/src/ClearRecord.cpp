/*
 * Writes and reads the record kept for undoing a clear or a repair. A header starts the file,
 * holding the magic, page size, own-bytes length, the journal's entry count, length and checksum,
 * the number of page checksums, the facts checksum and the header's own checksum. The journal's
 * entries follow it. Then comes the facts block: the file id, the header page's checksum, a count
 * and a time, followed by the own bytes (a table name or an encoded problem list) and
 * page/checksum pairs. The Retire functions build this through JournalWriter::Retire.
 * ClearRecord::Read verifies shape and checksums, then refuses records that do not fit this
 * database. Compare tells whether the database still holds the change.
 */
#include "ClearRecord.h"

#include <algorithm>
#include <array>
#include <optional>

#include "Bytes.h"
#include "jet/Error.h"
#include "system/Text.h"

namespace jet {

using sys::Tr;

namespace {

// The two magics tell a clear's record from a repair's and fill the header's first eight bytes.
constexpr std::array<std::uint8_t, 8> kMagic{'J', 'e', 't', 'C', 'l', 'r', 'U', '2'};
constexpr std::array<std::uint8_t, 8> kRepairMagic{'J', 'e', 't', 'R', 'p', 'r', 'U', '1'};
constexpr std::size_t kPageSizeAt = 8;
constexpr std::size_t kNameLengthAt = 12;  // a repair's: of its list of problems
constexpr std::size_t kEntriesAt = 16;
constexpr std::size_t kEntriesLengthAt = 24;
constexpr std::size_t kEntriesChecksumAt = 32;
constexpr std::size_t kChecksumsAt = 40;
constexpr std::size_t kFactsChecksumAt = 48;
// The header's own checksum covers every header byte before this offset.
constexpr std::size_t kOwnChecksumAt = 56;
// In the facts.
constexpr std::size_t kVolumeAt = 0;
constexpr std::size_t kIndexAt = 8;
constexpr std::size_t kHeaderPageChecksumAt = 16;
constexpr std::size_t kRowsAt = 24;       // a repair's: entries of its list of problems
constexpr std::size_t kClearedAtAt = 32;  // a repair's: its time

// Compares the first eight bytes, so the span given must hold at least eight; both callers pass
// eight or more.
std::optional<RecordKind> KindOfMagic(std::span<const std::uint8_t> magic) {
  if (std::equal(kMagic.begin(), kMagic.end(), magic.begin())) return RecordKind::kClear;
  if (std::equal(kRepairMagic.begin(), kRepairMagic.end(), magic.begin())) return RecordKind::kRepair;
  return std::nullopt;
}

std::uint32_t MaxOwnLength(RecordKind kind) {
  return kind == RecordKind::kClear ? clear_record::kMaxNameLength : clear_record::kMaxProblemsLength;
}

std::uint64_t Checksum(std::span<const std::uint8_t> bytes) {
  Crc64 crc;
  crc.Update(bytes);
  return crc.value();
}

std::uint64_t PageChecksumOf(sys::File& database, std::uint32_t page_size, std::uint32_t page,
                             std::vector<std::uint8_t>& buffer) {
  // The offset is computed in 64 bits, so large page numbers do not wrap before the multiplication
  // by the page size.
  buffer.resize(page_size);
  database.Read(static_cast<std::uint64_t>(page) * page_size, buffer);
  return Checksum(buffer);
}

std::uint32_t PageOf(std::uint64_t offset, std::uint32_t page_size) {
  return static_cast<std::uint32_t>(offset / page_size);
}

struct Range {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// A change writes each byte once: two ranges over the same bytes would leave
// whichever comes last, whatever the other says.
void CheckRestoresEachByteOnce(std::vector<Range>& ranges, const std::string& path, RecordKind kind) {
  // After sorting, an overlap can only lie between neighbours. For example, ranges {100, 10} and
  // {105, 4} are refused because 105 < 110, while {100, 10} and {110, 4} only touch and pass.
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].offset < ranges[i - 1].offset + ranges[i - 1].length) {
      throw UntrustedRecord(Tr("two of its ranges restore the byte at offset %1", ranges[i].offset), path, kind);
    }
  }
}

}  // namespace

// Checksums catch a record damaged by accident, not one rewritten with its
// checksums recomputed; what no clear could have written is refused before
// a byte of the database changes.
Error UntrustedRecord(sys::Text why, const std::string& path, RecordKind kind) {
  // Both kinds get the same wording apart from the verb; the clear's variant relies on
  // UnusableRecord's default kind.
  if (kind == RecordKind::kRepair) {
    return UnusableRecord(Error(ErrorCode::kDamaged,
                                Tr("cannot undo the repair: the record %1 cannot be trusted: %2; the database and the "
                                   "record were left as they are",
                                   path, std::move(why))),
                          path, kind);
  }
  return UnusableRecord(Error(ErrorCode::kDamaged,
                              Tr("cannot undo the clear: the record %1 cannot be trusted: %2; the database and the "
                                 "record were left as they are",
                                 path, std::move(why))),
                        path);
}

Error UnusableRecord(const Error& refusal, const std::string& path, RecordKind kind) {
  if (kind == RecordKind::kRepair) {
    return refusal.WithAdvice(Tr("The record %2, kept for undoing the last repair of %1, cannot be used, so the "
                                 "repair was not undone and %1 was left as it was. Keep a copy of both files and "
                                 "contact support.",
                                 sys::Text(), NameInFolder(path)));
  }
  return refusal.WithAdvice(Tr("The record %2, kept for undoing the last clear of %1, cannot be used, so the clear was "
                               "not undone and %1 was left as it was. Keep a copy of both files and contact support.",
                               sys::Text(), NameInFolder(path)));
}

std::uint64_t clear_record::MaxRecordSize(std::uint64_t database_size) {
  // The limit is the journal's own limit plus the facts head, the larger of the two own-byte
  // limits, and one page checksum per smallest possible page, plus one more.
  return journal::MaxJournalSize(database_size) + kFactsHeadSize + std::max(kMaxNameLength, kMaxProblemsLength) +
         kChecksumSize * (database_size / journal::kSmallestPage + 1);
}

namespace {

// What a record of either kind holds beyond the journal's entries.
struct RecordFacts {
  const std::array<std::uint8_t, 8>& magic;
  std::span<const std::uint8_t> own;  // a clear's table name, a repair's list of problems
  std::uint64_t count = 0;            // rows deleted, or entries of the list
  std::int64_t at = 0;                // the time of the change
};

void RetireIntoRecord(JournalWriter& journal, sys::File& database, const RecordFacts& facts,
                      const std::vector<PageChecksum>& pages) {
  // The file id is stored so that Read can refuse a record lying beside some other file.
  const sys::FileId id = database.Id();
  std::vector<std::uint8_t> tail(clear_record::kFactsHeadSize + facts.own.size() +
                                 clear_record::kChecksumSize * pages.size());
  PutU64(&tail[kVolumeAt], id.volume);
  PutU64(&tail[kIndexAt], id.index);
  // No change writes the header page: as the journal found it, so it is now.
  PutU64(&tail[kHeaderPageChecksumAt], journal.header_checksum());
  PutU64(&tail[kRowsAt], facts.count);
  PutU64(&tail[kClearedAtAt], static_cast<std::uint64_t>(facts.at));
  std::copy(facts.own.begin(), facts.own.end(), tail.begin() + clear_record::kFactsHeadSize);
  std::uint8_t* at = tail.data() + clear_record::kFactsHeadSize + facts.own.size();
  for (const PageChecksum& sum : pages) {
    PutU32(at, sum.page);
    PutU64(at + 8, sum.checksum);
    at += clear_record::kChecksumSize;
  }

  std::array<std::uint8_t, clear_record::kHeaderSize> header{};
  std::copy(facts.magic.begin(), facts.magic.end(), header.begin());
  PutU32(&header[kPageSizeAt], journal.page_size());
  // This one header field holds the own-bytes length for both kinds: the table name for a clear,
  // the problem list for a repair.
  PutU32(&header[kNameLengthAt], static_cast<std::uint32_t>(facts.own.size()));
  PutU64(&header[kEntriesAt], journal.entries());
  PutU64(&header[kEntriesLengthAt], journal.body_length());
  PutU64(&header[kEntriesChecksumAt], journal.body_checksum());
  PutU64(&header[kChecksumsAt], pages.size());
  // The facts checksum covers the whole tail, page checksums included. The header's own checksum
  // is written last, because it covers the fields written before it.
  PutU64(&header[kFactsChecksumAt], Checksum(tail));
  PutU64(&header[kOwnChecksumAt], Checksum(std::span<const std::uint8_t>(header).first(kOwnChecksumAt)));
  journal.Retire(tail, header);
}

std::size_t EncodedLength(const std::vector<ProblemCount>& problems) {
  std::size_t length = 0;
  // Each entry takes a fixed head of kProblemHeadSize bytes plus its table name's bytes.
  for (const ProblemCount& p : problems) length += clear_record::kProblemHeadSize + p.table.size();
  return length;
}

// Too many entries, any over-long name, or too long an encoding each make the caller fall back to
// counts merged by kind.
bool FitsTheRecord(const std::vector<ProblemCount>& problems) {
  if (problems.size() > clear_record::kMaxProblemCounts) return false;
  for (const ProblemCount& p : problems) {
    if (p.table.size() > clear_record::kMaxNameLength) return false;
  }
  return EncodedLength(problems) <= clear_record::kMaxProblemsLength;
}

std::vector<std::uint8_t> EncodeProblems(const std::vector<ProblemCount>& problems) {
  std::vector<std::uint8_t> bytes(EncodedLength(problems));
  std::uint8_t* at = bytes.data();
  for (const ProblemCount& p : problems) {
    // Entry layout: kind byte, every-table byte (0 or 1), the 16-bit name length at offset 2,
    // bytes 4 to 7 left zero by the vector's initialisation, the 64-bit count at 8, then the name
    // right after the head.
    at[0] = static_cast<std::uint8_t>(p.kind);
    at[1] = p.every_table ? 1 : 0;
    PutU16(at + 2, static_cast<std::uint16_t>(p.table.size()));
    PutU64(at + 8, p.count);
    std::copy(p.table.begin(), p.table.end(), at + clear_record::kProblemHeadSize);
    at += clear_record::kProblemHeadSize + p.table.size();
  }
  return bytes;
}

// Throws kDamaged for a list no repair writes: its checksums passed, so it
// is no accident.
std::vector<ProblemCount> DecodeProblems(std::span<const std::uint8_t> bytes, std::uint64_t entries) {
  const Bytes in(bytes, "record problems", 0);
  std::vector<ProblemCount> problems;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    // Too few bytes left for another head ends the loop; the count test after it then refuses the
    // list.
    if (bytes.size() - at < clear_record::kProblemHeadSize) break;
    const std::uint8_t kind = in.U8(at);
    const std::uint8_t every_table = in.U8(at + 1);
    const std::size_t name_length = in.U16(at + 2);
    // Refuses an unknown kind, a flag other than 0 or 1, nonzero bytes 4 to 7, and a name running
    // past the end.
    if (kind >= kProblemKinds || every_table > 1 || in.U32(at + 4) != 0 ||
        bytes.size() - at - clear_record::kProblemHeadSize < name_length) {
      break;
    }
    const auto name = bytes.subspan(at + clear_record::kProblemHeadSize, name_length);
    problems.push_back({std::string(name.begin(), name.end()), every_table == 1, static_cast<ProblemKind>(kind),
                        in.U64(at + 8)});
    at += clear_record::kProblemHeadSize + name_length;
  }
  // The list must yield exactly the stored number of entries and use every byte. For example,
  // three entries promised but only two present, or trailing bytes after the last name, both
  // throw.
  if (problems.size() != entries || at != bytes.size()) {
    throw Error(ErrorCode::kDamaged, Tr("its list of the problems found before the repair is malformed"));
  }
  return problems;
}

}  // namespace

void RetireIntoClearRecord(JournalWriter& journal, sys::File& database, const ClearFacts& facts,
                           const std::vector<PageChecksum>& pages) {
  // A name longer than kMaxNameLength is cut to that many bytes, so Read's length limit accepts
  // the record.
  const std::string& name = facts.table.size() > clear_record::kMaxNameLength
                                ? facts.table.substr(0, clear_record::kMaxNameLength)
                                : facts.table;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  RetireIntoRecord(journal, database,
                   {kMagic, {bytes, name.size()}, static_cast<std::uint64_t>(facts.rows), facts.cleared_at}, pages);
}

void RetireIntoRepairRecord(JournalWriter& journal, sys::File& database, const RepairFacts& facts,
                            const std::vector<PageChecksum>& pages) {
  const std::vector<ProblemCount> problems =
      FitsTheRecord(facts.problems) ? facts.problems : MergedByKind(facts.problems);
  const std::vector<std::uint8_t> list = EncodeProblems(problems);
  RetireIntoRecord(journal, database, {kRepairMagic, list, problems.size(), facts.repaired_at}, pages);
}

bool MoveClearRecord(sys::Env& env, const std::string& journal_path, const std::string& record_path) {
  std::array<std::uint8_t, 8> magic{};
  try {
    const std::unique_ptr<sys::File> file = env.OpenOwn(journal_path);
    // A journal too short to hold a magic, or one that cannot be opened or read, is left in place
    // and false returned.
    if (file->Size() < magic.size()) return false;
    file->Read(0, magic);
  } catch (const Error&) {
    return false;  // the journal's own checks say why
  }
  // Only a file that starts with one of the two record magics is moved; any other file is left
  // where it is.
  if (!KindOfMagic(magic)) return false;
  try {
    // When the rename fails, the journal is removed instead, and an error from that removal
    // propagates. The function returns true either way.
    env.Rename(journal_path, record_path);
  } catch (const Error&) {
    env.Remove(journal_path);
  }
  try {
    env.SyncFolderOf(journal_path);
  } catch (const Error&) {
    // Should the move not reach the disk, the next open makes it again.
  }
  return true;
}

// The record's fields as read, checksums right.
struct ClearRecord::Parsed {
  std::unique_ptr<sys::File> file;
  std::array<std::uint8_t, clear_record::kHeaderSize> header{};
  std::vector<std::uint8_t> facts;
  RecordKind kind = RecordKind::kClear;
  std::uint32_t page_size = 0;
  std::string table;
  std::vector<ProblemCount> problems;
  std::vector<PageChecksum> checksums;
  std::optional<JournalReader> journal;

  std::uint64_t Field(std::size_t at) const { return Bytes(header, "record header", 0).U64(at); }
  std::uint64_t Fact(std::size_t at) const { return Bytes(facts, "record facts", 0).U64(at); }

  // False when the record was cut short or its checksums fail. Throws
  // kDamaged (from the journal's reader) for complete entries that no
  // change of a database of `database_size` bytes could have written.
  bool Read(std::uint64_t database_size) {
    const std::uint64_t size = file->Size();
    // A file too short for a header counts as cut short, not as refused.
    if (size < clear_record::kHeaderSize) return false;
    file->Read(0, header);
    const std::optional<RecordKind> found = KindOfMagic(header);
    // An unknown magic or a failed header checksum also counts as cut short.
    if (!found || Checksum(std::span<const std::uint8_t>(header).first(kOwnChecksumAt)) != Field(kOwnChecksumAt)) {
      return false;
    }
    kind = *found;
    page_size = Bytes(header, "record header", 0).U32(kPageSizeAt);
    const std::uint64_t name_length = Bytes(header, "record header", 0).U32(kNameLengthAt);
    const std::uint64_t entries_length = Field(kEntriesLengthAt);
    const std::uint64_t count = Field(kChecksumsAt);
    // Own bytes beyond the kind's limit, or entries running past the end of the file, count as cut
    // short.
    if (name_length > MaxOwnLength(kind) || entries_length > size - clear_record::kHeaderSize) return false;
    // Whatever follows the entries must be exactly the facts head, the own bytes and the page
    // checksums. For example, if room equals head + name + 3 × kChecksumSize, the count must be 3;
    // one extra byte leaves a remainder, and the record is read as cut short.
    const std::uint64_t room = size - clear_record::kHeaderSize - entries_length;
    if (room < clear_record::kFactsHeadSize + name_length ||
        count != (room - clear_record::kFactsHeadSize - name_length) / clear_record::kChecksumSize ||
        (room - clear_record::kFactsHeadSize - name_length) % clear_record::kChecksumSize != 0) {
      return false;
    }
    facts.resize(static_cast<std::size_t>(room));
    file->Read(clear_record::kHeaderSize + entries_length, facts);
    if (Checksum(facts) != Field(kFactsChecksumAt)) return false;
    const auto own = std::span<const std::uint8_t>(facts).subspan(clear_record::kFactsHeadSize,
                                                                   static_cast<std::size_t>(name_length));
    if (kind == RecordKind::kClear) {
      table.assign(own.begin(), own.end());
    } else {
      // The count stored at kRowsAt is the number of list entries for a repair; a malformed list
      // throws damage.
      problems = DecodeProblems(own, Fact(kRowsAt));
    }
    const Bytes sums(std::span<const std::uint8_t>(facts).subspan(
                         static_cast<std::size_t>(clear_record::kFactsHeadSize + name_length)),
                     "record checksums", 0);
    for (std::size_t i = 0; i < count; ++i) {
      checksums.push_back({sums.U32(i * clear_record::kChecksumSize), sums.U64(i * clear_record::kChecksumSize + 8)});
    }
    // The journal's shape comes from the header, and whether the record is complete is left to
    // JournalReader.
    journal.emplace(*file, JournalShape{page_size, database_size, Field(kEntriesAt), entries_length,
                                        Field(kEntriesChecksumAt)});
    return journal->complete();
  }
};

// Returns quietly when nothing is at the path, when it opens, or when it vanishes before the open.
// A non-regular file becomes damage with advice; any other open failure is reworded and given
// advice.
void CheckClearRecordPlace(sys::Env& env, const std::string& path) {
  if (!env.Exists(path)) return;
  try {
    env.OpenOwn(path);
  } catch (const Error& e) {
    if (e.code() == Error::Code::kNotFound) return;
    if (e.code() != Error::Code::kNotRegularFile) {
      throw Reworded(e, sys::Tr("cannot keep the record for undoing the clear: %1 cannot be read: %2", path,
                                ReasonOf(e)))
          .WithAdvice(sys::Tr("The record %2 of the last clear of %1 could not be read, so nothing was deleted. "
                              "Check the disk or the network connection and that you may read files in its folder, "
                              "then try again.",
                              sys::Text(), NameInFolder(path)));
    }
    throw Error(ErrorCode::kDamaged,
                sys::Tr("cannot keep the record for undoing the clear: %1 is not a record this engine made: %2 (a "
                        "link, a FIFO or a folder is never replaced); it was left as it is",
                        path, ReasonOf(e)))
        .WithAdvice(sys::Tr("Something other than this program's record for undoing a clear lies beside %1 under "
                            "that record's name, so nothing was deleted. Contact support."));
  }
}

// A repair's record fills repair_ with its time and problems; a clear's record fills facts_ with
// its table, rows and time.
ClearRecord::ClearRecord(std::unique_ptr<Parsed> parsed) : parsed_(std::move(parsed)), kind_(parsed_->kind) {
  if (kind_ == RecordKind::kRepair) {
    repair_.repaired_at = static_cast<std::int64_t>(parsed_->Fact(kClearedAtAt));
    repair_.problems = std::move(parsed_->problems);
    return;
  }
  facts_.table = parsed_->table;
  facts_.rows = static_cast<std::int64_t>(parsed_->Fact(kRowsAt));
  facts_.cleared_at = static_cast<std::int64_t>(parsed_->Fact(kClearedAtAt));
}

ClearRecord::~ClearRecord() = default;

std::unique_ptr<ClearRecord> ClearRecord::Read(sys::Env& env, const std::string& path, sys::File& database,
                                               sys::Text& why_none) {
  why_none = {};
  // Said of a clear until the record says it is a repair's.
  RecordKind kind = RecordKind::kClear;
  auto refuse = [&](sys::Text why) {
    if (kind == RecordKind::kRepair) {
      return UnusableRecord(
          Error(ErrorCode::kDamaged,
                sys::Tr("cannot undo the repair: the record %1 %2; the database and the record were left as they are",
                        path, std::move(why))),
          path, kind);
    }
    return UnusableRecord(
        Error(ErrorCode::kDamaged,
              sys::Tr("cannot undo the clear: the record %1 %2; the database and the record were left as they are",
                      path, std::move(why))),
        path);
  };
  auto not_ours = [&](sys::Text why) { return refuse(sys::Tr("is not this database's (%1)", std::move(why))); };
  const BesideFileRefusals refusals{
      [&](const Error& e) {
        return refuse(
            sys::Tr("is not one this engine made: %1 (a link, a FIFO or a folder is never used)", ReasonOf(e)));
      },
      [&](const Error& e) {
        return Reworded(e, sys::Tr("cannot read the record of the last clear %1: %2", path, ReasonOf(e)))
            .WithAdvice(sys::Tr("The record %2, kept for undoing the last clear of %1, could not be read, so the "
                                "clear was not undone and %1 was left as it was. Check the disk or the network "
                                "connection and that you may read files in its folder, then try again.",
                                sys::Text(), NameInFolder(path)));
      },
      [&](std::uint64_t size, std::uint64_t database_size) {
        return refuse(sys::Tr("is %1 bytes long, more than any clear of a database of %2 bytes could need", size,
                              database_size));
      }};
  // Null means no record lies beside the database, and why_none stays empty.
  std::unique_ptr<sys::File> file = OpenBesideFile(env, path, database, clear_record::MaxRecordSize, refusals);
  if (file == nullptr) return nullptr;
  const std::uint64_t database_size = database.Size();
  auto parsed = std::make_unique<Parsed>();
  parsed->file = std::move(file);
  try {
    // A record that was cut short or fails its checksums is not refused. Read reports it through
    // why_none and returns null.
    if (!parsed->Read(database_size)) parsed.reset();
  } catch (const Error& e) {
    // A read failure that is not damage becomes the unreadable-record error. For damage, the kind
    // is taken from the parsed header, so a bad repair list is refused as a repair's.
    if (!IsDamage(e)) throw refusals.unopened(e);
    kind = parsed->kind;
    throw refuse(sys::Tr("is not one this engine made: %1", ReasonOf(e)));
  }
  if (parsed == nullptr) {
    why_none = sys::Tr("the record %1 is incomplete, as a crash while it was written leaves it", path);
    return nullptr;
  }
  const JournalReader& journal = *parsed->journal;
  kind = parsed->kind;
  // A database smaller than one of the record's pages cannot be the one it was made for.
  if (database_size < parsed->page_size) {
    throw not_ours(sys::Tr("it is for pages of %1 bytes", parsed->page_size));
  }
  if (sys::FileId{parsed->Fact(kVolumeAt), parsed->Fact(kIndexAt)} != database.Id()) {
    throw not_ours(sys::Tr("it was made for another file"));
  }
  if (parsed->Fact(kHeaderPageChecksumAt) != HeaderPageChecksum(database, parsed->page_size)) {
    throw not_ours(sys::Tr("it was made for a database with another header page"));
  }
  const auto& sums = parsed->checksums;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const std::uint64_t end = (static_cast<std::uint64_t>(sums[i].page) + 1) * parsed->page_size;
    // Pages must be nonzero, lie wholly inside the file and rise strictly, which the binary search
    // below relies on. For example, with 4096-byte pages, page 3 ends at 16384 and needs a file at
    // least that long.
    if (sums[i].page == 0 || end > database_size || (i > 0 && sums[i].page <= sums[i - 1].page)) {
      throw refuse(sys::Tr("is not one this engine made: it names page %1", sums[i].page));
    }
  }
  std::vector<bool> changed(sums.size(), false);
  std::vector<Range> ranges;
  journal.ForEach([&](const JournalEntry& entry) {
    // Only the page of the range's first byte is looked up. For example, offset 8200 with
    // 4096-byte pages falls in page 2.
    const std::uint32_t page = PageOf(entry.offset, parsed->page_size);
    const auto found = std::lower_bound(sums.begin(), sums.end(), page,
                                        [](const PageChecksum& sum, std::uint32_t p) { return sum.page < p; });
    if (found == sums.end() || found->page != page) {
      throw refuse(sys::Tr("is not one this engine made: it changes page %1 without its checksum", page));
    }
    // An empty range restores nothing and is refused, as no change writes one.
    if (entry.before.empty()) throw UntrustedRecord(Tr("it has an empty range at offset %1", entry.offset), path, kind);
    changed[static_cast<std::size_t>(found - sums.begin())] = true;
    ranges.push_back({entry.offset, entry.before.size()});
  });
  CheckRestoresEachByteOnce(ranges, path, kind);
  if (ranges.empty()) throw UntrustedRecord(Tr("it holds no range to restore"), path, kind);
  // Each kept checksum must belong to a page that some range changes; a checksum left over is
  // refused.
  for (std::size_t i = 0; i < sums.size(); ++i) {
    if (!changed[i]) {
      throw UntrustedRecord(Tr("it keeps the checksum of page %1, which none of its ranges changes", sums[i].page),
                            path, kind);
    }
  }
  // Constructed with new because the constructor taking the parsed fields is not public.
  return std::unique_ptr<ClearRecord>(new ClearRecord(std::move(parsed)));
}

ClearRecord::State ClearRecord::Compare(sys::File& database) const {
  std::vector<std::uint8_t> buffer;
  bool pages_as_left = true;
  for (const PageChecksum& sum : parsed_->checksums) {
    // Every page must still match the checksum it had once the change was made.
    pages_as_left = pages_as_left && PageChecksumOf(database, parsed_->page_size, sum.page, buffer) == sum.checksum;
  }
  bool all_new = true;
  bool all_original = true;
  ForEach([&](const JournalEntry& entry) {
    buffer.resize(entry.before.size());
    database.Read(entry.offset, buffer);
    // Each range is read at the length of its before bytes and compared with both its after and
    // its before bytes.
    all_new = all_new && std::equal(buffer.begin(), buffer.end(), entry.after.begin());
    all_original = all_original && std::equal(buffer.begin(), buffer.end(), entry.before.begin());
  });
  // kFits needs both the page checksums and every range to match the change. kUndone needs only
  // every range to hold its before bytes. Anything else is kChanged.
  if (pages_as_left && all_new) return State::kFits;
  return all_original ? State::kUndone : State::kChanged;
}

void ClearRecord::ForEach(const std::function<void(const JournalEntry&)>& visit) const {
  parsed_->journal->ForEach(visit);
}

// Pages come back in record order, which Read has checked rises strictly.
std::vector<std::uint32_t> ClearRecord::Pages() const {
  std::vector<std::uint32_t> pages;
  pages.reserve(parsed_->checksums.size());
  for (const PageChecksum& sum : parsed_->checksums) pages.push_back(sum.page);
  return pages;
}

}  // namespace jet
