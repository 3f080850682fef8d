// The undo of the last clear or repair: the record is trusted as far as it
// is checked, its original bytes go back as a change of their own, and what
// they restore is checked before that change takes effect.

#include <algorithm>

#include "ClearRecord.h"
#include "IndexPage.h"
#include "CheckOpen.h"
#include "ProblemCounts.h"
#include "Snapshot.h"
#include "TableCheck.h"
#include "TableDef.h"
#include "Transaction.h"
#include "UsageMap.h"
#include "jet/Database.h"

namespace jet {

using sys::Tr;

namespace {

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
    const bool index = IsIndexPageOf(page, format, def.page());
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
      // Damage is a verdict on what was restored; a failure to read is none,
      // and goes on as it is: the restore is rolled back and the system's
      // failure told.
      if (!IsDamage(e) && e.code() != ErrorCode::kTableNotFound) throw;
      throw UnusableRecord(Error(ErrorCode::kDamaged,
                                 Tr("cannot undo the clear: the database, restored as the record %1 has it, would "
                                    "not be sound (%2); the record was left as it is",
                                    record_path_, e.message())),
                           record_path_);
    }
    // Damage first: a damaged page counts no rows.
    if (!checked.report.ok()) throw UnusableRecord(Unsound(checked.report), record_path_);
    if (checked.live_rows != facts_.rows) {
      throw UnusableRecord(Error(ErrorCode::kDamaged,
                                 Tr("cannot undo the clear: the record %1 says the clear deleted %2 rows of %3, but "
                                    "the table it restores has %4; the record was left as it is",
                                    record_path_, facts_.rows, facts_.table, checked.live_rows)),
                           record_path_);
    }
    rows_ = checked.live_rows;
  }

  // The rows the check counted in the restored table.
  std::int64_t rows() const { return rows_; }

 private:
  Error Unsound(const CheckReport& report) const {
    const Problem& first = report.shown().front();
    if (first.page) {
      return Error(ErrorCode::kDamaged,
                   Tr("cannot undo the clear: the table %1, restored as the record %2 has it, would not be sound "
                      "(problems found: %3; the first, on page %4: %5); the record was left as it is",
                      facts_.table, record_path_, report.total(), *first.page, first.what));
    }
    return Error(ErrorCode::kDamaged,
                 Tr("cannot undo the clear: the table %1, restored as the record %2 has it, would not be sound "
                    "(problems found: %3; the first: %4); the record was left as it is",
                    facts_.table, record_path_, report.total(), first.what));
  }

  const std::string& record_path_;
  const ClearFacts& facts_;
  std::int64_t rows_ = 0;
};

// The pages a repair may write: page 1 (the map of free pages) and what
// belongs to the user's tables: their definitions, data and index pages and
// the pages holding their indexes' maps. An index rebuilt in fewer pages
// than it had leaves the rest free, so a page the map marks free passes too.
class RepairablePages {
 public:
  explicit RepairablePages(const Snapshot& snap) : pager_(snap.pager), listed_(snap.pager.page_count(), false) {
    List(fixed_page::kGlobalUsageMap);
    ForEachMappedPage(
        pager_, fixed_page::kGlobalUsageMap << 8, [&](std::uint32_t page) { List(page); }, PastTheEnd::kFree);
    for (const CatalogEntry& entry : snap.catalog.entries()) {
      if (!entry.is_table() || entry.is_system()) continue;
      const TableDef def = TableDef::Load(pager_, entry.table_page());
      if (def.table_type() == table_type::kSystem) continue;
      tables_.push_back(def.page());
      for (const std::uint32_t page : def.pages()) List(page);
      for (const RealIndex& index : def.real_indexes()) ListMapPages(index.used_pages_map);
    }
    std::sort(tables_.begin(), tables_.end());
  }

  bool Contains(std::uint32_t number) const {
    if (number < listed_.size() && listed_[number]) return true;
    const Page page = pager_.Read(number);
    const Format& format = pager_.format();
    const std::uint32_t owner = page.type() == page_type::kData ? page.U32(format.data_owner)
                                : IsIndexPage(page)              ? IndexPageOwner(page, format)
                                                                 : 0;
    return owner != 0 && std::binary_search(tables_.begin(), tables_.end(), owner);
  }

 private:
  void List(std::uint32_t page) {
    if (page < listed_.size()) listed_[page] = true;
  }
  // The page of the map's row, and the bitmap pages an indirect one lists.
  void ListMapPages(std::uint32_t pointer) {
    List(pointer >> 8);
    const std::vector<std::uint8_t> row = ReadRowAt(pager_, pointer, Tr("a usage map"));
    if (row.empty() || row[0] != usage_map::kIndirect) return;
    const Bytes bytes(row, "index map", 0);
    for (std::size_t at = usage_map::kIndirectPages; at + 4 <= row.size(); at += 4) List(bytes.U32(at));
  }

  const Pager& pager_;
  std::vector<bool> listed_;
  std::vector<std::uint32_t> tables_;  // definition pages of the user's tables
};

void CheckPagesAreRepairable(const Snapshot& snap, const ClearRecord& record, const std::string& record_path) {
  const RepairablePages repairable(snap);
  for (const std::uint32_t number : record.Pages()) {
    if (!repairable.Contains(number)) {
      throw UntrustedRecord(Tr("it changes page %1, which no repair writes", number), record_path,
                            RecordKind::kRepair);
    }
  }
}

// What a repair's record restores is trusted only once the check of the
// whole restored file finds again every problem the repair found, by table
// and kind: the file is then the one the repair started from.
class CheckedRepairRestore : public CommitSteps {
 public:
  CheckedRepairRestore(const std::string& record_path, const RepairFacts& facts)
      : record_path_(record_path), facts_(facts) {}

  void Applied(sys::File& database) override {
    CheckResult checked;
    try {
      checked = CheckOpenDatabase(database);
    } catch (const Error& e) {
      // As for a clear: a failure to read is no verdict on the record.
      if (!IsDamage(e)) throw;
      throw UnusableRecord(Error(ErrorCode::kDamaged,
                                 Tr("cannot undo the repair: the database, restored as the record %1 has it, cannot "
                                    "be checked (%2); the record was left as it is",
                                    record_path_, e.message())),
                           record_path_, RecordKind::kRepair);
    }
    if (!SameProblems(CountProblems(checked.report), facts_.problems)) {
      std::uint64_t recorded = 0;
      for (const ProblemCount& p : facts_.problems) recorded += p.count;
      throw UnusableRecord(Error(ErrorCode::kDamaged,
                                 Tr("cannot undo the repair: the file restored as the record %1 has it is not the "
                                    "file the repair found: the record names %2 problems found before the repair, "
                                    "the check of the restored file finds %3, not all in the same tables and of the "
                                    "same kinds; the record was left as it is",
                                    record_path_, recorded, checked.report.total())),
                           record_path_, RecordKind::kRepair);
    }
  }

 private:
  const std::string& record_path_;
  const RepairFacts& facts_;
};

ClearInfo Undone(const ClearRecord& record) {
  if (record.kind() == RecordKind::kRepair) return {{}, 0, record.repair().repaired_at, ClearInfo::Kind::kRepair};
  const ClearFacts& facts = record.facts();
  return {facts.table, facts.rows, facts.cleared_at, ClearInfo::Kind::kClear};
}

}  // namespace

bool ClearUndoable(sys::Env& env, const std::string& record_path, sys::File& database) {
  try {
    sys::Text why_none;
    const auto record = ClearRecord::Read(env, record_path, database, why_none);
    return record != nullptr && record->kind() == RecordKind::kClear &&
           record->Compare(database) == ClearRecord::State::kFits;
  } catch (const Error&) {
    return false;
  }
}

// What the record of the last clear or repair says, for a reader: never an
// error.
UndoInfo Database::UndoState(sys::File& file) {
  UndoInfo undo;
  try {
    sys::Text why_none;
    const auto record = ClearRecord::Read(env_, record_path_, file, why_none);
    if (record == nullptr) {
      undo.reason = why_none.empty() ? Tr("nothing to undo") : Tr("nothing to undo (%1)", why_none);
      return undo;
    }
    const bool repair = record->kind() == RecordKind::kRepair;
    undo.clear = Undone(*record);
    switch (record->Compare(file)) {
      case ClearRecord::State::kFits:
        undo.recorded = true;
        undo.possible = true;
        break;
      case ClearRecord::State::kUndone:
        undo.reason = repair ? Tr("nothing to undo (the last repair was undone already)")
                             : Tr("no clear to undo (the last clear was undone already)");
        break;
      case ClearRecord::State::kChanged:
        undo.recorded = true;
        undo.reason = repair ? Tr("the database has changed since the repair: undo would lose those changes")
                             : Tr("the database has changed since the clear: undo would lose those changes");
        break;
    }
  } catch (const Error& e) {
    undo.reason = ReasonOf(e);
  }
  return undo;
}

ClearInfo Database::Undo(sys::File& file) {
  // The file reads as a database before a byte of it is written.
  Snapshot snap(file);
  sys::Text why_none;
  auto record = ClearRecord::Read(env_, record_path_, file, why_none);
  if (record == nullptr) {
    if (why_none.empty()) throw Error(ErrorCode::kNothingToUndo, Tr("no record of a clear or a repair at %1", record_path_));
    throw Error(ErrorCode::kNothingToUndo, why_none)
        .WithAdvice(Tr("The last clear or repair of %1 cannot be undone: the computer stopped before it finished recording it."));
  }
  const bool repair = record->kind() == RecordKind::kRepair;
  switch (record->Compare(file)) {
    case ClearRecord::State::kFits:
      break;
    case ClearRecord::State::kUndone:
      // Left by a crash between an undo and the removal of the record.
      record.reset();
      env_.Remove(record_path_);
      env_.SyncFolderOf(record_path_);
      if (repair) {
        throw Error(ErrorCode::kNothingToUndo, Tr("the record %1 holds a repair that was undone already", record_path_))
            .WithAdvice(Tr("The last repair of %1 was undone already; there is nothing more to undo."));
      }
      throw Error(ErrorCode::kNothingToUndo, Tr("the record %1 holds a clear that was undone already", record_path_))
          .WithAdvice(Tr("The last clear of %1 was undone already; there is nothing more to undo."));
    case ClearRecord::State::kChanged:
      if (repair) {
        throw Error(ErrorCode::kChangedSinceClear,
                    Tr("pages the repair wrote were written again since; its record %1 was kept", record_path_))
            .WithAdvice(Tr("%1 has been changed since the last repair, so undoing the repair would lose those "
                           "changes; nothing was undone."));
      }
      throw Error(ErrorCode::kChangedSinceClear,
                  Tr("pages the clear wrote were written again since; its record %1 was kept", record_path_))
          .WithAdvice(Tr("%1 has been changed since the last clear, so undoing the clear would lose those changes; "
                         "nothing was undone."));
  }
  ClearInfo undone = Undone(*record);
  if (repair) {
    CheckPagesAreRepairable(snap, *record, record_path_);
  } else {
    CheckPagesAreTheTables(snap, *record, record_path_);
  }
  Transaction transaction(env_, journal_path_, file, *snap.header.format, snap.pager.codec());
  record->ForEach([&](const JournalEntry& entry) { transaction.WriteStored(entry.offset, entry.before); });
  if (repair) {
    CheckedRepairRestore restore(record_path_, record->repair());
    transaction.Commit(&restore);
  } else {
    CheckedRestore restore(record_path_, record->facts());
    transaction.Commit(&restore);
    undone.rows = restore.rows();
  }
  // The restore is whole. Should the record outlive a crash here, its
  // ranges hold their original bytes, and it reads as undone.
  record.reset();
  try {
    env_.Remove(record_path_);
    env_.SyncFolderOf(record_path_);
  } catch (const Error&) {
  }
  return undone;
}

}  // namespace jet
