#include "jet/Database.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "Catalog.h"
#include "ClearRecord.h"
#include "ClearTable.h"
#include "Header.h"
#include "Journal.h"
#include "KeyCoding.h"
#include "Pager.h"
#include "Sharing.h"
#include "Statement.h"
#include "TableCheck.h"
#include "TableDef.h"
#include "Transaction.h"

namespace jet {

using sys::Tr;

namespace {

// Everything a statement needs, read afresh from the file each time: another
// program may have changed it since the last statement.
struct Snapshot {
  explicit Snapshot(sys::File& file)
      : header(ReadHeader(file)),
        pager(file, *header.format, PageCodec(header.encoding_key), header.page_count),
        catalog(Catalog::Read(pager)) {}

  HeaderInfo header;
  Pager pager;
  Catalog catalog;
};

const CatalogEntry& FindTable(const Catalog& catalog, const std::string& name) {
  const CatalogEntry* entry = catalog.FindTableLike(name);
  if (entry == nullptr) {
    throw Error(Error::Code::kTableNotFound, Tr("cannot find the table '%1'", name));
  }
  if (entry->is_query()) {
    throw Error(Error::Code::kNotATable, Tr("'%1' is a query, not a table", entry->name));
  }
  if (entry->is_linked()) {
    throw Error(Error::Code::kNotATable, Tr("'%1' is a linked table; its rows live in another database", entry->name));
  }
  if (entry->is_system()) {
    throw Error(Error::Code::kNotATable, Tr("'%1' is a system table and cannot be changed", entry->name));
  }
  return *entry;
}

TableDef CheckNotSystem(const Snapshot& snap, const CatalogEntry& entry) {
  TableDef table = TableDef::Load(snap.pager, entry.table_page());
  if (table.table_type() == table_type::kSystem) {
    throw Error(Error::Code::kNotATable, Tr("'%1' is a system table and cannot be changed", entry.name));
  }
  return table;
}

// `changing`: this side wants to change the file; otherwise it reads while
// another program changes it.
[[noreturn]] void RefuseInUse(bool changing) {
  if (changing) {
    throw Error(Error::Code::kInUse, Tr("the file is in use by another program"))
        .WithAdvice(Tr("%1 is in use by another program; wait until it has finished with the file, then try again."));
  }
  throw Error(Error::Code::kInUse, Tr("the file is in use by another program, which is changing it"))
      .WithAdvice(Tr("Another program is changing %1; try again in a moment."));
}

bool ChangingElsewhere(sys::Env& env, const std::string& path) {
  try {
    const auto probe = env.Open(path, sys::Access::kReadOnly);
    if (!probe->TryLockShared()) return true;
    probe->Unlock();
  } catch (const Error&) {
    // Not even readable: no change of ours can be the reason.
  }
  return false;
}

// Holds a file for one change: a handle of its own, open for writing and
// keeping new writers out, this engine's own lock taken exclusively, and
// Jet's users kept away (JetExclusion). Everything is taken without waiting:
// a program that cannot have the file at once says so instead of hanging.
class ChangeHold {
 public:
  ChangeHold(sys::Env& env, const std::string& path) {
    try {
      file_ = env.Open(path, sys::Access::kReadWriteDenyWrite);
    } catch (const Error& e) {
      // Windows: another program has it open for writing, as Jet's users
      // do, and as another change of ours does, which holds our lock too.
      if (e.code() != Error::Code::kInUse) throw;
      if (ChangingElsewhere(env, path)) RefuseInUse(true);
      throw OpenElsewhere(env, path);
    }
    if (!file_->TryLock()) RefuseInUse(true);
    try {
      jet_.emplace(env, path, *file_);
    } catch (...) {
      file_->Unlock();
      throw;
    }
  }
  ~ChangeHold() {
    jet_.reset();
    file_->Unlock();
  }
  ChangeHold(const ChangeHold&) = delete;
  ChangeHold& operator=(const ChangeHold&) = delete;

  sys::File& file() { return *file_; }

 private:
  std::unique_ptr<sys::File> file_;
  std::optional<JetExclusion> jet_;
};

// A clear that deleted rows keeps its record beside the database: its
// journal, retired into the record once the database is written and flushed.
class RecordedClear : public CommitSteps {
 public:
  RecordedClear(sys::Env& env, std::string journal_path, std::string record_path, sys::File& database,
                const PageChecksums& pages, ClearFacts facts)
      : env_(env),
        journal_path_(std::move(journal_path)),
        record_path_(std::move(record_path)),
        database_(database),
        pages_(pages),
        facts_(std::move(facts)) {}

  bool Retire(JournalWriter& journal) override {
    // The previous clear's record goes first: should this clear's be lost,
    // that one is never taken for it.
    if (env_.Exists(record_path_)) env_.Remove(record_path_);
    facts_.cleared_at = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    RetireIntoClearRecord(journal, database_, facts_, pages_.Collect(database_));
    return true;
  }
  void Retired() noexcept override {
    try {
      env_.Rename(journal_path_, record_path_);
    } catch (const Error&) {
      // The next open moves it (MoveClearRecord).
    }
  }

 private:
  sys::Env& env_;
  std::string journal_path_;
  std::string record_path_;
  sys::File& database_;
  const PageChecksums& pages_;
  ClearFacts facts_;
};

// A clear writes only its table's pages: its definition, its data pages and
// its index pages. The restore is checked on the table the record names, so
// a record restoring pages of another table is refused before it is used.
void CheckPagesAreTheTables(const Snapshot& snap, const ClearRecord& record, const std::string& record_path) {
  const std::string& name = record.facts().table;
  const CatalogEntry* entry = snap.catalog.FindTableLike(name);
  if (entry == nullptr || !entry->is_table()) {
    throw UntrustedRecord(Tr("it names the table %1, which the database does not have", name), record_path);
  }
  const TableDef def = TableDef::Load(snap.pager, entry->table_page());
  const Format& format = snap.pager.format();
  for (const std::uint32_t number : record.Pages()) {
    if (std::find(def.pages().begin(), def.pages().end(), number) != def.pages().end()) continue;
    const Page page = snap.pager.Read(number);
    const bool data = page.type() == page_type::kData && page.U32(format.data_owner) == def.page();
    const bool index = (page.type() == page_type::kIndexNode || page.type() == page_type::kIndexLeaf) &&
                       page.U32(format.index_owner) == def.page();
    if (!data && !index) {
      throw UntrustedRecord(Tr("it changes page %1, which is not a page of the table %2", number, entry->name),
                            record_path);
    }
  }
}

// A record passes its checksums whether it was damaged by accident or
// rewritten with its checksums recomputed: what it restores is trusted only
// once the check finds the table sound with every row the clear deleted,
// while the restore's journal can still roll it back.
class CheckedRestore : public CommitSteps {
 public:
  CheckedRestore(const std::string& record_path, const ClearFacts& facts) : record_path_(record_path), facts_(facts) {}

  void Applied(sys::File& database) override {
    TableCheckResult checked;
    try {
      Snapshot snap(database);
      checked = CheckTable(snap.pager, facts_.table);
    } catch (const Error& e) {
      // A failure to read is no verdict on what was restored.
      if (e.code() != Error::Code::kDamaged && e.code() != Error::Code::kTableNotFound) throw;
      throw Error(Error::Code::kDamaged,
                  Tr("cannot undo the clear: the database, restored as the record %1 has it, would not be sound "
                     "(%2); the record was left as it is",
                     record_path_, e.message()));
    }
    // Damage first: a page the check could not read counts no rows.
    if (!checked.report.ok()) throw Unsound(checked.report);
    if (checked.live_rows != facts_.rows) {
      throw Error(Error::Code::kDamaged,
                  Tr("cannot undo the clear: the record %1 says the clear deleted %2 rows of %3, but the table it "
                     "restores has %4; the record was left as it is",
                     record_path_, facts_.rows, facts_.table, checked.live_rows));
    }
    rows_ = checked.live_rows;
  }

  // The rows the check counted in the restored table.
  std::int64_t rows() const { return rows_; }

 private:
  Error Unsound(const CheckReport& report) const {
    const Problem& first = report.shown().front();
    if (first.page) {
      return Error(Error::Code::kDamaged,
                   Tr("cannot undo the clear: the table %1, restored as the record %2 has it, would not be sound "
                      "(problems found: %3; the first, on page %4: %5); the record was left as it is",
                      facts_.table, record_path_, report.total(), *first.page, first.what));
    }
    return Error(Error::Code::kDamaged,
                 Tr("cannot undo the clear: the table %1, restored as the record %2 has it, would not be sound "
                    "(problems found: %3; the first: %4); the record was left as it is",
                    facts_.table, record_path_, report.total(), first.what));
  }

  const std::string& record_path_;
  const ClearFacts& facts_;
  std::int64_t rows_ = 0;
};

}  // namespace

// A reader's shared lock for one statement, never waited for. No one can
// hold it while a change is made, so no one reads a change half made.
class StatementLock {
 public:
  explicit StatementLock(sys::File& file) : file_(file) { Take(); }
  ~StatementLock() { Release(); }
  StatementLock(const StatementLock&) = delete;
  StatementLock& operator=(const StatementLock&) = delete;

  void Take() {
    if (!file_.TryLockShared()) RefuseInUse(false);
    held_ = true;
  }
  void Release() {
    if (held_) file_.Unlock();
    held_ = false;
  }

 private:
  sys::File& file_;
  bool held_ = false;
};

struct Database::Opened {
  std::unique_ptr<sys::File> file;
  sys::FileId id;
  bool read_only = false;
  std::optional<Error> read_only_cause;  // kReadOnly, or kVirtualized: a change would not reach the client's file
  std::string journal_path;
  std::string record_path;
};

// Finds out whether the file may be written, then keeps it open for reading
// only: between statements the connection only reads, and a change opens the
// file anew and keeps writers out meanwhile (ChangeHold), which on Windows a
// handle open for writing, even our own, would stand in the way of. The
// journal's name comes from the file's real path, taken with the file: while
// the path names the same file, the file's real path stays.
Database::Opened Database::OpenFile(sys::Env& env, const std::string& path) {
  Opened opened;
  try {
    env.Open(path, sys::Access::kReadWrite);
  } catch (const Error& e) {
    // In use: on Windows a change of another program holds the file; the
    // reader's lock says so in its own words.
    if (e.code() != Error::Code::kReadOnly && e.code() != Error::Code::kVirtualized &&
        e.code() != Error::Code::kInUse) {
      throw;
    }
    opened.read_only = e.code() != Error::Code::kInUse;
    if (opened.read_only) opened.read_only_cause = e;
  }
  opened.file = env.Open(path, sys::Access::kReadOnly);
  opened.id = opened.file->Id();
  const std::string real_path = env.RealPath(path);
  opened.journal_path = JournalPath(real_path);
  opened.record_path = ClearRecordPath(real_path);
  return opened;
}

Database::Database(std::string path, Opened opened, sys::Env& env) : path_(std::move(path)), env_(env) {
  Take(std::move(opened));
}

void Database::Take(Opened opened) {
  file_ = std::move(opened.file);
  id_ = opened.id;
  read_only_ = opened.read_only;
  read_only_cause_ = std::move(opened.read_only_cause);
  journal_path_ = std::move(opened.journal_path);
  record_path_ = std::move(opened.record_path);
}

Database::~Database() = default;

// Every error leaving the object names the file first.
template <typename F>
auto Database::Guarded(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const Error& e) {
    throw e.InFile(path_);
  }
}

// Whether the path still names the file held open. The user asked for the
// file in the folder as it is now, not for one renamed away or deleted.
bool Database::PathNamesOpenFile() {
  try {
    return env_.IdOf(path_) == id_;
  } catch (const Error& e) {
    if (e.code() != Error::Code::kNotFound) throw;
    throw Reworded(e, Tr("the file is no longer there: %1", ReasonOf(e)));
  }
}

// Runs `body` under the reader's lock. The path is checked once the lock is
// held, so that the file read is the one the path names while the statement
// runs; a file put in the place of the one held is opened in its turn, and
// the old one let go unchanged.
template <typename F>
auto Database::Locked(F&& body) -> decltype(body(std::declval<StatementLock&>())) {
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    {
      StatementLock lock(*file_);
      if (PathNamesOpenFile()) return body(lock);
    }
    if (attempt == kAttempts) RefuseReplaced();
    Take(OpenFile(env_, path_));
  }
}

[[noreturn]] void Database::RefuseReplaced() {
  throw Error(Error::Code::kInUse, Tr("the file keeps being replaced by another program"))
      .WithAdvice(Tr("Another program keeps replacing %1; try again in a moment."));
}

std::unique_ptr<Database> Database::Open(const std::string& path, sys::Env* env) {
  if (env == nullptr) env = sys::Env::Default();
  Opened opened;
  try {
    opened = OpenFile(*env, path);
  } catch (const Error& e) {
    throw e.InFile(path);
  }
  std::unique_ptr<Database> db(new Database(path, std::move(opened), *env));
  db->Guarded([&] {
    db->Locked([&](StatementLock& lock) {
      db->FinishInterruptedChange(lock);
      Snapshot check(*db->file_);
    });
  });
  return db;
}

// Every change takes the same steps in the same order: a journal left by a
// change that died is dealt with under the reader's lock; a file that may
// only be read is refused, in the words `describe` finds (it runs only then,
// under that lock); the file is held (Held) and `work` runs on the held file.
template <typename Describe, typename Work>
auto Database::Change(Describe&& describe, Work&& work) -> decltype(work(std::declval<sys::File&>())) {
  Locked([&](StatementLock& lock) {
    FinishInterruptedChange(lock);
    if (read_only_) RefuseReadOnly(describe());
  });
  return Held(std::forward<Work>(work));
}

// Runs `work` with the file held for a change (ChangeHold), once it is known
// to be the file opened and to carry no change half made.
template <typename Work>
auto Database::Held(Work&& work) -> decltype(work(std::declval<sys::File&>())) {
  ChangeHold hold(env_, path_);
  // The hold opened the path anew: it must still be the file just checked.
  if (hold.file().Id() != id_) RefuseReplaced();
  // A journal found with the file held was left by a change that died: no
  // one else can be in the middle of one.
  if (env_.Exists(journal_path_)) RollBackInterruptedChange(hold.file());
  return work(hold.file());
}

std::int64_t Database::Execute(std::string_view sql) {
  return Guarded([&]() -> std::int64_t {
    const DeleteAll statement = ParseStatement(sql);
    const auto describe = [&] {
      // Said only once the table is known to be one that could be cleared.
      Snapshot snap(*file_);
      const CatalogEntry& entry = FindTable(snap.catalog, statement.table);
      CheckNotSystem(snap, entry);
      return Refused{Tr("delete from '%1'", entry.name),
                     Tr("%1 can only be read, so nothing was deleted: make sure the file is not read-only and that "
                        "you may change files in its folder, then try again.")};
    };
    return Change(describe, [&](sys::File& file) { return Clear(file, statement.table); });
  });
}

std::int64_t Database::Clear(sys::File& file, const std::string& table_name) {
  CheckClearRecordPlace(env_, record_path_);
  Snapshot snap(file);
  const CatalogEntry& entry = FindTable(snap.catalog, table_name);
  const TableDef table = CheckNotSystem(snap, entry);
  const Format& format = *snap.header.format;
  Transaction transaction(env_, journal_path_, file, format, snap.pager.codec());
  PageChecksums pages(transaction, snap.pager.codec(), format.page_size, snap.pager.page_count());
  const std::int64_t rows = ClearTable(snap.pager, snap.catalog, table, entry.name, pages);
  // A clear that deleted nothing (the table was empty) leaves the record
  // of the one that emptied it.
  RecordedClear record(env_, journal_path_, record_path_, file, pages, {entry.name, rows, 0});
  transaction.Commit(rows > 0 ? &record : nullptr);
  return rows;
}

// A per-user copy keeps the system's advice: what to do depends on where
// the client reads its file.
[[noreturn]] void Database::RefuseReadOnly(const Refused& refused) const {
  const Error& cause = *read_only_cause_;
  if (cause.code() == Error::Code::kVirtualized) {
    throw Reworded(cause, Tr("cannot %1: %2", refused.action, ReasonOf(cause)));
  }
  throw Error(Error::Code::kReadOnly, Tr("the database is read-only (%1); cannot %2", ReasonOf(cause), refused.action),
              cause.words())
      .WithAdvice(refused.advice);
}

// At the journal's name may also be the record of a clear that took effect
// just before a crash, not yet under its own name.
void Database::RollBackInterruptedChange(sys::File& file, bool writable) {
  if (writable && MoveClearRecord(env_, journal_path_, record_path_)) return;
  RecoverJournal(env_, journal_path_, file, writable);
}

// A journal left by a change that died is dealt with before anything is
// read, so that no statement ever sees a change half made. Undoing it is a
// change like any other: the reader's lock makes way for the change's hold.
// A file that may only be read is left alone with a journal that has nothing
// to undo, and refused with one that has.
void Database::FinishInterruptedChange(StatementLock& lock) {
  if (!env_.Exists(journal_path_)) return;
  if (read_only_) {
    RollBackInterruptedChange(*file_, /*writable=*/false);
    return;
  }
  lock.Release();
  Held([](sys::File&) {});
  lock.Take();
}

namespace {

std::vector<sys::Text> TextSortOrders(const TableDef& def, JetVersion version) {
  std::vector<sys::Text> names;
  for (const RealIndex& index : def.real_indexes()) {
    for (const IndexColumn& ic : index.columns) {
      const Column* column = def.ColumnByNumber(ic.number);
      if (column == nullptr || (static_cast<ColumnCode>(column->type) != ColumnCode::kText &&
                                static_cast<ColumnCode>(column->type) != ColumnCode::kMemo)) {
        continue;
      }
      sys::Text name = index_key::SortOrderName(version, column->sort_order);
      const bool known = std::any_of(names.begin(), names.end(),
                                     [&](const sys::Text& n) { return n.English() == name.English(); });
      if (!known) names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace

DatabaseInfo Database::Info() {
  return Guarded([&] {
    return Locked([&](StatementLock& lock) {
      FinishInterruptedChange(lock);
      Snapshot snap(*file_);
      DatabaseInfo info;
      info.format = snap.header.format->name;
      info.page_size = snap.header.format->page_size;
      info.page_count = snap.header.page_count;
      info.encoded = snap.header.encoding_key != 0;
      for (const CatalogEntry& e : snap.catalog.entries()) {
        if (!e.is_table()) continue;
        const TableDef def = TableDef::Load(snap.pager, e.table_page());
        info.tables.push_back({e.name, def.row_count(), e.is_system(), TextSortOrders(def, snap.header.format->version)});
      }
      info.undo = UndoState(*file_);
      return info;
    });
  });
}

// What the record of the last clear says, for a reader: never an error.
UndoInfo Database::UndoState(sys::File& file) {
  UndoInfo undo;
  try {
    sys::Text why_none;
    const auto record = ClearRecord::Read(env_, record_path_, file, why_none);
    if (record == nullptr) {
      undo.reason = why_none.empty() ? Tr("no clear to undo") : Tr("no clear to undo (%1)", why_none);
      return undo;
    }
    const ClearFacts& facts = record->facts();
    undo.clear = {facts.table, facts.rows, facts.cleared_at};
    switch (record->Compare(file)) {
      case ClearRecord::State::kFits:
        undo.recorded = true;
        undo.possible = true;
        break;
      case ClearRecord::State::kUndone:
        undo.reason = Tr("no clear to undo (the last clear was undone already)");
        break;
      case ClearRecord::State::kChanged:
        undo.recorded = true;
        undo.reason = Tr("the database has changed since the clear: undo would lose those changes");
        break;
    }
  } catch (const Error& e) {
    undo.reason = ReasonOf(e);
  }
  return undo;
}

ClearInfo Database::UndoLastClear() {
  return Guarded([&] {
    const auto describe = [] {
      return Refused{Tr("undo the clear"),
                     Tr("%1 can only be read, so the clear was not undone: make sure the file is not read-only and "
                        "that you may change files in its folder, then try again.")};
    };
    return Change(describe, [&](sys::File& file) { return Undo(file); });
  });
}

ClearInfo Database::Undo(sys::File& file) {
  // The file reads as a database before a byte of it is written.
  Snapshot snap(file);
  sys::Text why_none;
  auto record = ClearRecord::Read(env_, record_path_, file, why_none);
  if (record == nullptr) {
    if (why_none.empty()) throw Error(Error::Code::kNothingToUndo, Tr("no record of a clear at %1", record_path_));
    throw Error(Error::Code::kNothingToUndo, why_none)
        .WithAdvice(Tr("The last clear of %1 cannot be undone: the computer stopped before it finished recording it."));
  }
  const ClearFacts facts = record->facts();
  switch (record->Compare(file)) {
    case ClearRecord::State::kFits:
      break;
    case ClearRecord::State::kUndone:
      // Left by a crash between an undo and the removal of the record.
      record.reset();
      env_.Remove(record_path_);
      env_.SyncFolderOf(record_path_);
      throw Error(Error::Code::kNothingToUndo, Tr("the record %1 holds a clear that was undone already", record_path_))
          .WithAdvice(Tr("The last clear of %1 was undone already; there is nothing more to undo."));
    case ClearRecord::State::kChanged:
      throw Error(Error::Code::kChangedSinceClear,
                  Tr("pages the clear wrote were written again since; its record %1 was kept", record_path_))
          .WithAdvice(Tr("%1 has been changed since the last clear, so undoing the clear would lose those changes; "
                         "nothing was undone."));
  }
  CheckPagesAreTheTables(snap, *record, record_path_);
  Transaction transaction(env_, journal_path_, file, *snap.header.format, snap.pager.codec());
  record->ForEach([&](const JournalEntry& entry) { transaction.WriteStored(entry.offset, entry.before); });
  CheckedRestore restore(record_path_, facts);
  transaction.Commit(&restore);
  // The restore is whole. Should the record outlive a crash here, its
  // ranges hold their original bytes, and it reads as undone.
  record.reset();
  try {
    env_.Remove(record_path_);
    env_.SyncFolderOf(record_path_);
  } catch (const Error&) {
  }
  return ClearInfo{facts.table, restore.rows(), facts.cleared_at};
}

}  // namespace jet
