/*
 * Holds the tool's table of commands and the handlers for info, exec, undo and create-sample.
 * Commands() gives each command's name, usage, description, argument-count bounds and handler, and
 * PrintCommandUsage looks a command up there by name. Each handler here takes the arguments after
 * the command name, file first, and writes its answer to out in the user's language before
 * returning 0. Errors these handlers throw are not caught here. Times of clears and repairs are
 * shown in local time, and SOURCE_DATE_EPOCH can fix a sample's creation time.
 */
#include "Commands.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <ostream>

#include "jet/Database.h"
#include "jet/Format.h"
#include "system/Error.h"
#include "system/Text.h"
#include "virtualstore/VirtualStore.h"
#include "tool/SampleDatabase.h"

namespace jet::tool {

const std::vector<Command>& Commands() {
  // Built once, on first call. check and repair accept any number of arguments here because they
  // parse their own and print their own usage. create-sample's 4 is FILE --rooms N --no-memos.
  static const std::vector<Command> commands{
      {"info", sys::Tr("FILE"), sys::Tr("show the format, page size and tables with their row counts"), 1, 1, Info},
      {"exec", sys::Tr("FILE SQL"),
       sys::Tr("run a statement (\"DELETE * FROM <table>\"); prints the rows deleted"), 2, 2, Exec},
      {"undo", sys::Tr("FILE"),
       sys::Tr("put back the rows the last clear deleted, or the file as it was before the last repair, if "
               "nothing has written over what it left; prints what it restored"),
       1, 1, Undo},
      {"check", sys::Tr("FILE [TABLE...] [--quiet]"),
       sys::Tr("check that the database is sound, changing nothing; prints \"ok\" or each problem found"), 0,
       static_cast<std::size_t>(-1), Check},
      {"repair", sys::Tr("FILE [--dry-run] [--give-up-clear-undo]"),
       sys::Tr("put right what the rows of a damaged database determine (row counts, autonumbers, indexes, the map "
               "of free pages) so that it can be undone, or change nothing and say why; --dry-run only says what it "
               "would do"),
       0, static_cast<std::size_t>(-1), Repair},
      {"create-sample", sys::Tr("FILE [--rooms N] [--no-memos]"),
       sys::Tr("create a new Access 2000 database with a T_Room table of N rooms (default 36)"), 1, 4,
       CreateSample},
  };
  return commands;
}

void PrintCommandUsage(std::string_view name) {
  // A name that matches no command prints nothing; the usage goes to stderr.
  for (const Command& command : Commands()) {
    if (command.name != name) continue;
    std::cerr << sys::Tr("usage: tarvex-jet %1 %2", std::string(name), command.usage).In(sys::UserLanguage())
              << "\n";
  }
}

namespace {

// Every line the commands print, in the language of the PC.
std::string Say(const sys::Text& text) { return text.In(sys::UserLanguage()); }

// "2026-12-12 10:41": the clear's or repair's time as the supporter's clock
// showed it.
sys::Text LocalTime(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
#ifdef _WIN32
  // localtime_s or localtime_r, whichever the platform has, fills a local struct rather than a
  // shared one. If the conversion fails, a translated "at an unknown time" takes the place of the
  // date.
  if (localtime_s(&local, &time) != 0) return sys::Tr("at an unknown time");
#else
  if (localtime_r(&time, &local) == nullptr) return sys::Tr("at an unknown time");
#endif
  char text[32];
  // strftime returns the number of bytes it wrote, so the string ends there. If the text would not
  // fit in 32 bytes, strftime returns 0 and the time comes out empty.
  return sys::Text::Verbatim(std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local)));
}

sys::Text Describe(const ClearInfo& clear) {
  // TrN picks the singular or plural form by clear.rows. For example, 312 rows gives "312 rows of
  // T_Room emptied" followed by the local time.
  return sys::TrN("%1 row of %2 emptied %3", "%1 rows of %2 emptied %3", clear.rows, clear.rows, clear.table,
                  LocalTime(clear.cleared_at));
}

// The format's name as people read it; the engine names formats in English.
sys::Text FormatName(const std::string& name) {
  if (name == kJet3Format.name) return sys::Tr("Jet 3 (Access 97)");
  if (name == kJet4Format.name) return sys::Tr("Jet 4 (Access 2000-2003)");
  // Any other format name is shown as the engine gives it, untranslated.
  return sys::Text::Verbatim(name);
}

}  // namespace

int Info(std::span<const std::string> args, std::ostream& out) {
  // Reading goes on; the supporter learns that a clear would be refused and
  // which copy the client reads.
  if (const std::optional<sys::Error> refusal = virtualstore::ChangeRefusal(args[0])) {
    std::cerr << "tarvex-jet: " << Say(sys::Tr("warning: %1: %2", args[0], refusal->message())) << "\n";
  }
  auto db = Database::Open(args[0]);
  const DatabaseInfo info = db->Info();
  out << Say(sys::Tr("format: %1", FormatName(info.format))) << "\n"
      << Say(sys::Tr("page size: %1", info.page_size)) << "\n"
      << Say(sys::Tr("pages: %1", info.page_count)) << "\n"
      << Say(sys::Tr("encoded: %1", info.encoded ? sys::Tr("yes") : sys::Tr("no"))) << "\n"
      << Say(sys::Tr("tables:")) << "\n";
  for (const TableInfo& t : info.tables) {
    out << "  " << t.name << "\t" << t.row_count;
    if (t.system) out << "\t" << Say(sys::Tr("system"));
    for (const sys::Text& order : t.text_sort_orders) out << "\t" << Say(sys::Tr("text indexes: %1", order));
    out << "\n";
  }
  // Clears and repairs share the undo record. A repair is described by its time alone, a clear by
  // its rows and table. Each kind has its own "possible" and "recorded but not possible" lines,
  // and when nothing is recorded, only the reason is printed.
  const bool repair = info.undo.clear.kind == ClearInfo::Kind::kRepair;
  if (info.undo.possible && repair) {
    out << Say(sys::Tr("undo: possible, restores the file as it was before the repair of %1",
                       LocalTime(info.undo.clear.cleared_at)))
        << "\n";
  } else if (info.undo.recorded && repair) {
    out << Say(sys::Tr("undo: not possible for the repair of %1: %2", LocalTime(info.undo.clear.cleared_at),
                       info.undo.reason))
        << "\n";
  } else if (info.undo.possible) {
    out << Say(sys::Tr("undo: possible, restores %1", Describe(info.undo.clear))) << "\n";
  } else if (info.undo.recorded) {
    out << Say(sys::Tr("undo: not possible for the clear of %1: %2", Describe(info.undo.clear), info.undo.reason))
        << "\n";
  } else {
    out << Say(sys::Tr("undo: not possible: %1", info.undo.reason)) << "\n";
  }
  return 0;
}

int Exec(std::span<const std::string> args, std::ostream& out) {
  auto db = Database::Open(args[0]);
  // Prints what Execute returns; for "DELETE * FROM T_Room" on 300 rows that is "300".
  out << db->Execute(args[1]) << "\n";
  return 0;
}

int Undo(std::span<const std::string> args, std::ostream& out) {
  auto db = Database::Open(args[0]);
  const ClearInfo undone = db->UndoLastClear();
  // A repair is undone by restoring the whole file, so only its time is reported. A clear reports
  // its rows and table.
  if (undone.kind == ClearInfo::Kind::kRepair) {
    out << Say(sys::Tr("restored the file as it was before the repair of %1", LocalTime(undone.cleared_at))) << "\n";
  } else {
    out << Say(sys::Tr("restored %1", Describe(undone))) << "\n";
  }
  return 0;
}

namespace {

// SOURCE_DATE_EPOCH (seconds since 1970, UTC), the reproducible-builds
// convention, stamps a sample instead of the current time, so that two runs
// (or two systems' builds) make the same bytes.
writer::WriterOptions SampleTimestamp() {
  writer::WriterOptions options;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  // When the variable is unset or empty, the default options stand, stamping the sample with the
  // current time.
  if (epoch == nullptr || *epoch == '\0') return options;
  const std::string_view text(epoch);
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Text left after the digits, a value out of the int64 range and a negative number are refused,
  // as in "17e8" or "-1". The error here is sys::Error, not a usage error.
  if (error != std::errc() || end != text.data() + text.size() || seconds < 0) {
    throw sys::Error(jet::ErrorCode::kInvalidArgument,
                     sys::Tr("SOURCE_DATE_EPOCH must be a number of seconds since 1970"));
  }
  options.use_current_time = false;
  options.created = writer::DateTime::FromUnixSeconds(seconds);
  return options;
}

}  // namespace

int CreateSample(std::span<const std::string> args, std::ostream& out) {
  writer::RoomDatabaseOptions options;
  // Options follow the file. "--rooms 12 --no-memos" gives 12 rooms without memos. "--rooms" given
  // last, "--rooms 1x" or "--rooms -3" is a usage error, as is any other word.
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
  // SOURCE_DATE_EPOCH is read only once the command line has parsed, so a malformed epoch is
  // reported only for a valid command.
  writer::CreateRoomDatabase(args[0], options, SampleTimestamp());
  // TrN picks the form by the room count, so "--rooms 1" prints "with 1 room".
  out << Say(sys::TrN("created %1 with %2 room", "created %1 with %2 rooms", options.rooms, args[0], options.rooms))
      << "\n";
  return 0;
}

}  // namespace jet::tool
