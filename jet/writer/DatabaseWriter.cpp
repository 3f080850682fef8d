/*
 * Writes a new database file in a single pass. The constructor reserves pages 0 to 5 for the
 * header, the global usage map and the four system table definitions, then moves allocation on to
 * the first table page. AddTable gives each user table a definition page and its own TableBuilder.
 * Finish completes every user table, fills Jet's system tables from the user tables' names and
 * definition pages, writes the global usage map and then the header, and commits the partial file.
 * After the first call to Finish, both AddTable and Finish throw.
 */
#include "writer/DatabaseWriter.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "HeaderPage.h"
#include "PageStore.h"
#include "PartialFile.h"
#include "SystemCatalog.h"
#include "TableBuilder.h"
#include "UsageMapWriter.h"
#include "jet/Error.h"

namespace jet::writer {

namespace {

// Current UTC time truncated to whole seconds, so the stored creation date carries no fraction of
// a second.
DateTime Now() {
  using namespace std::chrono;
  return DateTime::FromUnixSeconds(floor<seconds>(system_clock::now()).time_since_epoch().count());
}

// Lower-cases the name byte by byte with std::tolower, so that "Orders" and "ORDERS" are treated
// as the same table name.
std::string Folded(const std::string& name) {
  std::string out = name;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Rows of the catalog tables stay few; they are added in one go at the end.
constexpr std::size_t kSystemIndexBudget = std::size_t{1} << 20;

}  // namespace

// ------------------------------------------------------------ TableWriter

TableWriter::TableWriter(std::unique_ptr<TableBuilder> builder) : builder_(std::move(builder)) {}
TableWriter::~TableWriter() = default;

std::int64_t TableWriter::AddRow(std::vector<Value> row) { return builder_->AddRow(std::move(row)); }
std::uint32_t TableWriter::row_count() const { return builder_->row_count(); }
const std::string& TableWriter::name() const { return builder_->layout().name; }

// --------------------------------------------------------------- DateTime

DateTime DateTime::FromUnixSeconds(std::int64_t seconds) {
  using namespace std::chrono;
  // Splits the instant into a calendar day and the time within it; floor sends negative times to
  // the earlier day, so 86399 gives 1970-01-01 23:59:59 and -1 gives 1969-12-31 23:59:59.
  const sys_seconds at{std::chrono::seconds{seconds}};
  const auto days = floor<std::chrono::days>(at);
  const year_month_day ymd{days};
  const hh_mm_ss<std::chrono::seconds> time{at - days};
  DateTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(time.hours().count());
  t.minute = static_cast<int>(time.minutes().count());
  t.second = static_cast<int>(time.seconds().count());
  return t;
}

// --------------------------------------------------------- DatabaseWriter

std::unique_ptr<DatabaseWriter> DatabaseWriter::Create(const std::string& path, WriterOptions options) {
  return std::unique_ptr<DatabaseWriter>(new DatabaseWriter(path, options));
}

DatabaseWriter::DatabaseWriter(std::string path, WriterOptions options)
    : path_(std::move(path)),
      options_(options),
      env_(options.env != nullptr ? *options.env : *sys::Env::Default()),
      file_(std::make_unique<PartialFile>(env_, path_)),
      store_(std::make_unique<PageStore>(*file_)) {
  // With use_current_time, any date passed in options is replaced, and the checked date, the
  // catalog rows and the header all use this one value.
  if (options_.use_current_time) options_.created = Now();
  options_.created.ToJetDays();  // rejects an impossible date early
  // The header, the global usage map and the four system table definitions.
  for (std::uint32_t p = 0; p <= 5; ++p) store_->Allocate();
  // Allocation then continues at options_.first_table_page, so the first table's definition page
  // is taken from there.
  store_->SkipTo(options_.first_table_page);
}

// The TableWriters hold TableBuilders that keep references to the store, so they are cleared
// before store_ and file_ are destroyed.
DatabaseWriter::~DatabaseWriter() {
  // Tables refer to the store; they go first.
  tables_.clear();
}

// The schema is turned into a layout before the name check, so an invalid schema throws first; the
// returned reference stays valid as tables_ grows because each TableWriter lives behind its own
// unique_ptr.
TableWriter& DatabaseWriter::AddTable(const TableSchema& def) {
  if (finished_) throw InvalidArgument(sys::Tr("database already finished"));
  TableLayout layout = MakeUserTableLayout(def);
  for (const auto& t : tables_) {
    if (Folded(t->name()) == Folded(def.name)) {
      throw InvalidArgument(sys::Tr("table %1 already exists", def.name));
    }
  }
  // The definition page is allocated before the builder exists, so it comes ahead of any page the
  // table's data takes.
  const std::uint32_t tdef = store_->Allocate();
  auto builder = std::make_unique<TableBuilder>(*store_, env_, path_, std::move(layout), tdef,
                                                options_.index_memory_budget);
  tables_.push_back(std::unique_ptr<TableWriter>(new TableWriter(std::move(builder))));
  return *tables_.back();
}

void DatabaseWriter::Finish() {
  if (finished_) throw InvalidArgument(sys::Tr("database already finished"));
  // Set before any work, so a Finish that throws partway cannot be run a second time.
  finished_ = true;
  std::vector<CatalogTable> user_tables;
  // User tables finish first because the catalog rows need each table's definition page.
  for (auto& t : tables_) {
    t->builder_->Finish();
    user_tables.push_back({t->name(), t->builder_->tdef_page()});
  }
  for (auto& system : SystemTables()) {
    // Each system table is written at its fixed definition page; only MSysObjects and MSysACEs get
    // rows, and the others are finished empty.
    TableBuilder builder(*store_, env_, path_, system.layout, system.tdef_page, kSystemIndexBudget);
    if (system.layout.name == "MSysObjects") {
      for (auto& row : CatalogObjectRows(user_tables, options_.created)) builder.AddRow(std::move(row));
    } else if (system.layout.name == "MSysACEs") {
      for (auto& row : CatalogPermissionRows(user_tables)) builder.AddRow(std::move(row));
    }
    builder.Finish();
  }
  WriteGlobalUsageMap(*store_);
  // The header is written last, after every other page is in place; Commit then makes the file
  // final.
  WriteHeaderPage(*store_, options_.created.ToJetDays());
  file_->Commit();
}

}  // namespace jet::writer
