#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/Env.h"
#include "jet/Error.h"
#include "jet/Repair.h"

namespace jet {

struct TableInfo {
  std::string name;
  std::int64_t row_count = 0;  // as stored in the table's definition
  bool system = false;
  // The sort orders of the text its indexes hold, each once, by name.
  std::vector<sys::Text> text_sort_orders;
};

// A finished clear or repair, as the record kept beside the database for
// undoing it tells it.
struct ClearInfo {
  enum class Kind { kClear, kRepair };
  std::string table;            // a clear's
  std::int64_t rows = 0;        // rows a clear deleted
  std::int64_t cleared_at = 0;  // seconds since 1970, UTC: when the clear or repair was made
  Kind kind = Kind::kClear;
};

// Whether the last clear or repair can be undone.
struct UndoInfo {
  bool possible = false;
  bool recorded = false;  // a clear or repair is on record (`clear` tells which)
  ClearInfo clear;
  sys::Text reason;       // why not, when not possible
};

struct DatabaseInfo {
  std::string format;  // e.g. "Jet 4 (Access 2000-2003)"
  std::uint32_t page_size = 0;
  std::uint32_t page_count = 0;
  bool encoded = false;  // pages RC4-encoded ("encrypted" without a password)
  std::vector<TableInfo> tables;  // in catalog order
  UndoInfo undo;
};

class StatementLock;

// An open Access (Jet 3 or Jet 4) database. The file stays open as long as the
// object lives; every statement reads what it needs afresh, so a failed
// statement leaves the object usable. Errors are jet::Error, their text
// beginning with the file's path.
//
// Changes are all or nothing, across crashes too: each goes through a
// rollback journal beside the file ("<real path>-journal", links resolved),
// and whatever finds a journal left by a change that died (Open, or any later
// statement) puts the file back as it was before going on.
//
// Each statement works on the file `path` names when it runs: should the
// file have been replaced since (a backup restored, a copy renamed over it),
// the new file is opened and the old one, no longer in its folder, is never
// changed again.
//
// The file is locked only while a statement runs, never between statements:
// shared by Open and Info; a change holds it alone and keeps Jet's users out
// (jet/SAFETY.md, "Sharing the file with Jet"), and is refused while one of
// them has the file open. Reading goes on beside them. A lock held elsewhere
// is never waited for; the statement fails at once with Error::Code::kInUse.
class Database {
 public:
  // Checks that `path` is a Jet database this engine can change, first
  // undoing an interrupted change. `env` is the file system to use (the
  // operating system's when null). A database protected by a password is
  // refused (ErrorCode::kPassword).
  static std::unique_ptr<Database> Open(const std::string& path, sys::Env* env = nullptr);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs "DELETE * FROM <table>" or "DELETE FROM <table>"; returns the number
  // of rows deleted. On any error the file is left as it was.
  std::int64_t Execute(std::string_view sql);

  DatabaseInfo Info();

  // Undoes the last clear or repair: puts back the bytes it replaced, as a
  // change of its own, when every page it wrote is still as it left it
  // (pages of other tables may have changed since), and removes its record:
  // a clear that deleted at least one row, and a repair, leave one beside
  // the file ("<real path>-undo"). Returns what was undone. Refuses,
  // changing nothing, with ErrorCode::kNothingToUndo when nothing is on
  // record and kChangedSinceClear when something wrote over what it left.
  ClearInfo UndoLastClear();

  // Repairs what the rows determine (jet/Repair.h), as a change of its own
  // that leaves a record for the undo in place of the last clear's.
  RepairResult Repair(const RepairOptions& options);

  const std::string& path() const { return path_; }
  bool read_only() const { return read_only_; }

 private:
  struct Opened;
  static Opened OpenFile(sys::Env& env, const std::string& path);

  explicit Database(std::string path, Opened opened, sys::Env& env);
  void Take(Opened opened);
  bool PathNamesOpenFile();
  void FinishInterruptedChange(StatementLock& lock);
  void RollBackInterruptedChange(sys::File& file, bool writable = true);
  UndoInfo UndoState(sys::File& file);
  [[noreturn]] static void RefuseReplaced();
  // A change refused because the file may only be read.
  struct Refused {
    sys::Text action;  // what was refused, e.g. "delete from 'T_Room'"
    sys::Text advice;  // what the person does about it; %1 is the file
  };
  [[noreturn]] void RefuseReadOnly(const Refused& refused) const;

  // The statements' own work, on the file held for the change.
  std::int64_t Clear(sys::File& file, const std::string& table_name);
  ClearInfo Undo(sys::File& file);
  RepairResult Repair(sys::File& file, const RepairOptions& options);

  template <typename F>
  auto Guarded(F&& body) -> decltype(body());
  // Runs a change: `work(file)` on the file held for it, after the steps
  // every change takes first (Database.cpp); `describe()` names the change
  // and what to do about it when a read-only file refuses it.
  template <typename Describe, typename Work>
  auto Change(Describe&& describe, Work&& work) -> decltype(work(std::declval<sys::File&>()));
  template <typename Work>
  auto Held(Work&& work) -> decltype(work(std::declval<sys::File&>()));
  // Runs `body(lock)` with the reader's lock of the file `path` names now held.
  template <typename F>
  auto Locked(F&& body) -> decltype(body(std::declval<StatementLock&>()));

  std::string path_;
  std::unique_ptr<sys::File> file_;
  sys::FileId id_;
  bool read_only_ = false;
  // Why the file is only read, as the system said it: Error::Code::kReadOnly,
  // or kVirtualized when Windows would keep a change in a per-user copy, or
  // the client reads one.
  std::optional<Error> read_only_cause_;
  std::string journal_path_;      // beside the file's real path
  std::string record_path_;       // of the last clear or repair, beside the journal
  sys::Env& env_;
};

}  // namespace jet
