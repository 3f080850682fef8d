#include "jet/Repair.h"

#include <algorithm>

#include "IndexRebuild.h"
#include "MapEdits.h"
#include "CheckOpen.h"
#include "ClearRecord.h"
#include "DataPage.h"
#include "PageEdits.h"
#include "ProblemCounts.h"
#include "RecordedChange.h"
#include "RepairPlan.h"
#include "Snapshot.h"
#include "TableDef.h"
#include "TableWalk.h"
#include "UsageMap.h"
#include "Transaction.h"
#include "jet/Database.h"

namespace jet {

using sys::Tr;
using sys::TrN;

namespace {

// The names of the indexes that share real index `number`.
std::string IndexName(const TableDef& def, std::uint32_t number) {
  std::string names;
  for (const LogicalIndex& index : def.logical_indexes()) {
    if (index.real != number) continue;
    if (!names.empty()) names += ", ";
    names += index.name;
  }
  return names.empty() ? "#" + std::to_string(number) : names;
}

// Writes a 32-bit number of a table's definition.
void EditDefinition(PageEdits& edits, const TableDef& def, std::size_t offset, std::uint32_t value) {
  const TableDef::Location at = def.Locate(offset, 4);
  std::uint8_t bytes[4];
  PutU32(bytes, value);
  edits.Write(at.page, at.offset, bytes);
}

// The table's live rows: every slot of its data pages that is not marked
// deleted. The check before found those pages sound, or the plan would have
// refused, so these are the rows its walk found, without reading their
// values again.
RowSet LiveRows(const Pager& pager, const TableDef& def) {
  RowSet rows(pager.page_count());
  ForEachDataPage(pager, def, [&](const Page& page, const DataPage& data) {
    for (std::uint32_t r = 0; r < data.row_count(); ++r) {
      if (!data.Slot(r).deleted()) rows.Add(page.number() << 8 | r);
    }
  });
  rows.Finish();
  return rows;
}

// The repair's changes, given to a sink page by page: each page is written
// once, the pages several fixes touch (definitions, maps, page 1) last.
class RepairWork {
 public:
  RepairWork(const Snapshot& snap, PageSink& sink, const RepairOptions& options, RepairResult& result)
      : snap_(snap), sink_(sink), options_(options), result_(result), edits_(snap.pager) {}

  // Returns false, with the refusals in the result, when something planned
  // cannot be done after all; nothing then reaches the sink but what it
  // would discard.
  bool Run(const RepairPlan& plan) {
    for (const TableRepair& table : plan.tables) indexes_total_ += table.indexes.size();
    pool_ = PagePool(FreePagesOf(snap_.pager, snap_.catalog));
    for (const TableRepair& table : plan.tables) {
      if (!RepairTable(table)) return false;
    }
    for (const std::uint32_t page : plan.pages_marked_used) {
      MarkUsed(page);
    }
    edits_.Flush(sink_);
    return true;
  }

 private:
  bool RepairTable(const TableRepair& repair) {
    const CatalogEntry* entry = snap_.catalog.FindTableLike(repair.table);
    const TableDef def = TableDef::Load(snap_.pager, entry->table_page());
    // Only the autonumbers in use need the rows' values, and so the walk.
    std::optional<std::int64_t> highest;
    RowSet rows;
    if (repair.autonumber) {
      CheckReport quiet;  // the check told its problems already
      TableWalk walk(snap_.pager, entry->name, def, nullptr, quiet);
      rows = walk.Run();
      highest = walk.highest_autonumber();
    } else {
      rows = LiveRows(snap_.pager, def);
    }
    const auto live = static_cast<std::uint32_t>(rows.size());
    if (repair.row_count) {
      EditDefinition(edits_, def, def.row_count_offset(), live);
      Did(entry->name, Tr("set the stored row count to %1 (it said %2)", live, def.row_count()));
    }
    if (repair.autonumber) {
      if (highest && *highest > def.last_autonumber()) {
        EditDefinition(edits_, def, snap_.pager.format().tdef_autonumber, static_cast<std::uint32_t>(*highest));
        Did(entry->name, Tr("raise the autonumber counter to %1 (it said %2)", *highest, def.last_autonumber()));
      }
    }
    for (const std::uint32_t number : repair.indexes) {
      if (!RebuildIndex(entry->name, def, rows, number)) return false;
    }
    return true;
  }

  bool RebuildIndex(const std::string& table, const TableDef& def, const RowSet& rows, std::uint32_t number) {
    const std::string name = IndexName(def, number);
    if (options_.progress) {
      options_.progress({RepairProgress::Stage::kRebuild, table, name, indexes_done_++, indexes_total_});
    }
    IndexRebuild rebuild(snap_.pager, def, number, rows);
    const auto built = rebuild.Run(pool_, edits_, sink_);
    if (const auto* why = std::get_if<sys::Text>(&built)) return Refuse(table, name, *why);
    Did(table, TrN("rebuild the index %2 from its %1 row", "rebuild the index %2 from its %1 rows", rows.size(),
                   rows.size(), name));
    return true;
  }

  // The file's map of free pages on page 1 stops marking `page` free.
  void MarkUsed(std::uint32_t page) {
    const auto bit = LocateMapBit(edits_, snap_.pager.format(), kFreePagesMap, page);
    if (!bit) return;
    edits_.ClearBit(bit->page, bit->offset, bit->mask);
    Did({}, Tr("mark page %1 as in use in the file's map of free pages", page));
  }

  bool Refuse(const std::string& table, const std::string& index, sys::Text why) {
    result_.refusals.push_back(
        {Problem{table, ProblemKind::kIndexRows, std::nullopt, Tr("the index %1 disagrees with the rows", index), {}},
         std::move(why)});
    result_.refused_total = 1;
    return false;
  }

  void Did(std::string table, sys::Text what) { result_.actions.push_back({std::move(table), std::move(what)}); }

  const Snapshot& snap_;
  PageSink& sink_;
  const RepairOptions& options_;
  RepairResult& result_;
  PageEdits edits_;
  PagePool pool_;
  std::uint64_t indexes_done_ = 0;
  std::uint64_t indexes_total_ = 0;
};

// Takes writes and forgets them: what a dry run gives its changes to.
class Discard : public PageSink {
 public:
  using PageSink::Write;
  void Write(std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) override {}
};

CheckOptions ChecksProgress(const RepairOptions& options, RepairProgress::Stage stage) {
  CheckOptions check;
  if (options.progress) {
    check.progress = [&options, stage](const CheckProgress& p) {
      options.progress({stage, {}, {}, p.pages_done, p.pages_total});
    };
  }
  return check;
}

// Decides what to do about what `result.before` found in the file `snap`
// reads, and gives the changes to `sink`. Returns whether they are all
// there: false leaves the result refused.
bool Decide(const Snapshot& snap, PageSink& sink, const RepairOptions& options, RepairResult& result) {
  if (result.before.report.ok()) {
    result.outcome = RepairResult::Outcome::kSound;
    return false;
  }
  RepairPlan plan = PlanRepair(result.before.report, snap.catalog, snap.header.format->version);
  result.outcome = RepairResult::Outcome::kRefused;
  if (plan.refused()) {
    result.refusals = std::move(plan.refusals);
    result.refused_total = plan.refused_total;
    return false;
  }
  return RepairWork(snap, sink, options, result).Run(plan);
}

RepairResult DryRun(const std::string& path, const RepairOptions& options, sys::Env& env) {
  RepairResult result;
  const SeenFileWork decide = [&](sys::File& database, CheckResult& before) {
    result.before = std::move(before);
    result.clear_undoable = ClearUndoable(env, ClearRecordPath(env.RealPath(path)), database);
    Snapshot snap(database);
    Discard discard;
    if (Decide(snap, discard, options, result)) result.outcome = RepairResult::Outcome::kWouldRepair;
  };
  CheckDatabaseThen(env, path, ChecksProgress(options, RepairProgress::Stage::kCheck), decide);
  return result;
}

// The last step before the repair takes effect: the whole file, as written,
// must check sound; otherwise the repair is rolled back and what the check
// found is told.
class CheckedRepair : public CommitSteps {
 public:
  CheckedRepair(const RepairOptions& options, CommitSteps& record) : options_(options), record_(record) {}

  void Applied(sys::File& database) override {
    CheckResult after = CheckOpenDatabase(database, ChecksProgress(options_, RepairProgress::Stage::kFinalCheck));
    if (!after.report.ok()) {
      would_remain_ = std::move(after.report);
      throw Error(ErrorCode::kDamaged, Tr("the repaired file would not be sound"));
    }
    record_.Applied(database);
  }
  bool Retire(JournalWriter& journal) override { return record_.Retire(journal); }
  void Retired() noexcept override { record_.Retired(); }

  std::optional<CheckReport>& would_remain() { return would_remain_; }

 private:
  const RepairOptions& options_;
  CommitSteps& record_;
  std::optional<CheckReport> would_remain_;
};

}  // namespace

RepairResult Database::Repair(sys::File& file, const RepairOptions& options) {
  // A repair takes the place of the last clear's record beside the file:
  // never unless told to.
  RepairResult result;
  result.clear_undoable = ClearUndoable(env_, record_path_, file);
  if (result.clear_undoable && !options.give_up_clear_undo) {
    throw Error(ErrorCode::kClearUndoable,
                Tr("the last clear can still be undone, and a repair would take the place of its record"));
  }
  CheckClearRecordPlace(env_, record_path_);
  result.before = CheckOpenDatabase(file, ChecksProgress(options, RepairProgress::Stage::kCheck));
  Snapshot snap(file);
  const Format& format = *snap.header.format;
  Transaction transaction(env_, journal_path_, file, format, snap.pager.codec());
  PageChecksums pages(transaction, snap.pager.codec(), format.page_size, snap.pager.page_count());
  if (!Decide(snap, pages, options, result)) return result;
  RecordedChange record(env_, journal_path_, record_path_, file, pages,
                        RepairFacts{0, CountProblems(result.before.report)});
  CheckedRepair steps(options, record);
  try {
    transaction.Commit(&steps);
  } catch (const Error&) {
    if (!steps.would_remain()) throw;
    result.would_remain = std::move(steps.would_remain());
    return result;
  }
  result.outcome = RepairResult::Outcome::kRepaired;
  result.record = record_path_;
  return result;
}

RepairResult RepairDatabase(const std::string& path, const RepairOptions& options, sys::Env* env) {
  sys::Env& fs = env != nullptr ? *env : *sys::Env::Default();
  if (options.dry_run) return DryRun(path, options, fs);
  return Database::Open(path, &fs)->Repair(options);
}

}  // namespace jet
