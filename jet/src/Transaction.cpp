#include "Transaction.h"

#include <string>
#include <vector>

#include "jet/Error.h"

namespace jet {

Transaction::Transaction(sys::Env& env, std::string journal_path, sys::File& file, const Format& format,
                         const PageCodec& codec)
    : env_(env), journal_path_(std::move(journal_path)), file_(file), format_(format), codec_(codec) {}

Transaction::~Transaction() {
  if (!journal_ || sealed_) return;
  journal_.reset();
  try {
    env_.Remove(journal_path_);
  } catch (const Error&) {
    // Never sealed, so never complete: the next open discards it.
  }
}

void Transaction::Write(std::uint32_t page, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (page == 0 || offset > format_.page_size || bytes.size() > format_.page_size - offset) {
    // A fault of the engine, never of the file: the plan checked every field.
    throw std::logic_error("page write outside its page: page " + std::to_string(page));
  }
  std::vector<std::uint8_t> stored(bytes.begin(), bytes.end());
  codec_.Apply(page, offset, stored);
  WriteStored(static_cast<std::uint64_t>(page) * format_.page_size + offset, stored);
}

void Transaction::Write(const Page& page, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (page.bytes().size() != format_.page_size || offset > format_.page_size ||
      bytes.size() > format_.page_size - offset) {
    throw std::logic_error("page write outside its page: page " + std::to_string(page.number()));
  }
  const auto now = std::span<const std::uint8_t>(page.bytes()).subspan(offset, bytes.size());
  const std::uint64_t at = static_cast<std::uint64_t>(page.number()) * format_.page_size + offset;
  if (!codec_.encoded()) {
    Journal(at, now, bytes);
    return;
  }
  before_.assign(now.begin(), now.end());
  std::vector<std::uint8_t> stored(bytes.begin(), bytes.end());
  codec_.Apply(page.number(), offset, before_);
  codec_.Apply(page.number(), offset, stored);
  Journal(at, before_, stored);
}

void Transaction::WriteStored(std::uint64_t at, std::span<const std::uint8_t> stored) {
  CheckWrite(at, stored.size());
  before_.resize(stored.size());
  Unchanged([&] { file_.Read(at, before_); });
  Journal(at, before_, stored);
}

// A fault of the engine, never of the file: the plan checked every field.
void Transaction::CheckWrite(std::uint64_t at, std::size_t length) const {
  if (at < format_.page_size || length > format_.page_size - at % format_.page_size) {
    throw std::logic_error("stored write outside a page: offset " + std::to_string(at));
  }
  if (sealed_) throw std::logic_error("page write after the commit");
}

void Transaction::Journal(std::uint64_t at, std::span<const std::uint8_t> before,
                          std::span<const std::uint8_t> stored) {
  CheckWrite(at, stored.size());
  Unchanged([&] {
    if (!journal_) {
      journal_ = std::make_unique<JournalWriter>(env_, journal_path_, format_.page_size, file_.Size(),
                                                 HeaderPageChecksum(file_, format_.page_size));
    }
    journal_->Add(at, before, stored);
  });
}

// Until the journal is sealed the database is not touched, and a failure says
// so: a full disk usually strikes here, while the journal grows.
template <typename F>
void Transaction::Unchanged(F&& step) {
  try {
    step();
  } catch (const Error& e) {
    throw Reworded(e, sys::Tr("%1; the database was left as it was", ReasonOf(e)));
  }
}

void Transaction::Commit(CommitSteps* steps) {
  if (!journal_) return;
  Unchanged([&] { journal_->Seal(); });
  sealed_ = true;
  bool retired = false;
  try {
    Apply();
    file_.Sync();
    if (steps != nullptr) {
      steps->Applied(file_);
      retired = steps->Retire(*journal_);
    }
    journal_bytes_ = journal_->bytes_written();
    // Closed first: some systems (Windows) keep an open file from going.
    journal_.reset();
    if (!retired) env_.Remove(journal_path_);
  } catch (const Error& e) {
    RollBackAfter(e);
  }
  if (retired) {
    steps->Retired();
    return;
  }
  try {
    env_.SyncFolderOf(journal_path_);
  } catch (const Error&) {
    // The change is whole on the disk. A power cut before the folder reaches
    // it could bring the journal back, and with it the database as it was:
    // one of the two states a change may leave, never a mix.
  }
}

// The new bytes come back from the journal rather than from a second pass
// over the table: what reaches the database is exactly what the checksum
// covers, and only the small journal is read again.
void Transaction::Apply() {
  const JournalReader journal(journal_->file());
  if (!journal.complete())
    throw Error(Error::Code::kIo, sys::Tr("the journal %1 does not read back whole", journal_path_));
  journal.ForEach([&](const JournalEntry& entry) {
    file_.Write(entry.offset, entry.after);
    database_bytes_ += entry.after.size();
  });
}

void Transaction::RollBackAfter(const Error& cause) {
  try {
    journal_.reset();
    const std::unique_ptr<sys::File> file = env_.OpenOwn(journal_path_);
    const JournalReader journal(*file);
    if (!journal.complete()) throw Error(Error::Code::kIo, sys::Tr("the journal does not read back whole"));
    RollBack(journal, file_);
  } catch (const Error& second) {
    // Whatever the cause's advice said of the file, it is not as it was.
    throw Reworded(cause, sys::Tr("%1; rolling back the change failed too (%2), so it will be rolled back when the "
                                  "database is next opened",
                                  ReasonOf(cause), ReasonOf(second)))
        .WithAdvice(sys::Tr("A change of %1 failed and could not be rolled back at once; it will be rolled back when "
                            "%1 is next opened. Check the disk or the network connection, then open it again."));
  }
  try {
    env_.Remove(journal_path_);
    env_.SyncFolderOf(journal_path_);
  } catch (const Error&) {
    // The journal now holds what the database holds: rolling it back again
    // changes nothing.
  }
  throw Reworded(cause, sys::Tr("%1; the database was left as it was", ReasonOf(cause)));
}

std::uint64_t Transaction::bytes_written() const {
  return (journal_ ? journal_->bytes_written() : journal_bytes_) + database_bytes_;
}

}  // namespace jet
