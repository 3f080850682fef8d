#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Journal.h"
#include "PageCodec.h"
#include "Pager.h"
#include "system/Env.h"
#include "jet/Error.h"
#include "jet/Format.h"

namespace jet {

// Where page changes go. Every byte the engine changes in a database passes
// through Write, so that this is the one place to keep the original bytes
// (a rollback journal) before the file is touched.
class PageSink {
 public:
  virtual ~PageSink() = default;
  // Replaces `bytes.size()` bytes of page `page` from `offset` on, given as
  // they read when decoded.
  virtual void Write(std::uint32_t page, std::uint32_t offset, std::span<const std::uint8_t> bytes) = 0;
  // The same, for a page in hand as read (decoded) and not yet changed by
  // this change: spares reading it again.
  virtual void Write(const Page& page, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    Write(page.number(), offset, bytes);
  }
};

// Steps of a change between its application and the moment it takes effect,
// while its journal is still in force.
class CommitSteps {
 public:
  virtual ~CommitSteps() = default;
  // The database is written and flushed, its journal sealed and in force.
  // A failure (an Error thrown) rolls the change back.
  virtual void Applied(sys::File& /*database*/) {}
  // Then, in place of the journal's removal: makes the journal no journal
  // (JournalWriter::Retire), the moment the change takes effect, and returns
  // true; false leaves the journal to be removed as usual. A failure with
  // the journal still in force rolls the change back.
  virtual bool Retire(JournalWriter& /*journal*/) { return false; }
  // The change took effect and a retired journal is closed. Never fails the
  // change: what is left undone here is finished at the next open.
  virtual void Retired() noexcept {}
};

// A change of the database that happens whole or not at all, through the
// rollback journal (Journal.h). Write only journals; the database itself is
// written by Commit. The caller holds the database's lock exclusively.
class Transaction : public PageSink {
 public:
  // `journal_path` is JournalPath of the database's real path.
  Transaction(sys::Env& env, std::string journal_path, sys::File& file, const Format& format, const PageCodec& codec);
  // Without a Commit the database was never touched; the journal goes.
  ~Transaction() override;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Write(std::uint32_t page, std::uint32_t offset, std::span<const std::uint8_t> bytes) override;
  void Write(const Page& page, std::uint32_t offset, std::span<const std::uint8_t> bytes) override;
  // The same for bytes given as stored in the file, at `offset` in it.
  void WriteStored(std::uint64_t offset, std::span<const std::uint8_t> stored);
  // Makes the journal durable, then writes and flushes the database, then,
  // with `steps` given, runs them (Applied, Retire), then removes the journal
  // unless it was retired. When a step fails the database is put back as it
  // was before the error is thrown (and should even that fail, the journal
  // stays for the next open to finish the job).
  void Commit(CommitSteps* steps = nullptr);

  // Journal and database together.
  std::uint64_t bytes_written() const;

 private:
  template <typename F>
  void Unchanged(F&& step);
  void CheckWrite(std::uint64_t at, std::size_t length) const;
  void Journal(std::uint64_t at, std::span<const std::uint8_t> before, std::span<const std::uint8_t> stored);
  void Apply();
  [[noreturn]] void RollBackAfter(const Error& cause);

  sys::Env& env_;
  std::string journal_path_;
  sys::File& file_;
  const Format& format_;
  PageCodec codec_;
  std::unique_ptr<JournalWriter> journal_;
  bool sealed_ = false;
  std::vector<std::uint8_t> before_;
  std::uint64_t journal_bytes_ = 0;  // once the journal is closed
  std::uint64_t database_bytes_ = 0;
};

}  // namespace jet
