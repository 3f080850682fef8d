/*
 * Runs the read-only integrity check of a Jet database file. FileCheck opens the file, notes
 * whether a Jet user holds it open, and rolls back an interrupted change's journal into a
 * ReadThrough view when that journal fits the file. It then reads the clear record and hands the
 * possibly rolled-back file to ContentCheck. ContentCheck reads the header, builds a Pager and
 * reads the catalog, then chooses and walks the tables while PageClaims records which table owns
 * which page. Only a check of all tables goes on to containers, relationships and the free-page
 * map. Damage becomes findings in the result's report, while any other error ends the check and,
 * on the path-based entry points, is tagged with the path.
 */
#include "jet/Check.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "Catalog.h"
#include "CatalogCheck.h"
#include "CheckOpen.h"
#include "ClearRecord.h"
#include "Header.h"
#include "Journal.h"
#include "PageClaims.h"
#include "Pager.h"
#include "ReadThrough.h"
#include "Sharing.h"
#include "TableCheck.h"
#include "TableWalk.h"
#include "UsageMap.h"

namespace jet {

using sys::Tr;
using sys::TrN;

namespace {

// Whether a Jet user has the database open: each holds one byte of the user
// lock range for as long as it does. Asking takes no lock where the system
// can ask without one.
bool JetUserHasOpen(sys::File& database) {
  // Any error raised while asking is read as "not open", so a platform that cannot answer never
  // stops the check.
  try {
    return database.RangeLockedElsewhere(kJetUserLocks, kJetUserLocksLength);
  } catch (const Error&) {
    return false;
  }
}

// The check of what a file holds, from its header to its map of free pages,
// whoever opened the file and whatever lies beside it.
class ContentCheck {
 public:
  ContentCheck(sys::File& database, const CheckOptions& options, CheckResult& result)
      : database_(database), options_(options), result_(result) {}

  void Run();

 private:
  // The tables asked for, or all with the catalog itself.
  std::vector<TableToWalk> Tables(const Catalog& catalog, std::uint32_t pages);
  void CheckTables(const Pager& pager, const Catalog& catalog);
  void CheckFreePages(const Pager& pager, PageClaims& claims);
  void Progress(const Pager& pager, const PageClaims& claims);

  sys::File& database_;
  const CheckOptions& options_;
  CheckResult& result_;
  std::size_t tables_total_ = 0;
};

// The check of the file at a path: whether a Jet user has it, the journal
// and the clear's record beside it, then what it holds, read through the
// journal of a change that died.
class FileCheck {
 public:
  FileCheck(sys::Env& env, const std::string& path, const CheckOptions& options, const SeenFileWork* then = nullptr)
      : env_(env), path_(path), options_(options), then_(then) {}

  CheckResult Run();

 private:
  void ReadJournal(sys::File& database);
  void ReadClearRecord(sys::File& database);

  sys::Env& env_;
  const std::string& path_;
  const CheckOptions& options_;
  const SeenFileWork* then_;
  CheckResult result_;
  std::unique_ptr<sys::File> journal_;
  std::unique_ptr<ReadThrough> read_through_;
};

CheckResult FileCheck::Run() {
  const auto file = env_.Open(path_, sys::Access::kReadOnly);
  result_.summary.jet_user_open = JetUserHasOpen(*file);
  ReadJournal(*file);
  // Once a journal has been applied, every later step, the optional callback included, reads
  // through the rolled-back view instead of the bare file.
  sys::File& database = read_through_ ? static_cast<sys::File&>(*read_through_) : *file;
  ReadClearRecord(database);
  ContentCheck(database, options_, result_).Run();
  // The callback runs after all checks, on the same file view and result the checks used.
  if (then_ != nullptr) (*then_)(database, result_);
  return std::move(result_);
}

void ContentCheck::Run() {
  CheckSummary& summary = result_.summary;
  HeaderInfo header;
  try {
    header = ReadHeader(database_);
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    // Without a readable header neither the format nor the page count is known, so nothing else
    // can be located and the content check stops here.
    result_.report.Add({}, ProblemKind::kHeader, 0, e.message());
    return;
  }
  summary.format = header.format->name;
  summary.page_count = header.page_count;
  // For example, a 10000-byte file of 4096-byte pages leaves 10000 mod 4096 = 1808 bytes over and
  // yields one finding. The check goes on regardless.
  if (const std::uint64_t size = database_.Size(); size % header.format->page_size != 0) {
    result_.report.Add({}, ProblemKind::kFile, std::nullopt,
                       TrN("the file's %1 bytes are no whole number of %2-byte pages: %3 byte is left over",
                           "the file's %1 bytes are no whole number of %2-byte pages: %3 bytes are left over",
                           size % header.format->page_size, size, header.format->page_size,
                           size % header.format->page_size));
  }
  // The page count comes from the header, not from the file size.
  const Pager pager(database_, *header.format, PageCodec(header.encoding_key), header.page_count);
  std::optional<Catalog> catalog;
  try {
    catalog = Catalog::Read(pager);
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    result_.report.Add({}, ProblemKind::kCatalog, Catalog::kCatalogPage,
                       Tr("the list of tables (MSysObjects) cannot be read: %1", e.message()));
    // Its own walk says where.
    WalkTable(pager, {"MSysObjects", Catalog::kCatalogPage, true}, nullptr, result_.report);
    return;
  }
  CheckTables(pager, *catalog);
}

void FileCheck::ReadJournal(sys::File& database) {
  // The journal's path is derived from the database's resolved path. When no file exists there,
  // the summary names no journal.
  const std::string path = JournalPath(env_.RealPath(path_));
  if (!env_.Exists(path)) return;
  result_.summary.journal = path;
  auto unusable = [&](const sys::Text& why) {
    result_.report.Add({}, ProblemKind::kFile, std::nullopt,
                       Tr("a change was interrupted, but its journal %1 cannot be used: %2", path, why));
  };
  // Each refusal of its opening is a finding but the system's failure to
  // open it, which ends the check.
  const BesideFileRefusals refusals{
      [](const Error& e) { return Error(ErrorCode::kDamaged, e.message()); },
      [](const Error& e) { return e; },
      [](std::uint64_t, std::uint64_t) {
        // The size refusal ignores both sizes it is given and always reports the journal as
        // damaged.
        return Error(ErrorCode::kDamaged, Tr("it is longer than any change of this file could make it"));
      }};
  try {
    journal_ = OpenBesideFile(env_, path, database, journal::MaxJournalSize, refusals);
    // Null means the journal vanished between the existence test and the open, so the summary
    // stops naming it.
    if (journal_ == nullptr) {
      result_.summary.journal.clear();  // gone since it was seen
      return;
    }
    const std::uint64_t size = database.Size();
    const JournalReader reader(*journal_);
    // An incomplete journal keeps its path in the summary but is neither applied nor reported.
    if (!reader.complete()) return;  // cut short before the file was touched: it changes nothing
    // The journal must match the file's current size. When it recorded a header checksum other
    // than zero, that checksum must also equal the current header page's; a zero checksum skips
    // this second test.
    if (reader.database_size() != size ||
        (reader.header_checksum() != 0 && reader.header_checksum() != HeaderPageChecksum(database, reader.page_size()))) {
      return unusable(Tr("it was made for another file"));
    }
    // The view is installed only after RollBack succeeds. Damage met midway reaches the catch
    // instead, leaving read_through_ null, so the check then reads the file as it is.
    auto view = std::make_unique<ReadThrough>(database);
    RollBack(reader, *view);
    read_through_ = std::move(view);
    result_.summary.journal_applied = true;
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    unusable(e.message());
  }
}

void FileCheck::ReadClearRecord(sys::File& database) {
  // A record that is absent or incomplete leaves the summary untouched; why_none is filled but not
  // used here.
  const std::string path = ClearRecordPath(env_.RealPath(path_));
  sys::Text why_none;
  try {
    if (const auto record = ClearRecord::Read(env_, path, database, why_none)) {
      result_.summary.undo_record = path;
      result_.summary.undo_record_of_repair = record->kind() == RecordKind::kRepair;
    }
  } catch (const Error& e) {
    // Refusals of what the record holds; a failure to read it ends the check.
    if (!IsDamage(e)) throw;
    // The summary still names an unusable record, alongside the note explaining why it cannot undo
    // anything.
    result_.summary.undo_record = path;
    result_.report.Note(Tr("note: the record of the last clear, %1, cannot be used to undo it: %2", path, e.message()));
  }
}

std::vector<TableToWalk> ContentCheck::Tables(const Catalog& catalog, std::uint32_t pages) {
  std::vector<TableToWalk> tables;
  // Named tables are resolved with FindTableLike so that a query or linked table raises kNotATable
  // instead of kTableNotFound. Both errors end the check.
  if (!options_.tables.empty()) {
    for (const std::string& name : options_.tables) {
      const CatalogEntry* entry = catalog.FindTableLike(name);
      if (entry == nullptr) {
        throw Error(ErrorCode::kTableNotFound, Tr("there is no table named %1", name));
      }
      if (!entry->is_table()) {
        throw Error(ErrorCode::kNotATable, Tr("%1 is a query or a linked table, whose rows this file does not hold",
                                                entry->name));
      }
      tables.push_back({entry->name, entry->table_page(), entry->is_system()});
    }
    return tables;
  }
  bool catalog_listed = false;
  for (const CatalogEntry& entry : catalog.entries()) {
    if (!entry.is_table()) continue;
    catalog_listed = catalog_listed || entry.table_page() == Catalog::kCatalogPage;
    const std::uint32_t page = entry.table_page();
    // A definition page of 0 or one past the file's end becomes a catalog finding, and that table
    // is not walked.
    if (page == 0 || page >= pages) {
      result_.report.Add(entry.name, ProblemKind::kCatalog, std::nullopt,
                         Tr("the list of tables places its definition on page %1, outside the file", page));
      continue;
    }
    tables.push_back({entry.name, page, entry.is_system()});
  }
  // When no catalog entry points at the catalog's own page, the catalog is still walked, and it is
  // walked first.
  if (!catalog_listed) tables.insert(tables.begin(), {"MSysObjects", Catalog::kCatalogPage, true});
  return tables;
}

void ContentCheck::CheckTables(const Pager& pager, const Catalog& catalog) {
  const auto tables = Tables(catalog, pager.page_count());
  CheckSummary& summary = result_.summary;
  // Only a check with no named tables counts as whole. Only then are page claims passed to the
  // walks and the free-page and catalog checks run.
  summary.all_tables = options_.tables.empty();
  tables_total_ = tables.size();
  PageClaims claims(pager.page_count());
  for (const auto& [name, page, system] : tables) {
    // Two entries sharing one definition page: the first to claim it keeps it, and each later one
    // gets a finding that names the first. For example, if tables A and B both sit on page 40, B
    // is reported as given A's definition.
    if (const std::string* first = claims.NameOfTable(page)) {
      result_.report.Add(name, ProblemKind::kCatalog, page,
                         Tr("the list of tables gives it the definition of table %1", *first));
      continue;
    }
    claims.NameTable(page, name);
  }
  // The callback fires as pages are claimed, so progress advances inside a table's walk as well as
  // between tables.
  claims.OnPage([&] { Progress(pager, claims); });
  for (const TableToWalk& table : tables) {
    const std::string* named = claims.NameOfTable(table.definition_page);
    // Entries that lost their definition page in the loop above are skipped, compared by exact
    // name.
    if (named == nullptr || *named != table.name) continue;
    // Claims are passed only to a whole-file check; a check of named tables records no page
    // owners.
    summary.live_rows += WalkTable(pager, table, summary.all_tables ? &claims : nullptr, result_.report);
    ++summary.tables_checked;
    Progress(pager, claims);
  }
  if (!summary.all_tables) return;
  CheckContainers(catalog, result_.report);
  CheckRelationships(pager, catalog, result_.report);
  CheckFreePages(pager, claims);
}

void ContentCheck::CheckFreePages(const Pager& pager, PageClaims& claims) {
  PageBitmap free(pager.page_count());
  try {
    // The pages of the free map itself are accounted as claimed before its listed pages are
    // visited.
    AccountBitmapPages(pager, kFreePagesMap, claims);
    ForEachMappedPage(pager, kFreePagesMap, [&](std::uint32_t page) {
      free.set(page);
      // A page that both a table claims and the free map lists is reported under that table, with
      // the remedy of marking the page used.
      if (const std::string* owner = claims.ClaimedBy(page)) {
        result_.report.Add(*owner, ProblemKind::kPageOwner, page,
                           Tr("used by this table, but the file's map of free pages lists it as free"),
                           {Remedy::Kind::kMarkPageUsed});
      }
    }, PastTheEnd::kFree);
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    result_.report.Add({}, ProblemKind::kUsageMap, fixed_page::kGlobalUsageMap,
                       Tr("the file's map of free pages cannot be read: %1", e.message()));
  }
  std::uint32_t unused = 0;
  // The scan starts just past the fixed catalog page and counts the pages that no table claims and
  // the free map does not list. For example, page 7 with neither a claim nor a free bit adds one.
  for (std::uint32_t page = fixed_page::kCatalog + 1; page < pager.page_count(); ++page) {
    if (!claims.accounted(page) && !free.test(page)) ++unused;
  }
  result_.summary.unused_pages = unused;
}

// Pages done are those the tables' maps listed so far, the bulk of the
// work: a page read for a moved row or a long value counts with its row.
void ContentCheck::Progress(const Pager& pager, const PageClaims& claims) {
  if (!options_.progress) return;
  // Claims are capped at the page count, so the pages done never exceed the total shown.
  options_.progress({result_.summary.tables_checked, tables_total_,
                     std::min<std::uint64_t>(claims.claims(), pager.page_count()), pager.page_count()});
}

}  // namespace

CheckResult CheckOpenDatabase(sys::File& database, const CheckOptions& options) {
  CheckResult result;
  ContentCheck(database, options, result).Run();
  return result;
}

CheckResult CheckDatabase(const std::string& path, const CheckOptions& options, sys::Env* env) {
  // A null env selects the default environment.
  sys::Env& fs = env != nullptr ? *env : *sys::Env::Default();
  try {
    return FileCheck(fs, path, options).Run();
  } catch (const Error& e) {
    // Every error leaving the check is rethrown with the database's path attached, findings of
    // damage included.
    throw e.InFile(path);
  }
}

CheckResult CheckDatabaseThen(sys::Env& env, const std::string& path, const CheckOptions& options,
                              const SeenFileWork& then) {
  try {
    return FileCheck(env, path, options, &then).Run();
  } catch (const Error& e) {
    throw e.InFile(path);
  }
}

}  // namespace jet
