#include "jet/Database.h"

#include <optional>

#include "Catalog.h"
#include "ClearRecord.h"
#include "ClearTable.h"
#include "Header.h"
#include "Journal.h"
#include "KeyCoding.h"
#include "Pager.h"
#include "RecordedChange.h"
#include "Sharing.h"
#include "Snapshot.h"
#include "Statement.h"
#include "TableDef.h"
#include "Transaction.h"

namespace jet {

using sys::Tr;

namespace {

const CatalogEntry& FindTable(const Catalog& catalog, const std::string& name) {
  const CatalogEntry* entry = catalog.FindTableLike(name);
  if (entry == nullptr) {
    throw Error(ErrorCode::kTableNotFound, Tr("cannot find the table '%1'", name));
  }
  if (entry->is_query()) {
    throw Error(ErrorCode::kNotATable, Tr("'%1' is a query, not a table", entry->name));
  }
  if (entry->is_linked()) {
    throw Error(ErrorCode::kNotATable, Tr("'%1' is a linked table; its rows live in another database", entry->name));
  }
  if (entry->is_system()) {
    throw Error(ErrorCode::kNotATable, Tr("'%1' is a system table and cannot be changed", entry->name));
  }
  return *entry;
}

TableDef CheckNotSystem(const Snapshot& snap, const CatalogEntry& entry) {
  TableDef table = TableDef::Load(snap.pager, entry.table_page());
  if (table.table_type() == table_type::kSystem) {
    throw Error(ErrorCode::kNotATable, Tr("'%1' is a system table and cannot be changed", entry.name));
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

RepairResult Database::Repair(const RepairOptions& options) {
  return Guarded([&] {
    const auto describe = [] {
      return Refused{Tr("repair the file"),
                     Tr("%1 can only be read, so nothing was repaired: make sure the file is not read-only and that "
                        "you may change files in its folder, then try again.")};
    };
    return Change(describe, [&](sys::File& file) { return Repair(file, options); });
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
  RecordedChange record(env_, journal_path_, record_path_, file, pages, ClearFacts{entry.name, rows, 0});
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

}  // namespace jet
