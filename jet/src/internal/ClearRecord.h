#pragma once

// The record of the last clear or repair, kept beside the database so that
// the change can be undone while nothing has written over it. Both kinds
// share one layout and one name; the magic tells them apart (a repair's is
// "JetRprU1"). What follows says "clear"; a repair's record differs only in
// its facts (below).
//
// A clear that deleted at least one row leaves "<database>-undo" beside the
// database (e.g. "Client.mdb-undo"), replacing the previous clear's. It holds
// what identifies the database (the file's identity and a CRC-64 of its
// header page, never its size: the client keeps writing other tables and the
// file grows), the table, the rows deleted and the time of the clear, a
// CRC-64 of every page the clear wrote as the clear left it, and the clear's
// rollback journal's entries: every changed range with its original and its
// new bytes.
//
// The record is the clear's journal itself, retired: once the database is
// written and flushed, the facts go after the journal's entries and the
// record's header over the journal's, and one flush of the file makes the
// clear take effect and its record durable at once; the file then moves from
// the journal's name to the record's. So journal and record are never both
// in force: the file at the journal's name is a journal, and rolled back, or
// a record (magic "JetClrU2"), which the next open moves on to the record's
// name should a crash have come before the move. The previous clear's record
// is removed before the journal is retired: a crash loses it, or the new
// one, never takes it for this clear's.
//
// Layout, little-endian:
//   header, 64 bytes (the size of the journal's):
//     0  magic "JetClrU2"
//     8  u32 page size of the database
//    12  u32 length of the table's name in bytes (UTF-8)
//    16  u64 number of the journal's entries
//    24  u64 length of the entries in bytes
//    32  u64 CRC-64 of the entries
//    40  u64 number of page checksums
//    48  u64 CRC-64 of the facts
//    56  u64 CRC-64 of bytes 0-55
//   the clear's journal's entries (Journal.h), where the journal had them;
//   the facts, to the end of the file:
//     u64 file identity: volume (device), u64 file identity: index (file
//     number), u64 CRC-64 of the database's header page (page 0) as stored,
//     u64 rows deleted, u64 time of the clear (seconds since 1970, UTC, two's
//     complement); the table's name; page checksums, by ascending page: u32
//     page, u32 zero, u64 CRC-64 of the page as stored once the clear was
//     written.
//   A repair's record is laid out alike but for three fields: at 12 the
//   length in bytes of its list of problems (in place of the name); in the
//   facts, the number of entries of that list in place of the rows deleted,
//   the time of the repair in place of the clear's, and the list in place of
//   the name. Each entry of the list: u8 ProblemKind, u8 1 when the count
//   is of the kind in every table (0: of the one table named), u16 length
//   of the table's name (UTF-8, empty for the file as a whole), u32 zero,
//   u64 count, the name. These are the problems the check found before the
//   repair, which the check of the restored file must find again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Journal.h"
#include "PageChecksums.h"
#include "ProblemCounts.h"
#include "jet/FileNames.h"
#include "system/Env.h"
#include "system/Text.h"

namespace jet {

namespace clear_record {
inline constexpr std::size_t kHeaderSize = journal::kHeaderSize;
inline constexpr std::size_t kFactsHeadSize = 40;
inline constexpr std::size_t kChecksumSize = 16;
inline constexpr std::uint32_t kMaxNameLength = 1024;
// A repair's list of problems: beyond either limit it keeps one total per
// kind.
inline constexpr std::size_t kMaxProblemCounts = 4096;
inline constexpr std::uint32_t kMaxProblemsLength = 256 * 1024;
inline constexpr std::size_t kProblemHeadSize = 16;
// The most bytes a record of a clear of a database now `database_size`
// bytes long can hold (the file only grows after a clear).
std::uint64_t MaxRecordSize(std::uint64_t database_size);
}  // namespace clear_record

enum class RecordKind { kClear, kRepair };

// What a record says about its clear.
struct ClearFacts {
  std::string table;
  std::int64_t rows = 0;
  std::int64_t cleared_at = 0;  // seconds since 1970, UTC
};

// What a record says about its repair.
struct RepairFacts {
  std::int64_t repaired_at = 0;  // seconds since 1970, UTC
  // What the check found before the repair (CountProblems), as the check of
  // the file the undo restores must find it again.
  std::vector<ProblemCount> problems;
};

// Retires the sealed `journal` of a clear just applied to `database` (written
// and flushed) into the clear's record (JournalWriter::Retire): returns once
// the clear has taken effect and the record's bytes are on stable storage,
// still under the journal's name; MoveClearRecord then gives it its own.
// `pages` holds every page the journal changes, by ascending number.
void RetireIntoClearRecord(JournalWriter& journal, sys::File& database, const ClearFacts& facts,
                           const std::vector<PageChecksum>& pages);
// The same for a repair's journal, into a repair's record. Problems past
// clear_record::kMaxProblemCounts or kMaxProblemsLength are kept as one
// total per kind (MergedByKind).
void RetireIntoRepairRecord(JournalWriter& journal, sys::File& database, const RepairFacts& facts,
                            const std::vector<PageChecksum>& pages);

// Gives the record retired at `journal_path` its own name, `record_path`,
// replacing what is there. A record that cannot move goes: it is never left
// where a journal belongs. Returns false, touching nothing, when the file at
// `journal_path` is not a retired journal (or nothing is there).
bool MoveClearRecord(sys::Env& env, const std::string& journal_path, const std::string& record_path);

// The refusal of a record at `path` that no clear could have written, for
// the reason `why`: both files are left as they are.
Error UntrustedRecord(sys::Text why, const std::string& path, RecordKind kind = RecordKind::kClear);
// `refusal` of an undo whose record at `path` cannot be used, with the
// advice that names the record and says the database was left as it was:
// the database is not what is wrong.
Error UnusableRecord(const Error& refusal, const std::string& path, RecordKind kind = RecordKind::kClear);

// Whether the record at `record_path` holds a clear that can still be undone
// on `database`. Never an error: a record that cannot be read holds none.
bool ClearUndoable(sys::Env& env, const std::string& record_path, sys::File& database);

// Refuses (kDamaged) anything at `path` that is not a regular file: a clear
// never replaces a link, a FIFO or a folder planted in the record's place.
// A record the system will not open refuses the clear with the system's
// reason.
void CheckClearRecordPlace(sys::Env& env, const std::string& path);

// A record of either kind read back and checked against the database beside
// it.
class ClearRecord {
 public:
  enum class State {
    kFits,     // every page the clear wrote is as it left it: undo is possible
    kUndone,   // every range holds its original bytes: the clear was undone
    kChanged,  // something wrote over what the clear left
  };

  // Reads the record at `path`, changing nothing. Null when there is none
  // (`why_none` then empty), or one cut short by a crash (`why_none` says
  // so). A record that
  // is not a regular file, longer than any clear of the database could make
  // it, not this database's (another file identity, header page or page
  // size) or malformed (ranges on the header page or outside the file)
  // throws jet::Error (kDamaged) naming it.
  static std::unique_ptr<ClearRecord> Read(sys::Env& env, const std::string& path, sys::File& database,
                                           sys::Text& why_none);
  ~ClearRecord();

  RecordKind kind() const { return kind_; }
  // A clear's facts (kClear).
  const ClearFacts& facts() const { return facts_; }
  // A repair's facts (kRepair).
  const RepairFacts& repair() const { return repair_; }
  // Compares every page and range the clear wrote with the database now.
  State Compare(sys::File& database) const;
  // The clear's ranges, in the order it wrote them.
  void ForEach(const std::function<void(const JournalEntry&)>& visit) const;
  // Every page the clear wrote, by ascending number.
  std::vector<std::uint32_t> Pages() const;

  struct Parsed;

 private:
  explicit ClearRecord(std::unique_ptr<Parsed> parsed);
  std::unique_ptr<Parsed> parsed_;
  RecordKind kind_ = RecordKind::kClear;
  ClearFacts facts_;
  RepairFacts repair_;
};

}  // namespace jet
