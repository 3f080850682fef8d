#include "jet/Database.h"

#include "Catalog.h"
#include "ClearTable.h"
#include "Header.h"
#include "Journal.h"
#include "Pager.h"
#include "Statement.h"
#include "TableDef.h"
#include "Transaction.h"

namespace jet {

namespace {

// Everything a statement needs, read afresh from the file each time: another
// program may have changed it since the last statement.
struct Snapshot {
  explicit Snapshot(File& file)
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
    throw Error(Error::Code::kTableNotFound, "cannot find the table '" + name + "'");
  }
  if (entry->is_query()) {
    throw Error(Error::Code::kNotATable, "'" + entry->name + "' is a query, not a table");
  }
  if (entry->is_linked()) {
    throw Error(Error::Code::kNotATable,
                "'" + entry->name + "' is a linked table; its rows live in another database");
  }
  if (entry->is_system()) {
    throw Error(Error::Code::kNotATable, "'" + entry->name + "' is a system table and cannot be changed");
  }
  return *entry;
}

}  // namespace

// Holds the file's lock for one statement, never waiting for it: a program
// that cannot have the file at once says so instead of hanging. Readers share
// the lock; a change holds it alone, from its first read to the removal of
// its journal, so no one ever reads a change half made.
class StatementLock {
 public:
  enum class Kind { kShared, kExclusive };

  StatementLock(File& file, Kind kind) : file_(file) {
    if (!(kind == Kind::kShared ? file_.TryLockShared() : file_.TryLock())) Refuse(kind);
  }
  ~StatementLock() { file_.Unlock(); }
  StatementLock(const StatementLock&) = delete;
  StatementLock& operator=(const StatementLock&) = delete;

  void MakeExclusive() {
    if (!file_.TryLock()) Refuse(Kind::kExclusive);
  }

 private:
  [[noreturn]] static void Refuse(Kind kind) {
    throw Error(Error::Code::kInUse,
                kind == Kind::kShared
                    ? "the file is in use by another program, which is changing it; try again in a moment"
                    : "the file is in use by another program; try again when it has finished with the file");
  }

  File& file_;
};

struct Database::Opened {
  std::unique_ptr<File> file;
  FileId id;
  bool read_only = false;
  std::string read_only_reason;
  std::string virtualized;  // why a change would not reach the client's file
  std::string journal_path;
};

// For writing where the system allows it, else for reading. The journal's
// name comes from the file's real path, taken with the file: while the path
// names the same file, the file's real path stays.
Database::Opened Database::OpenFile(Env& env, const std::string& path) {
  Opened opened;
  try {
    opened.file = env.Open(path, Access::kReadWrite);
  } catch (const Error& e) {
    if (e.code() != Error::Code::kReadOnly && e.code() != Error::Code::kVirtualized) throw;
    if (e.code() == Error::Code::kVirtualized) opened.virtualized = e.what();
    opened.file = env.Open(path, Access::kReadOnly);
    opened.read_only = true;
    opened.read_only_reason = e.what();
  }
  opened.id = opened.file->Id();
  opened.journal_path = JournalPath(env.RealPath(path));
  return opened;
}

Database::Database(std::string path, Opened opened, Env& env) : path_(std::move(path)), env_(env) {
  Take(std::move(opened));
}

void Database::Take(Opened opened) {
  file_ = std::move(opened.file);
  id_ = opened.id;
  read_only_ = opened.read_only;
  read_only_reason_ = std::move(opened.read_only_reason);
  virtualized_ = std::move(opened.virtualized);
  journal_path_ = std::move(opened.journal_path);
}

Database::~Database() = default;

// Every error leaving the object names the file first.
template <typename F>
auto Database::Guarded(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const Error& e) {
    throw Error(e.code(), path_ + ": " + e.what());
  }
}

// Whether the path still names the file held open. The user asked for the
// file in the folder as it is now, not for one renamed away or deleted.
bool Database::PathNamesOpenFile() {
  try {
    return env_.IdOf(path_) == id_;
  } catch (const Error& e) {
    if (e.code() != Error::Code::kNotFound) throw;
    throw Error(e.code(), "the file is no longer there: " + std::string(e.what()));
  }
}

// The path is checked once the lock is held, so that the file changed is the
// one the path names while the statement runs; a file put in the place of
// the one held is opened in its turn, and the old one let go unchanged.
template <typename F>
auto Database::Locked(bool exclusive, F&& body) -> decltype(body(std::declval<StatementLock&>())) {
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    {
      StatementLock lock(*file_, exclusive ? StatementLock::Kind::kExclusive : StatementLock::Kind::kShared);
      if (PathNamesOpenFile()) return body(lock);
    }
    if (attempt == kAttempts) {
      throw Error(Error::Code::kInUse, "the file keeps being replaced by another program; try again in a moment");
    }
    Take(OpenFile(env_, path_));
  }
}

std::unique_ptr<Database> Database::Open(const std::string& path, const OpenOptions& /*options*/,
                                         Env* env) {
  if (env == nullptr) env = Env::Default();
  Opened opened;
  try {
    opened = OpenFile(*env, path);
  } catch (const Error& e) {
    throw Error(e.code(), path + ": " + e.what());
  }
  std::unique_ptr<Database> db(new Database(path, std::move(opened), *env));
  db->Guarded([&] {
    db->Locked(false, [&](StatementLock& lock) {
      db->FinishInterruptedChange(lock);
      Snapshot check(*db->file_);
    });
  });
  return db;
}

std::int64_t Database::Execute(std::string_view sql) {
  return Guarded([&]() -> std::int64_t {
    const DeleteAll statement = ParseStatement(sql);
    return Locked(true, [&](StatementLock& lock) -> std::int64_t {
      FinishInterruptedChange(lock);
      Snapshot snap(*file_);
      const CatalogEntry& entry = FindTable(snap.catalog, statement.table);
      const TableDef table = TableDef::Load(snap.pager, entry.table_page());
      if (table.table_type() == table_type::kSystem) {
        throw Error(Error::Code::kNotATable, "'" + entry.name + "' is a system table and cannot be changed");
      }
      if (!virtualized_.empty()) {
        throw Error(Error::Code::kVirtualized, "cannot delete from '" + entry.name + "': " + virtualized_);
      }
      if (read_only_) {
        throw Error(Error::Code::kReadOnly, "the database is read-only (" + read_only_reason_ +
                                                "); cannot delete from '" + entry.name + "'");
      }
      Transaction transaction(env_, journal_path_, *file_, *snap.header.format, snap.pager.codec());
      const std::int64_t rows = ClearTable(snap.pager, snap.catalog, table, entry.name, transaction);
      transaction.Commit();
      return rows;
    });
  });
}

// A journal found while the lock is ours was left by a change that died: no
// one else can be in the middle of one. It is dealt with before anything is
// read, so that no statement ever sees a change half made. A file that may
// only be read is left alone with a journal that has nothing to undo.
void Database::FinishInterruptedChange(StatementLock& lock) {
  if (!env_.Exists(journal_path_)) return;
  lock.MakeExclusive();
  RecoverJournal(env_, journal_path_, *file_, !read_only_);
}

DatabaseInfo Database::Info() {
  return Guarded([&] {
    return Locked(false, [&](StatementLock& lock) {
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
        info.tables.push_back({e.name, def.row_count(), e.is_system()});
      }
      return info;
    });
  });
}

}  // namespace jet
