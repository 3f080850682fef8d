#pragma once

// The record of the last clear, kept beside the database so that the clear
// can be undone while nothing has written over it.
//
// A clear that deleted at least one row leaves "<database>-undo" beside the
// database (e.g. "Client.mdb-undo"), replacing the previous clear's. It holds
// what identifies the database (the file's identity and a CRC-64 of its
// header page, never its size: the client keeps writing other tables and the
// file grows), the table, the rows deleted and the time of the clear, a
// CRC-64 of every page the clear wrote as the clear left it, and the clear's
// rollback journal itself, byte for byte: every changed range with its
// original and its new bytes, under the journal's own checksums.
//
// The record is written after the database was written and flushed, while
// the clear's journal is still in force, and flushed before the journal
// goes; the flush of the folder after the journal's removal makes both
// durable before the clear reports success. A record is looked at only once no journal is beside the database
// (every statement rolls an interrupted change back first), and rolling back
// a clear removes the record that clear wrote, which its journal's checksum
// names. So a crash leaves the database cleared with its record, cleared
// without a record, or as it was, never a record of a clear that did not
// happen.
//
// Layout, little-endian:
//   header, 128 bytes:
//     0  magic "JetClrU1"
//     8  u32 page size of the database
//    12  u32 length of the table's name in bytes (UTF-8)
//    16  u64 file identity: volume (device)
//    24  u64 file identity: index (file number)
//    32  u64 CRC-64 of the database's header page (page 0) as stored
//    40  u64 rows deleted
//    48  u64 time of the clear, seconds since 1970 (UTC, two's complement)
//    56  u64 number of page checksums
//    64  u64 length of the clear's journal in bytes
//    72  u64 CRC-64 of the table's name and the page checksums
//    80  zero up to 120
//   120  u64 CRC-64 of bytes 0-119
//   the table's name;
//   page checksums, by ascending page: u32 page, u32 zero, u64 CRC-64 of the
//   page as stored once the clear was written;
//   the clear's journal (Journal.h), as it was when the clear was applied.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Journal.h"
#include "jet/Env.h"

namespace jet {

// Beside the database: `real_database_path` is its path with links resolved.
std::string ClearRecordPath(const std::string& real_database_path);

namespace clear_record {
inline constexpr std::size_t kHeaderSize = 128;
inline constexpr std::size_t kChecksumSize = 16;
inline constexpr std::uint32_t kMaxNameLength = 1024;
// The most bytes a record of a clear of a database now `database_size`
// bytes long can hold (the file only grows after a clear).
std::uint64_t MaxRecordSize(std::uint64_t database_size);
}  // namespace clear_record

// What a record says about its clear.
struct ClearFacts {
  std::string table;
  std::int64_t rows = 0;
  std::int64_t cleared_at = 0;  // seconds since 1970, UTC
};

// Writes the record of a clear just applied to `database` (written and
// flushed) from its `journal`, and returns once the record's bytes are on
// stable storage. Its name in the folder gets there with the flush of the
// folder that follows the journal's removal: a power cut before that loses
// the record (or rolls the clear back), never the clear. Anything already at
// `path` must have been removed.
void WriteClearRecord(Env& env, const std::string& path, File& database, const JournalReader& journal,
                      const ClearFacts& facts);

// Removes the record at `path` when it was written from the journal whose
// entries have the checksum `journal_checksum` (the clear that journal
// rolls back), or was cut short while being written (by that clear, as a
// clear removes the record before it writes its own). Anything else there
// (another clear's record, anything not a regular file) is left as it is.
void DropClearRecordOf(Env& env, const std::string& path, std::uint64_t journal_checksum);

// Refuses (kDamaged) anything at `path` that is not a regular file: a clear
// never replaces a link, a FIFO or a folder planted in the record's place.
void CheckClearRecordPlace(Env& env, const std::string& path);

// A record read back and checked against the database beside it.
class ClearRecord {
 public:
  enum class State {
    kFits,     // every page the clear wrote is as it left it: undo is possible
    kUndone,   // every range holds its original bytes: the clear was undone
    kChanged,  // something wrote over what the clear left
  };

  // Reads the record at `path`, changing nothing. Null when there is none,
  // or one cut short by a crash (`why_none` then says which). A record that
  // is not a regular file, longer than any clear of the database could make
  // it, not this database's (another file identity, header page or page
  // size) or malformed (ranges on the header page or outside the file)
  // throws jet::Error (kDamaged) naming it.
  static std::unique_ptr<ClearRecord> Read(Env& env, const std::string& path, File& database,
                                           std::string& why_none);
  ~ClearRecord();

  const ClearFacts& facts() const { return facts_; }
  // Compares every page and range the clear wrote with the database now.
  State Compare(File& database) const;
  // The clear's ranges, in the order it wrote them.
  void ForEach(const std::function<void(const JournalEntry&)>& visit) const;

  struct Parsed;

 private:
  explicit ClearRecord(std::unique_ptr<Parsed> parsed);
  std::unique_ptr<Parsed> parsed_;
  ClearFacts facts_;
};

}  // namespace jet
