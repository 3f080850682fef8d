#pragma once

// Whether a database is sound: a read-only walk over every structure of the
// file that says "ok" or names each inconsistency it finds. It never writes,
// renames or locks anything a Jet user would notice; a journal left beside the
// file by a change that died is applied in memory only (the check sees the
// file as the next open would leave it), and both it and a clear's record are
// reported. Time and memory are bounded on any input: pages are remembered in
// bitmaps, rows are read a page at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "system/Env.h"
#include "system/Text.h"

namespace jet {

// What a problem is about, so that many of one kind can be counted instead
// of listed.
enum class ProblemKind {
  kFile,          // the file's size
  kHeader,        // page 0
  kCatalog,       // the system catalog (MSysObjects) and what it lists
  kDefinition,    // a table definition or its page chain
  kUsageMap,      // a usage map and the pages it lists
  kPageOwner,     // a page claimed by two tables, or both used and free
  kDataPage,      // a data page's row offset table
  kRow,           // a row that cannot be read against its table's columns
  kMovedRow,      // a moved row's pointer or chain
  kRowCount,      // the stored row count against the live rows
  kAutoNumber,    // the stored next autonumber against the values in use
  kLongValue,     // a memo or OLE value's pointer or chain
  kIndexTree,     // an index's pages and their links
  kIndexOrder,    // an index's entries out of order, or repeated where unique
  kIndexRows,     // an index's entries against the table's rows
};
inline constexpr std::size_t kProblemKinds = static_cast<std::size_t>(ProblemKind::kIndexRows) + 1;

// A few words naming the kind, for the summary ("usage maps").
sys::Text KindName(ProblemKind kind);

// What a repair can do about a problem, as the check that finds it knows:
// the check names it wherever the rows alone say how to put the problem
// right, in any table. Whether a repair does it (never in Jet's own tables,
// never an index whose keys the check could not compare) is the repair's
// decision, not the check's.
struct Remedy {
  enum class Kind : std::uint8_t {
    kNone,          // nothing a repair does: it refuses
    kRowCount,      // set the table's stored row count to its live rows
    kAutoNumber,    // raise the table's next autonumber above the values in use
    kRebuildIndex,  // rebuild the table's real index `index` from its live rows
    kMarkPageUsed,  // clear `page`'s mark in the file's map of free pages
  };
  Kind kind = Kind::kNone;
  std::uint32_t index = 0;  // kRebuildIndex: the real index's place in its definition
  friend bool operator==(const Remedy&, const Remedy&) = default;
};

struct Problem {
  std::string table;  // empty: the file as a whole
  ProblemKind kind = ProblemKind::kFile;
  std::optional<std::uint32_t> page;
  sys::Text what;  // what is wrong, in words a supporter can pass on
  Remedy remedy;
};

// A remedy and the table whose problem named it.
struct TableRemedy {
  std::string table;
  Remedy remedy;
  std::uint32_t page = 0;  // kMarkPageUsed: the page to mark; else 0
  friend bool operator==(const TableRemedy&, const TableRemedy&) = default;
};

// A table's real index, by its place in the definition.
struct TableIndex {
  std::string table;
  std::uint32_t index = 0;
  friend bool operator==(const TableIndex&, const TableIndex&) = default;
};

// The problems found, keeping the first few of each kind and counting the
// rest, so that a file damaged throughout costs no more memory than one
// damaged once. Notes are what is worth saying but is no damage (pages no map
// accounts for, keys that could not be compared with their values).
//
// What a repair needs is kept whole but bounded all the same: each remedy
// once (a few per table and index, and a page at most once), and of the
// problems with none, their number and the first few.
class CheckReport {
 public:
  static constexpr std::size_t kShownPerKind = 5;
  static constexpr std::size_t kUnremediedKept = 10;

  void Add(Problem problem);
  void Add(std::string table, ProblemKind kind, std::optional<std::uint32_t> page, sys::Text what,
           Remedy remedy = {});
  void Note(sys::Text note);
  // Index `index` of `table` holds keys the check did not compare with the
  // rows' values (a sort order or a value the engine builds no key for).
  void KeysNotCompared(std::string table, std::uint32_t index);
  // Everything `other` found, as if found here.
  void Merge(const CheckReport& other);

  bool ok() const { return total_ == 0; }
  std::uint64_t total() const { return total_; }
  std::uint64_t count(ProblemKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  // The problems kept, in the order found.
  const std::vector<Problem>& shown() const { return shown_; }
  const std::vector<sys::Text>& notes() const { return notes_; }
  // Every remedy the problems named, each once, in the order first named.
  const std::vector<TableRemedy>& remedies() const { return remedies_; }
  // The problems no remedy puts right: the first few and how many in all.
  const std::vector<Problem>& unremedied() const { return unremedied_; }
  std::uint64_t unremedied_total() const { return unremedied_total_; }
  // The indexes whose keys were not all compared, each once.
  const std::vector<TableIndex>& keys_not_compared() const { return keys_not_compared_; }

 private:
  void AddRemedy(TableRemedy named);
  void AddUnremedied(const Problem& problem);

  using RemedyKey = std::tuple<std::string, Remedy::Kind, std::uint32_t, std::uint32_t>;

  std::array<std::uint64_t, kProblemKinds> counts_{};
  std::uint64_t total_ = 0;
  std::vector<Problem> shown_;
  std::vector<sys::Text> notes_;
  std::vector<TableRemedy> remedies_;
  std::set<RemedyKey> remedy_keys_;  // those in remedies_, to keep each once
  std::vector<Problem> unremedied_;
  std::uint64_t unremedied_total_ = 0;
  std::vector<TableIndex> keys_not_compared_;
};

struct CheckProgress {
  std::size_t tables_done = 0;
  std::size_t tables_total = 0;
  std::uint64_t pages_done = 0;   // pages the tables' maps listed so far
  std::uint64_t pages_total = 0;  // pages of the file
};

struct CheckOptions {
  // Only these tables (any letter case); all, and the file's own structures,
  // when empty. Pages are accounted for only when all tables are checked.
  std::vector<std::string> tables;
  // Called now and then while the check runs.
  std::function<void(const CheckProgress&)> progress;
};

// What the check found around its problems.
struct CheckSummary {
  std::string format;  // e.g. "Jet 4 (Access 2000-2003)"
  std::uint32_t page_count = 0;
  std::size_t tables_checked = 0;
  std::int64_t live_rows = 0;          // of the tables checked
  std::uint32_t unused_pages = 0;      // pages no map accounts for
  bool all_tables = false;             // unused_pages counted
  bool jet_user_open = false;          // a Jet user had the file open
  std::string journal;                 // path of a journal beside the file, if any
  bool journal_applied = false;        // its original bytes were read in its place
  std::string undo_record;             // path of a clear's or repair's record beside the file, if any
  bool undo_record_of_repair = false;  // that record is a repair's
};

struct CheckResult {
  CheckReport report;
  CheckSummary summary;
};

// Checks the database at `path`. Throws jet::Error when it cannot check at
// all: not found or unreadable, not a Jet file, a password, ACE, or a table
// asked for that the catalog does not list. Damage is never thrown: it is the
// report's. `env` is the file system to use (the operating system's when
// null).
CheckResult CheckDatabase(const std::string& path, const CheckOptions& options = {}, sys::Env* env = nullptr);

}  // namespace jet
