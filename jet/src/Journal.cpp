/*
 * Records and undoes a change to a database file through a journal beside it. JournalWriter
 * gathers entries (an offset plus the bytes before and after) in a buffer and appends them to the
 * body while feeding a running CRC-64. Seal then writes the header at offset 0 and flushes it;
 * Retire may later write a trailer and a replacement header. JournalReader treats a journal as
 * complete only when its header and body checksums both match, and it parses every entry before
 * any caller sees one. RecoverJournal opens a journal found beside the database, discards one that
 * is incomplete, and rolls back one that is complete, checks against this file and fits it byte by
 * byte; it then removes the journal.
 */
#include "Journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "Bytes.h"
#include "jet/Error.h"

namespace jet {

namespace {

// The first 8 header bytes; a file with neither this nor the older magic reads as incomplete, not
// as damaged.
constexpr std::array<std::uint8_t, 8> kMagic{'J', 'e', 't', 'R', 'o', 'l', 'l', '2'};
// Journals written before the rename of the rollback; same layout.
constexpr std::array<std::uint8_t, 8> kFirstMagic{'J', 'e', 't', 'U', 'n', 'd', 'o', '1'};
// The page size is a 4-byte field at 8. The fields from 16 to 48 are 8 bytes each. The header's
// own checksum at 56 covers the 56 bytes before it.
constexpr std::size_t kPageSizeAt = 8;
constexpr std::size_t kDatabaseSizeAt = 16;
constexpr std::size_t kEntriesAt = 24;
constexpr std::size_t kBodyLengthAt = 32;
constexpr std::size_t kBodyChecksumAt = 40;
constexpr std::size_t kHeaderPageChecksumAt = 48;
constexpr std::size_t kHeaderChecksumAt = 56;

// An 8-byte field of bytes already read in full.
std::uint64_t U64(std::span<const std::uint8_t> b, std::size_t at) { return GetU64(b.data() + at); }

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads a stretch of a file front to back in pieces of a fixed buffer.
class Stream {
 public:
  // next_ is the file offset of the first byte not yet read, and left_ counts the bytes of the
  // stretch still in the file.
  Stream(sys::File& file, std::uint64_t from, std::uint64_t length)
      : file_(file), next_(from), left_(length) {}

  // Counts both the bytes still in the file and those buffered but not yet taken.
  std::uint64_t left() const { return left_ + (have_ - at_); }

  // The next `n` bytes, contiguous; valid until the next call.
  std::span<const std::uint8_t> Take(std::size_t n) {
    // The returned span points into buffer_, which Refill shifts and may resize; this is why it
    // lasts only until the next call.
    if (have_ - at_ < n) Refill(n);
    const std::span<const std::uint8_t> out(buffer_.data() + at_, n);
    at_ += n;
    return out;
  }

 private:
  void Refill(std::size_t n) {
    // Callers check left() first, so reading past the stretch is a programming error and is not
    // reported as damage.
    if (n > left()) throw std::logic_error("journal stream read past its end");
    // Moves the untaken bytes to the front. For example, with at_ 10 and have_ 30, 20 bytes move
    // and have_ becomes 20.
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(at_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(have_), buffer_.begin());
    have_ -= at_;
    at_ = 0;
    // The buffer grows to hold at least n bytes, so a single Take larger than kBufferSize still
    // gets contiguous bytes.
    if (buffer_.size() < std::max(n, journal::kBufferSize)) buffer_.resize(std::max(n, journal::kBufferSize));
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size() - have_));
    file_.Read(next_, std::span<std::uint8_t>(buffer_.data() + have_, chunk));
    next_ += chunk;
    left_ -= chunk;
    have_ += chunk;
  }

  sys::File& file_;
  std::uint64_t next_;
  std::uint64_t left_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t have_ = 0;
};

}  // namespace

std::uint64_t journal::MaxJournalSize(std::uint64_t database_size) {
  // A database no larger than one smallest page gives 0 here instead of wrapping below zero.
  const std::uint64_t outside_header = database_size > kSmallestPage ? database_size - kSmallestPage : 0;
  // An entry header may be needed for each of up to kMaxRangesPerPage ranges on every page, one
  // page more than the whole pages in the file, plus kMaxCounters.
  const std::uint64_t ranges = kMaxRangesPerPage * (database_size / kSmallestPage + 1) + kMaxCounters;
  // Each byte past the header page may appear twice, once as before and once as after.
  return kHeaderSize + 2 * outside_header + kEntryHeaderSize * ranges;
}

std::string NameInFolder(const std::string& path) {
  // Takes the part after the last slash of either kind, so "a/b\\c" gives "c". A path with no
  // slash is returned whole.
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unique_ptr<sys::File> OpenBesideFile(sys::Env& env, const std::string& path, sys::File& database,
                                          std::uint64_t (*max_size)(std::uint64_t),
                                          const BesideFileRefusals& refusals) {
  // An absent file means there is nothing to recover. A file removed between this check and the
  // open is treated the same, through kNotFound.
  if (!env.Exists(path)) return nullptr;
  std::unique_ptr<sys::File> file;
  try {
    file = env.OpenOwn(path);
  } catch (const Error& e) {
    if (e.code() == Error::Code::kNotFound) return nullptr;
    if (e.code() == Error::Code::kNotRegularFile) throw refusals.not_a_file(e);
    throw refusals.unopened(e);
  }
  const std::uint64_t database_size = database.Size();
  const std::uint64_t size = file->Size();
  // The limit comes from the database's current size. For a longer file the refusal receives both
  // sizes.
  if (size > max_size(database_size)) throw refusals.too_long(size, database_size);
  return file;
}

std::uint64_t HeaderPageChecksum(sys::File& database, std::uint32_t page_size) {
  // A journal or a record names the page size: a file shorter than that page
  // is not the one it was made for, and reading past its end would be taken
  // for the system's failure.
  if (database.Size() < page_size) {
    // Compares sizes first and reads only after that.
    throw Damaged(sys::Tr("the file is shorter than one page of %1 bytes", page_size));
  }
  std::vector<std::uint8_t> page(page_size);
  database.Read(0, page);
  Crc64 crc;
  crc.Update(page);
  return crc.value();
}

JournalWriter::JournalWriter(sys::Env& env, std::string path, std::uint32_t page_size,
                             std::uint64_t database_size, std::uint64_t header_checksum)
    : env_(env),
      path_(std::move(path)),
      page_size_(page_size),
      database_size_(database_size),
      header_checksum_(header_checksum) {
  // Wrapped so that a failure to create the file names the journal.
  Naming([&] { file_ = env_.Create(path_); });
  buffer_.reserve(journal::kBufferSize);
}

// A full disk or an I/O error while the journal is written says so: the
// database itself was not touched.
template <typename F>
void JournalWriter::Naming(F&& step) {
  try {
    step();
  } catch (const Error& e) {
    // An error that already names the journal passes unchanged, so its path is not given twice.
    if (e.file() == path_ || std::string(e.what()).find(path_) != std::string::npos) throw;
    throw Reworded(e, sys::Tr("the journal %1: %2", path_, ReasonOf(e)));
  }
}

void JournalWriter::Add(std::uint64_t offset, std::span<const std::uint8_t> before,
                        std::span<const std::uint8_t> after) {
  // Keeping each range within one page keeps the length in its 4-byte field. The reader checks the
  // same bound.
  if (before.size() != after.size() || before.size() > page_size_) {
    throw std::logic_error("journal entry of unequal or oversized ranges");
  }
  // Entry layout: 8-byte offset, 4-byte length, then the before bytes and the after bytes of that
  // length.
  std::uint8_t head[journal::kEntryHeaderSize];
  PutU64(head, offset);
  PutU32(head + 8, static_cast<std::uint32_t>(before.size()));
  // Flushes before an entry that would overflow the buffer. An entry larger than the whole buffer
  // still goes in whole, and the vector grows.
  if (buffer_.size() + sizeof head + 2 * before.size() > journal::kBufferSize) Flush();
  const std::size_t start = buffer_.size();
  Append(buffer_, head);
  Append(buffer_, before);
  Append(buffer_, after);
  // Only the bytes just appended are hashed. The body checksum therefore follows the entries in
  // order, however the flushes split them.
  checksum_.Update(std::span<const std::uint8_t>(buffer_).subspan(start));
  ++entries_;
}

void JournalWriter::Flush() {
  if (buffer_.empty()) return;
  // The body goes at body_end_. Seal stores the body length as body_end_ less the header size.
  Naming([&] { file_->Write(body_end_, buffer_); });
  body_end_ += buffer_.size();
  written_ += buffer_.size();
  buffer_.clear();
}

void JournalWriter::Seal() {
  // Flushes first so that body_end_ and the checksum cover every entry before the header records
  // them.
  Flush();
  std::array<std::uint8_t, journal::kHeaderSize> header{};
  std::copy(kMagic.begin(), kMagic.end(), header.begin());
  PutU32(&header[kPageSizeAt], page_size_);
  PutU64(&header[kDatabaseSizeAt], database_size_);
  PutU64(&header[kEntriesAt], entries_);
  PutU64(&header[kBodyLengthAt], body_end_ - journal::kHeaderSize);
  PutU64(&header[kBodyChecksumAt], checksum_.value());
  PutU64(&header[kHeaderPageChecksumAt], header_checksum_);
  Crc64 own;
  // The header's own checksum covers every field before it, so a header only partly written does
  // not match.
  own.Update(std::span<const std::uint8_t>(header).first(kHeaderChecksumAt));
  PutU64(&header[kHeaderChecksumAt], own.value());
  // One flush covers header and entries: until it is done the checksums
  // cannot all match, and a journal that does not match is never used.
  Naming([&] {
    file_->Write(0, header);
    written_ += header.size();
    file_->Sync();
    env_.SyncFolderOf(path_);
  });
  // Kept so that Retire can put the sealed header back if its own write fails.
  sealed_header_ = header;
}

// Writes the trailer after the body, then the new header over the old one, then flushes.
void JournalWriter::Retire(std::span<const std::uint8_t> trailer, std::span<const std::uint8_t> header) {
  if (header.size() != journal::kHeaderSize) throw std::logic_error("a retired journal's header of another size");
  Naming([&] {
    try {
      file_->Write(body_end_, trailer);
      file_->Write(0, header);
      file_->Sync();
    } catch (const Error&) {
      try {
        // Puts back the header that Seal wrote, so the file again reads as the sealed journal. The
        // original error is rethrown either way.
        file_->Write(0, sealed_header_);
        file_->Sync();
      } catch (const Error&) {
        // Then the journal may read as cut short at the next open: the
        // database, written and flushed already, stays as the change left it.
      }
      throw;
    }
  });
  // Counted only when the whole retirement succeeded.
  written_ += trailer.size() + header.size();
}

JournalReader::JournalReader(sys::File& file) : file_(file) {
  // A journal that fails a check is left incomplete and is not parsed. A complete one is parsed in
  // full, so a malformed entry throws here.
  complete_ = ReadHeader() && ChecksumMatches();
  CheckEntries();
}

JournalReader::JournalReader(sys::File& file, const JournalShape& shape)
    : file_(file),
      page_size_(shape.page_size),
      database_size_(shape.database_size),
      entries_(shape.entries),
      body_length_(shape.body_length),
      body_checksum_(shape.body_checksum) {
  const std::uint64_t size = file_.Size();
  // The header fields come from the caller, so only the body length against the file size and the
  // body checksum are checked.
  complete_ = size >= journal::kHeaderSize && body_length_ <= size - journal::kHeaderSize && ChecksumMatches();
  CheckEntries();
}

// Every entry is checked before any is used.
void JournalReader::CheckEntries() {
  if (complete_) ForEach([](const JournalEntry&) {});
}

bool JournalReader::ReadHeader() {
  const std::uint64_t size = file_.Size();
  // Too short for a header: incomplete, not damaged.
  if (size < journal::kHeaderSize) return false;
  std::array<std::uint8_t, journal::kHeaderSize> header{};
  file_.Read(0, header);
  Crc64 own;
  own.Update(std::span<const std::uint8_t>(header).first(kHeaderChecksumAt));
  const bool magic = std::equal(kMagic.begin(), kMagic.end(), header.begin()) ||
                     std::equal(kFirstMagic.begin(), kFirstMagic.end(), header.begin());
  if (!magic || own.value() != U64(header, kHeaderChecksumAt)) {
    return false;
  }
  page_size_ = Bytes(header, "journal header", 0).U32(kPageSizeAt);
  database_size_ = U64(header, kDatabaseSizeAt);
  entries_ = U64(header, kEntriesAt);
  body_length_ = U64(header, kBodyLengthAt);
  body_checksum_ = U64(header, kBodyChecksumAt);
  header_checksum_ = U64(header, kHeaderPageChecksumAt);
  // Cannot wrap, because size is at least the header size at this point. A body claimed past the
  // end of the file makes the journal incomplete.
  return body_length_ <= size - journal::kHeaderSize;
}

bool JournalReader::ChecksumMatches() const {
  Stream in(file_, journal::kHeaderSize, body_length_);
  Crc64 crc;
  while (in.left() > 0) {
    // Hashes the body in pieces of at most kBufferSize, so memory use does not grow with the
    // journal.
    crc.Update(in.Take(static_cast<std::size_t>(std::min<std::uint64_t>(in.left(), journal::kBufferSize))));
  }
  return crc.value() == body_checksum_;
}

void JournalReader::ForEach(const std::function<void(const JournalEntry&)>& visit) const {
  if (!complete_) throw std::logic_error("journal used although it is not complete");
  auto malformed = [](sys::Text why) {
    return Error(ErrorCode::kDamaged, sys::Tr("the journal %1", std::move(why)));
  };
  // Only these two page sizes are accepted. Any other value is reported as damage even though the
  // checksums matched.
  if (page_size_ != 2048 && page_size_ != 4096) {
    throw malformed(sys::Tr("names a page size of %1 bytes", page_size_));
  }
  Stream in(file_, journal::kHeaderSize, body_length_);
  for (std::uint64_t i = 0; i < entries_; ++i) {
    if (in.left() < journal::kEntryHeaderSize) throw malformed(sys::Tr("ends before its last entry"));
    const auto head = in.Take(journal::kEntryHeaderSize);
    JournalEntry entry;
    entry.offset = U64(head, 0);
    const std::uint32_t length = Bytes(head, "journal entry", i).U32(8);
    // For example, with 4096-byte pages, offset 8190 gives in_page 4094. A length of 10 is then
    // refused because the range crosses the page end.
    const std::uint64_t in_page = entry.offset % page_size_;
    if (entry.offset < page_size_) {
      throw malformed(
          sys::Tr("has an entry at offset %1, on the header page, which no change ever writes", entry.offset));
    }
    // Written as subtractions after offset < database_size, so no sum can overflow.
    if (length > page_size_ - in_page || entry.offset >= database_size_ ||
        length > database_size_ - entry.offset) {
      throw malformed(
          sys::Tr("has an entry of %1 bytes at offset %2, outside the database's pages", length, entry.offset));
    }
    // 2ull keeps the doubled 32-bit length from wrapping.
    if (in.left() < 2ull * length) throw malformed(sys::Tr("ends inside an entry"));
    const auto bytes = in.Take(2u * length);
    entry.before = bytes.first(length);
    entry.after = bytes.subspan(length);
    visit(entry);
  }
  // The declared entries must use up the body exactly. Trailing bytes are damage.
  if (in.left() != 0) throw malformed(sys::Tr("runs on past its last entry"));
}

namespace {

// Every byte a journal names holds its original or its new value: anything
// else was not left by the change the journal describes. Checked byte by
// byte, as a crash may have left a range written in part.
void CheckFits(const JournalReader& journal, sys::File& database) {
  // Reused for every entry, so there is no allocation per range.
  std::vector<std::uint8_t> now;
  journal.ForEach([&](const JournalEntry& entry) {
    now.resize(entry.before.size());
    database.Read(entry.offset, now);
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i] != entry.before[i] && now[i] != entry.after[i]) {
        throw Error(
            ErrorCode::kDamaged,
            sys::Tr("the byte at offset %1 holds neither what the journal kept nor what it wrote", entry.offset + i));
      }
    }
  });
}

}  // namespace

void RollBack(const JournalReader& journal, sys::File& database) {
  // Every byte is checked before any is written. A mismatch therefore leaves the database
  // untouched.
  CheckFits(journal, database);
  // Writes each range's before bytes back, in journal order, and flushes once at the end.
  journal.ForEach([&](const JournalEntry& entry) { database.Write(entry.offset, entry.before); });
  database.Sync();
}

Recovery RecoverJournal(sys::Env& env, const std::string& path, sys::File& database, bool writable) {
  // Each refusal names the journal in its advice (%2): the database is not
  // what is wrong.
  const std::string name = NameInFolder(path);
  auto refusal = [&](sys::Text why) {
    return Error(ErrorCode::kDamaged,
                 sys::Tr("cannot roll back an interrupted change: %1; the database and %2 were left as they are "
                         "(remove the journal only if the database is known to be sound)",
                         std::move(why), path));
  };
  auto refuse = [&](sys::Text why) {
    return refusal(std::move(why))
        .WithAdvice(sys::Tr("The journal %2 of an interrupted change of %1 cannot be used, so the change was not "
                            "rolled back and both files were left as they are. Keep a copy of both files, change "
                            "nothing, and contact support.",
                            sys::Text(), name));
  };
  auto not_ours = [&](sys::Text why) {
    return refusal(sys::Tr("the journal %1 is not this database's (%2)", path, std::move(why)))
        .WithAdvice(sys::Tr("The journal %2 beside %1 was not made for this file as it is now (the file was replaced "
                            "or changed since), so it was not used and both files were left as they are. Keep a copy "
                            "of both files, change nothing, and contact support.",
                            sys::Text(), name));
  };
  auto unreadable = [&](const Error& e) {
    return Reworded(e, sys::Tr("cannot read the journal %1 left by an interrupted change: %2", path, ReasonOf(e)))
        .WithAdvice(sys::Tr("The journal %2 of an interrupted change of %1 could not be read, so the change was not "
                            "rolled back and both files were left as they are. Check the disk or the network "
                            "connection and that you may read files in its folder, then try again.",
                            sys::Text(), name));
  };
  const BesideFileRefusals refusals{
      [&](const Error& e) {
        return refusal(sys::Tr("%1 is not a journal this engine made: %2 (a link, a FIFO or a folder is never used)",
                               path, ReasonOf(e)))
            .WithAdvice(sys::Tr("Something other than a journal of this program lies beside %1 under the journal's "
                                "name %2, so %1 cannot be used until it is taken away; nothing was changed. Contact "
                                "support.",
                                sys::Text(), name));
      },
      unreadable,
      [&](std::uint64_t size, std::uint64_t database_size) {
        return not_ours(sys::Tr("it is %1 bytes long, more than any change of a database of %2 bytes could need",
                                size, database_size));
      }};
  // Refusals from opening come from the three callbacks above: not a regular file, unreadable, or
  // too long for this database.
  std::unique_ptr<sys::File> file = OpenBesideFile(env, path, database, journal::MaxJournalSize, refusals);
  if (file == nullptr) return Recovery::kNothing;
  const std::uint64_t database_size = database.Size();
  std::optional<JournalReader> read;
  try {
    read.emplace(*file);
  } catch (const Error& e) {
    // Damage found while the journal is parsed is refused with support advice. Other errors are
    // reported as a failed read.
    if (e.code() != ErrorCode::kDamaged) throw unreadable(e);
    throw refuse(ReasonOf(e));
  }
  const JournalReader& journal = *read;
  if (!journal.complete()) {
    // Cut short before the database was touched: nothing to roll back. Should it
    // not go away (a read-only folder), it harms nothing where it is.
    if (!writable) return Recovery::kNothing;
    // Closes the journal before removing it. A failed removal is ignored, and the result is still
    // kDiscarded.
    file.reset();
    try {
      env.Remove(path);
      env.SyncFolderOf(path);
    } catch (const Error&) {
    }
    return Recovery::kDiscarded;
  }
  // The journal records the database size before the change. A different size means another file.
  if (journal.database_size() != database_size) {
    throw not_ours(sys::Tr("it is for a database of %1 bytes, but this one has %2", journal.database_size(),
                           database_size));
  }
  // A header-page checksum of 0 is not compared.
  if (journal.header_checksum() != 0 &&
      journal.header_checksum() != HeaderPageChecksum(database, journal.page_size())) {
    throw not_ours(sys::Tr("it was made for a database with another header page"));
  }
  // Read-only access is refused only once a complete journal that matches this file is known to
  // need a rollback.
  if (!writable) {
    throw Error(
        Error::Code::kReadOnly,
        sys::Tr("a change that was interrupted must be rolled back from %1, but the file may only be read", path))
        .WithAdvice(sys::Tr("A change of %1 was interrupted and must be rolled back before the file can be used, but "
                            "the file can only be read: make sure it is not read-only and that you may change files "
                            "in its folder, then open it again."));
  }
  try {
    RollBack(journal, database);
  } catch (const Error& e) {
    // Damage raised during the rollback, from CheckFits or as any kDamaged error, means the
    // journal does not fit this file. Other errors propagate as they are.
    if (e.code() != ErrorCode::kDamaged) throw;
    throw not_ours(sys::Tr("%1: the database is another, or was changed since", ReasonOf(e)));
  }
  file.reset();
  // Unlike a discard, a failure to remove the journal here propagates. The folder is synced so
  // that the removal persists.
  env.Remove(path);
  env.SyncFolderOf(path);
  return Recovery::kRolledBack;
}

}  // namespace jet
