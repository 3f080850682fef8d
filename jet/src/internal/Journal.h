#pragma once

// The rollback journal that makes a change of the database all or nothing.
//
// Before the first byte of the database changes, the original bytes of every
// range the change will write, with the bytes that replace them, go to
// "<database>-journal" beside it (e.g. "Client.mdb-journal"), followed by a
// header with the journal's length and checksums; the journal and its folder
// are then flushed. Only then is the database written and flushed, and then
// the journal removed (and the folder flushed): that removal (or the
// journal's retirement into a clear's record, JournalWriter::Retire) is the
// moment the change takes effect. Whoever next opens the database and finds a
// complete journal writes the original bytes back; a journal whose checksums
// fail was cut short before the database was touched and is only removed.
//
// The journal is named after the database's real path (links resolved), so
// every name of the file finds it. A journal is only trusted as far as it is
// checked: it must be a regular file made by the engine (never a link), no
// longer than a change of this database could make it, of the database's
// size and header page, with every entry inside a page other than the header
// and every byte it names holding either its original or its new value.
//
// Layout, little-endian:
//   header, 64 bytes:
//     0  magic "JetRoll2" ("JetUndo1" in journals of earlier builds, read
//        alike)
//     8  u32 page size of the database
//    12  u32 zero
//    16  u64 size of the database in bytes (a change never resizes it)
//    24  u64 number of entries
//    32  u64 length of the entries in bytes
//    40  u64 CRC-64 of the entries
//    48  u64 CRC-64 of the database's header page (page 0) as stored;
//        zero: not recorded
//    56  u64 CRC-64 of bytes 0-55
//   entries, one per changed range, in the order they are applied:
//     u64 offset in the file, u32 length, the original bytes, the new bytes.
// Bytes are as stored in the file (encoded, for encoded databases), so rolling
// back needs nothing of the database but its size. Entries are small (a few
// bytes of a page), and both writing and reading stream through a fixed
// buffer, so no table is ever too large to journal.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Crc64.h"
#include "jet/Error.h"
#include "jet/FileNames.h"
#include "system/Env.h"

namespace jet {

namespace journal {
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kEntryHeaderSize = 12;
// Writing and reading go through buffers of this size.
inline constexpr std::size_t kBufferSize = 256 * 1024;
// A change writes at most a few ranges of a page (a data page's row table,
// an index root's header, the counters of a table definition); this bounds
// their number by the database's pages, page 0 excepted, plus the counters.
inline constexpr std::uint64_t kMaxRangesPerPage = 2;
inline constexpr std::uint64_t kMaxCounters = 256;
// The smallest page, so that the bound holds whatever the journal claims.
inline constexpr std::uint64_t kSmallestPage = 2048;
// The most bytes a journal of a change of a database of `database_size`
// bytes can hold: the original and the new bytes of every byte outside the
// header page, and the head of each range.
std::uint64_t MaxJournalSize(std::uint64_t database_size);
}  // namespace journal

// One range of the database, as the journal holds it. The spans point into
// the reader's buffer and are valid during the visit only.
struct JournalEntry {
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> before;
  std::span<const std::uint8_t> after;
};

// Builds a journal, streaming its entries to the file.
class JournalWriter {
 public:
  // Creates the journal at `path`; anything already there is refused.
  // `header_checksum` is the CRC-64 of the database's page 0 as stored.
  JournalWriter(sys::Env& env, std::string path, std::uint32_t page_size, std::uint64_t database_size,
                std::uint64_t header_checksum);

  void Add(std::uint64_t offset, std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);
  // Writes the header and returns once the journal, and its name in the
  // folder, are on stable storage.
  void Seal();
  // Makes the sealed journal something that is no journal, once the change
  // is applied: `trailer` goes after the entries and `header` (of the
  // journal header's size, with a magic of its own) over the journal's
  // header, and one flush covers both. From that flush on nothing rolls the
  // change back. Should a step fail, the journal's own header is put back
  // before the error is thrown, so that the change can still be rolled back.
  void Retire(std::span<const std::uint8_t> trailer, std::span<const std::uint8_t> header);

  sys::File& file() { return *file_; }
  const std::string& path() const { return path_; }
  std::uint32_t page_size() const { return page_size_; }
  std::uint64_t entries() const { return entries_; }
  std::uint64_t body_length() const { return body_end_ - journal::kHeaderSize; }
  std::uint64_t body_checksum() const { return checksum_.value(); }
  std::uint64_t header_checksum() const { return header_checksum_; }
  std::uint64_t bytes_written() const { return written_; }

 private:
  void Flush();
  template <typename F>
  void Naming(F&& step);

  sys::Env& env_;
  std::string path_;
  std::unique_ptr<sys::File> file_;
  std::uint32_t page_size_;
  std::uint64_t database_size_;
  std::uint64_t header_checksum_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t body_end_ = journal::kHeaderSize;  // where the next flush goes
  std::uint64_t entries_ = 0;
  std::uint64_t written_ = 0;
  Crc64 checksum_;
  std::array<std::uint8_t, journal::kHeaderSize> sealed_header_{};
};

// What a journal's header says about its entries.
struct JournalShape {
  std::uint32_t page_size = 0;
  std::uint64_t database_size = 0;
  std::uint64_t entries = 0;
  std::uint64_t body_length = 0;
  std::uint64_t body_checksum = 0;
};

// A journal read back from its file.
class JournalReader {
 public:
  // Reads the header and checks the whole journal. A journal that was cut
  // short (too short, a checksum fails) is not complete(). A complete one
  // whose entries contradict its header (outside the database, on the header
  // page, longer than a page) was not written by this engine: that throws
  // jet::Error (kDamaged).
  explicit JournalReader(sys::File& file);
  // The entries of a retired journal, left where they were under a header
  // of another kind: `shape` says what the journal's header said, with the
  // size of the database now. Checked as a journal's are.
  JournalReader(sys::File& file, const JournalShape& shape);

  bool complete() const { return complete_; }
  std::uint32_t page_size() const { return page_size_; }
  std::uint64_t database_size() const { return database_size_; }
  std::uint64_t header_checksum() const { return header_checksum_; }
  std::uint64_t entries() const { return entries_; }
  // The CRC-64 of the entries: tells one change's journal from another's.
  std::uint64_t body_checksum() const { return body_checksum_; }
  sys::File& file() const { return file_; }

  // Visits every entry in order. Only for a complete journal.
  void ForEach(const std::function<void(const JournalEntry&)>& visit) const;

 private:
  bool ReadHeader();
  bool ChecksumMatches() const;
  void CheckEntries();

  sys::File& file_;
  bool complete_ = false;
  std::uint32_t page_size_ = 0;
  std::uint64_t database_size_ = 0;
  std::uint64_t entries_ = 0;
  std::uint64_t body_length_ = 0;
  std::uint64_t body_checksum_ = 0;
  std::uint64_t header_checksum_ = 0;
};

// The name of the file at `path` in its folder, as advice names a file
// beside the database.
std::string NameInFolder(const std::string& path);

// How a file the engine keeps beside the database (a journal, a clear's
// record) is refused when it cannot be opened or is too long to be one,
// each file in its own words.
struct BesideFileRefusals {
  // A link, a FIFO or a folder in its place.
  std::function<Error(const Error& cause)> not_a_file;
  // The system would not open it.
  std::function<Error(const Error& cause)> unopened;
  // Longer than any change of the database could make it.
  std::function<Error(std::uint64_t size, std::uint64_t database_size)> too_long;
};

// Opens the file at `path` beside `database` for reading, trusting nothing
// of it but that it is a regular file the engine may have made, of at most
// `max_size(database size)` bytes. Null when nothing is there.
std::unique_ptr<sys::File> OpenBesideFile(sys::Env& env, const std::string& path, sys::File& database,
                                          std::uint64_t (*max_size)(std::uint64_t),
                                          const BesideFileRefusals& refusals);

// The CRC-64 of the database's page 0, as stored. Throws jet::Error
// (kDamaged) when the file is shorter than a page.
std::uint64_t HeaderPageChecksum(sys::File& database, std::uint32_t page_size);

// Writes every entry's original bytes back into the database and flushes it,
// once every byte the journal names was found holding either its original or
// its new value (a crash may have left some ranges written, some in part);
// anything else means the database is not the one the journal was made for,
// or was changed since: that throws jet::Error (kDamaged) and nothing is
// written.
void RollBack(const JournalReader& journal, sys::File& database);

enum class Recovery { kNothing, kDiscarded, kRolledBack };

// Deals with the journal at `journal_path` left beside the database by a
// change that did not finish: a complete one is rolled back, then removed;
// one cut short is removed. The caller holds the database's lock exclusively.
// Throws jet::Error, leaving both files as they are, when the journal is not
// a regular file, is not this database's, or cannot be trusted. A database
// that may only be read (`writable` false) is left alone with a journal cut
// short (it has nothing to roll back) and refused (kReadOnly) with a complete
// one.
Recovery RecoverJournal(sys::Env& env, const std::string& journal_path, sys::File& database, bool writable = true);

}  // namespace jet
