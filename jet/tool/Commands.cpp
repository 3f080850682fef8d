#include "Commands.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <ostream>
#include <stdexcept>

#include "jet/Database.h"
#include "virtualstore/VirtualStore.h"
#include "tool/SampleDatabase.h"

namespace jet::tool {

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands{
      {"info", "FILE", "show the format, page size and tables with their row counts", 1, 1, Info},
      {"exec", "FILE SQL", "run a statement (\"DELETE * FROM <table>\"); prints the rows deleted", 2,
       2, Exec},
      {"undo", "FILE",
       "put back the rows the last clear deleted, if nothing has written over what it left; prints what "
       "it restored",
       1, 1, Undo},
      {"create-sample", "FILE [--rooms N] [--no-memos]",
       "create a new Access 2000 database with a T_Room table of N rooms (default 36)", 1, 4,
       CreateSample},
  };
  return commands;
}

namespace {

// "2026-12-12 10:41": the clear's time as the supporter's clock showed it.
std::string LocalTime(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &time) != 0) return "at an unknown time";
#else
  if (localtime_r(&time, &local) == nullptr) return "at an unknown time";
#endif
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local));
}

std::string Describe(const ClearInfo& clear) {
  return std::to_string(clear.rows) + " rows of " + clear.table + " emptied " + LocalTime(clear.cleared_at);
}

}  // namespace

int Info(std::span<const std::string> args, std::ostream& out) {
  // Reading goes on; the supporter learns that a clear would be refused and
  // which copy the client reads.
  if (const std::string why = virtualstore::WhyNotChange(args[0]); !why.empty()) {
    std::cerr << "tarvex-jet: warning: " << args[0] << ": " << why << "\n";
  }
  auto db = Database::Open(args[0]);
  const DatabaseInfo info = db->Info();
  out << "format: " << info.format << "\n"
      << "page size: " << info.page_size << "\n"
      << "pages: " << info.page_count << "\n"
      << "encoded: " << (info.encoded ? "yes" : "no") << "\n"
      << "tables:\n";
  for (const TableInfo& t : info.tables) {
    out << "  " << t.name << "\t" << t.row_count << (t.system ? "\tsystem" : "") << "\n";
  }
  if (info.undo.possible) {
    out << "undo: possible, restores " << Describe(info.undo.clear) << "\n";
  } else if (info.undo.recorded) {
    out << "undo: not possible for the clear of " << Describe(info.undo.clear) << ": " << info.undo.reason.English() << "\n";
  } else {
    out << "undo: not possible: " << info.undo.reason.English() << "\n";
  }
  return 0;
}

int Exec(std::span<const std::string> args, std::ostream& out) {
  auto db = Database::Open(args[0]);
  out << db->Execute(args[1]) << "\n";
  return 0;
}

int Undo(std::span<const std::string> args, std::ostream& out) {
  auto db = Database::Open(args[0]);
  const ClearInfo undone = db->UndoLastClear();
  out << "restored " << Describe(undone) << "\n";
  return 0;
}

namespace {

// SOURCE_DATE_EPOCH (seconds since 1970, UTC), the reproducible-builds
// convention, stamps a sample instead of the current time, so that two runs
// (or two systems' builds) make the same bytes.
writer::WriterOptions SampleTimestamp() {
  writer::WriterOptions options;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr || *epoch == '\0') return options;
  const std::string_view text(epoch);
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 0) {
    throw std::runtime_error("SOURCE_DATE_EPOCH must be a number of seconds since 1970");
  }
  options.use_current_time = false;
  options.created = writer::DateTime::FromUnixSeconds(seconds);
  return options;
}

}  // namespace

int CreateSample(std::span<const std::string> args, std::ostream& out) {
  writer::RoomDatabaseOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--no-memos") {
      options.memo_values = false;
    } else if (args[i] == "--rooms" && i + 1 < args.size()) {
      const std::string& text = args[++i];
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.rooms);
      if (error != std::errc() || end != text.data() + text.size() || options.rooms < 0) {
        throw UsageError();
      }
    } else {
      throw UsageError();
    }
  }
  writer::CreateRoomDatabase(args[0], options, SampleTimestamp());
  out << "created " << args[0] << " with " << options.rooms << " rooms\n";
  return 0;
}

}  // namespace jet::tool
