#include "ClearRecord.h"

#include <algorithm>
#include <array>
#include <optional>

#include "Bytes.h"
#include "jet/Error.h"

namespace jet {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'J', 'e', 't', 'C', 'l', 'r', 'U', '1'};
constexpr std::size_t kPageSizeAt = 8;
constexpr std::size_t kNameLengthAt = 12;
constexpr std::size_t kVolumeAt = 16;
constexpr std::size_t kIndexAt = 24;
constexpr std::size_t kHeaderPageChecksumAt = 32;
constexpr std::size_t kRowsAt = 40;
constexpr std::size_t kClearedAtAt = 48;
constexpr std::size_t kChecksumsAt = 56;
constexpr std::size_t kJournalLengthAt = 64;
constexpr std::size_t kBodyChecksumAt = 72;
constexpr std::size_t kOwnChecksumAt = 120;

std::uint64_t Checksum(std::span<const std::uint8_t> bytes) {
  Crc64 crc;
  crc.Update(bytes);
  return crc.value();
}

std::uint64_t PageChecksum(File& database, std::uint32_t page_size, std::uint32_t page,
                           std::vector<std::uint8_t>& buffer) {
  buffer.resize(page_size);
  database.Read(static_cast<std::uint64_t>(page) * page_size, buffer);
  return Checksum(buffer);
}

// The clear's journal where it sits inside the record, read as a file of
// its own so that the journal's reader checks it as it checks any journal.
class Embedded : public File {
 public:
  Embedded(File& record, std::uint64_t from, std::uint64_t length) : record_(record), from_(from), length_(length) {}

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > length_ || out.size() > length_ - offset) {
      throw Error(Error::Code::kIo, "cannot read the file: unexpected end of file");
    }
    record_.Read(from_ + offset, out);
  }
  void Write(std::uint64_t, std::span<const std::uint8_t>) override {
    throw std::logic_error("the journal inside a record is never written");
  }
  void Sync() override {}
  std::uint64_t Size() override { return length_; }
  bool TryLock() override { return false; }
  void Unlock() override {}

 private:
  File& record_;
  std::uint64_t from_;
  std::uint64_t length_;
};

// Errors while the record is written name it: the database is as the clear
// left it, and the clear is rolled back.
template <typename F>
void Naming(const std::string& path, F&& step) {
  try {
    step();
  } catch (const Error& e) {
    const std::string what = e.what();
    if (what.find(path) != std::string::npos) throw;
    throw Error(e.code(), "the record of the clear " + path + ": " + what);
  }
}

void CopyJournal(File& journal, File& record, std::uint64_t at) {
  std::vector<std::uint8_t> buffer;
  const std::uint64_t length = journal.Size();
  for (std::uint64_t done = 0; done < length;) {
    buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length - done, journal::kBufferSize)));
    journal.Read(done, buffer);
    record.Write(at + done, buffer);
    done += buffer.size();
  }
}

std::uint32_t PageOf(std::uint64_t offset, std::uint32_t page_size) {
  return static_cast<std::uint32_t>(offset / page_size);
}

}  // namespace

std::string ClearRecordPath(const std::string& real_database_path) { return real_database_path + "-undo"; }

std::uint64_t clear_record::MaxRecordSize(std::uint64_t database_size) {
  return kHeaderSize + kMaxNameLength + kChecksumSize * (database_size / journal::kSmallestPage + 1) +
         journal::MaxJournalSize(database_size);
}

void WriteClearRecord(Env& env, const std::string& path, File& database, const JournalReader& journal,
                      const ClearFacts& facts) {
  const std::uint32_t page_size = journal.page_size();
  std::vector<std::uint32_t> pages;
  journal.ForEach([&](const JournalEntry& entry) { pages.push_back(PageOf(entry.offset, page_size)); });
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());

  const std::string& name = facts.table.size() > clear_record::kMaxNameLength
                                ? facts.table.substr(0, clear_record::kMaxNameLength)
                                : facts.table;
  std::vector<std::uint8_t> body(name.begin(), name.end());
  body.resize(name.size() + clear_record::kChecksumSize * pages.size());
  std::vector<std::uint8_t> page;
  std::uint8_t* at = body.data() + name.size();
  for (const std::uint32_t number : pages) {
    PutU32(at, number);
    PutU64(at + 8, PageChecksum(database, page_size, number, page));
    at += clear_record::kChecksumSize;
  }

  std::array<std::uint8_t, clear_record::kHeaderSize> header{};
  std::copy(kMagic.begin(), kMagic.end(), header.begin());
  const FileId id = database.Id();
  PutU32(&header[kPageSizeAt], page_size);
  PutU32(&header[kNameLengthAt], static_cast<std::uint32_t>(name.size()));
  PutU64(&header[kVolumeAt], id.volume);
  PutU64(&header[kIndexAt], id.index);
  PutU64(&header[kHeaderPageChecksumAt], HeaderPageChecksum(database, page_size));
  PutU64(&header[kRowsAt], static_cast<std::uint64_t>(facts.rows));
  PutU64(&header[kClearedAtAt], static_cast<std::uint64_t>(facts.cleared_at));
  PutU64(&header[kChecksumsAt], pages.size());
  PutU64(&header[kJournalLengthAt], journal.file().Size());
  PutU64(&header[kBodyChecksumAt], Checksum(body));
  PutU64(&header[kOwnChecksumAt], Checksum(std::span<const std::uint8_t>(header).first(kOwnChecksumAt)));

  Naming(path, [&] {
    const std::unique_ptr<File> record = env.Create(path);
    record->Write(clear_record::kHeaderSize, body);
    CopyJournal(journal.file(), *record, clear_record::kHeaderSize + body.size());
    // The header last and one flush for all: until the flush is done the
    // checksums cannot all match, and a record that does not match is none.
    record->Write(0, header);
    record->Sync();
  });
}

// The record's fields as read, checksums right.
struct ClearRecord::Parsed {
  std::unique_ptr<File> file;
  std::array<std::uint8_t, clear_record::kHeaderSize> header{};
  std::uint32_t page_size = 0;
  std::string table;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> checksums;
  std::unique_ptr<Embedded> journal_file;
  std::optional<JournalReader> journal;

  std::uint64_t Field(std::size_t at) const { return Bytes(header, "record header", 0).U64(at); }

  // False when the record was cut short or its checksums fail. Throws
  // kDamaged (from the journal's reader) for a complete journal inside it
  // that no change of a database could have written.
  bool Read() {
    const std::uint64_t size = file->Size();
    if (size < clear_record::kHeaderSize) return false;
    file->Read(0, header);
    if (!std::equal(kMagic.begin(), kMagic.end(), header.begin()) ||
        Checksum(std::span<const std::uint8_t>(header).first(kOwnChecksumAt)) != Field(kOwnChecksumAt)) {
      return false;
    }
    page_size = Bytes(header, "record header", 0).U32(kPageSizeAt);
    const std::uint64_t name_length = Bytes(header, "record header", 0).U32(kNameLengthAt);
    const std::uint64_t count = Field(kChecksumsAt);
    const std::uint64_t journal_length = Field(kJournalLengthAt);
    const std::uint64_t room = size - clear_record::kHeaderSize;
    if (name_length > clear_record::kMaxNameLength || count > room / clear_record::kChecksumSize ||
        journal_length != room - name_length - count * clear_record::kChecksumSize) {
      return false;
    }
    std::vector<std::uint8_t> body(static_cast<std::size_t>(name_length + count * clear_record::kChecksumSize));
    file->Read(clear_record::kHeaderSize, body);
    if (Checksum(body) != Field(kBodyChecksumAt)) return false;
    table.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(name_length));
    const Bytes sums(std::span<const std::uint8_t>(body).subspan(static_cast<std::size_t>(name_length)),
                     "record checksums", 0);
    for (std::size_t i = 0; i < count; ++i) {
      checksums.emplace_back(sums.U32(i * clear_record::kChecksumSize), sums.U64(i * clear_record::kChecksumSize + 8));
    }
    journal_file = std::make_unique<Embedded>(*file, size - journal_length, journal_length);
    journal.emplace(*journal_file);
    return journal->complete();
  }
};

namespace {

std::unique_ptr<ClearRecord::Parsed> Parse(std::unique_ptr<File> file) {
  auto parsed = std::make_unique<ClearRecord::Parsed>();
  parsed->file = std::move(file);
  if (!parsed->Read()) return nullptr;
  return parsed;
}

}  // namespace

void DropClearRecordOf(Env& env, const std::string& path, std::uint64_t journal_checksum) {
  // Nothing here may stop a rollback: a record left behind reads as undone,
  // as its ranges then hold their original bytes.
  try {
    if (!env.Exists(path)) return;
    auto parsed = Parse(env.OpenOwn(path));
    if (parsed != nullptr && parsed->journal->body_checksum() != journal_checksum) return;
    parsed.reset();
    env.Remove(path);
    env.SyncFolderOf(path);
  } catch (const Error&) {
  }
}

void CheckClearRecordPlace(Env& env, const std::string& path) {
  if (!env.Exists(path)) return;
  try {
    env.OpenOwn(path);
  } catch (const Error& e) {
    if (e.code() == Error::Code::kNotFound) return;
    throw Error(Error::Code::kDamaged, "cannot keep the record for undoing the clear: " + path +
                                           " is not a record this engine made: " + e.what() +
                                           " (a link, a FIFO or a folder is never replaced); it was left as it is");
  }
}

ClearRecord::ClearRecord(std::unique_ptr<Parsed> parsed) : parsed_(std::move(parsed)) {
  facts_.table = parsed_->table;
  facts_.rows = static_cast<std::int64_t>(parsed_->Field(kRowsAt));
  facts_.cleared_at = static_cast<std::int64_t>(parsed_->Field(kClearedAtAt));
}

ClearRecord::~ClearRecord() = default;

std::unique_ptr<ClearRecord> ClearRecord::Read(Env& env, const std::string& path, File& database,
                                               std::string& why_none) {
  why_none = "no clear to undo";
  if (!env.Exists(path)) return nullptr;
  auto refuse = [&](const std::string& why) {
    return Error(Error::Code::kDamaged, "cannot undo the clear: the record " + path + " " + why +
                                            "; the database and the record were left as they are");
  };
  auto not_ours = [&](const std::string& why) { return refuse("is not this database's (" + why + ")"); };
  std::unique_ptr<File> file;
  try {
    file = env.OpenOwn(path);
  } catch (const Error& e) {
    if (e.code() == Error::Code::kNotFound) return nullptr;
    if (e.code() == Error::Code::kIo) {
      throw refuse("is not one this engine made: " + std::string(e.what()) +
                   " (a link, a FIFO or a folder is never used)");
    }
    throw Error(e.code(), "cannot read the record of the last clear " + path + ": " + e.what());
  }
  const std::uint64_t database_size = database.Size();
  const std::uint64_t size = file->Size();
  if (size > clear_record::MaxRecordSize(database_size)) {
    throw refuse("is " + std::to_string(size) + " bytes long, more than any clear of a database of " +
                 std::to_string(database_size) + " bytes could need");
  }
  std::unique_ptr<Parsed> parsed;
  try {
    parsed = Parse(std::move(file));
  } catch (const Error& e) {
    if (e.code() != Error::Code::kDamaged) throw;
    throw refuse("is not one this engine made: " + std::string(e.what()));
  }
  if (parsed == nullptr) {
    why_none = "no clear to undo (the record " + path + " is incomplete, as a crash while it was written leaves it)";
    return nullptr;
  }
  const JournalReader& journal = *parsed->journal;
  if (parsed->page_size != journal.page_size() || database_size < parsed->page_size) {
    throw not_ours("it is for pages of " + std::to_string(parsed->page_size) + " bytes");
  }
  if (FileId{parsed->Field(kVolumeAt), parsed->Field(kIndexAt)} != database.Id()) {
    throw not_ours("it was made for another file");
  }
  if (parsed->Field(kHeaderPageChecksumAt) != HeaderPageChecksum(database, parsed->page_size)) {
    throw not_ours("it was made for a database with another header page");
  }
  if (journal.database_size() > database_size) {
    throw not_ours("its ranges reach past the end of the file");
  }
  const auto& sums = parsed->checksums;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const std::uint64_t end = (static_cast<std::uint64_t>(sums[i].first) + 1) * parsed->page_size;
    if (sums[i].first == 0 || end > database_size || (i > 0 && sums[i].first <= sums[i - 1].first)) {
      throw refuse("is not one this engine made: it names page " + std::to_string(sums[i].first));
    }
  }
  journal.ForEach([&](const JournalEntry& entry) {
    const std::uint32_t page = PageOf(entry.offset, parsed->page_size);
    const auto found = std::lower_bound(sums.begin(), sums.end(), std::make_pair(page, std::uint64_t{0}),
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (found == sums.end() || found->first != page) {
      throw refuse("is not one this engine made: it changes page " + std::to_string(page) +
                   " without its checksum");
    }
  });
  return std::unique_ptr<ClearRecord>(new ClearRecord(std::move(parsed)));
}

ClearRecord::State ClearRecord::Compare(File& database) const {
  std::vector<std::uint8_t> buffer;
  bool pages_as_left = true;
  for (const auto& [page, checksum] : parsed_->checksums) {
    pages_as_left = pages_as_left && PageChecksum(database, parsed_->page_size, page, buffer) == checksum;
  }
  bool all_new = true;
  bool all_original = true;
  ForEach([&](const JournalEntry& entry) {
    buffer.resize(entry.before.size());
    database.Read(entry.offset, buffer);
    all_new = all_new && std::equal(buffer.begin(), buffer.end(), entry.after.begin());
    all_original = all_original && std::equal(buffer.begin(), buffer.end(), entry.before.begin());
  });
  if (pages_as_left && all_new) return State::kFits;
  return all_original ? State::kUndone : State::kChanged;
}

void ClearRecord::ForEach(const std::function<void(const JournalEntry&)>& visit) const {
  parsed_->journal->ForEach(visit);
}

}  // namespace jet
