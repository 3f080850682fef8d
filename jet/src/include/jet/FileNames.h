#pragma once

// Every file the engine keeps beside a database is named here, as LevelDB
// names the files of a database in one place: the rollback journal of a
// change (Journal.h) and the record of the last clear (ClearRecord.h). Each
// is the database's real path (links resolved, so that every name of the
// file finds it) with a suffix of its own. The rule for Windows' per-user
// copies stands below the engine and cannot ask it: the programs hand it
// these suffixes when they install it (virtualstore::RuleEnv).

#include <string>
#include <string_view>

namespace jet {

inline constexpr std::string_view kJournalSuffix = "-journal";
inline constexpr std::string_view kClearRecordSuffix = "-undo";

// "Client.mdb-journal" for "Client.mdb".
std::string JournalPath(const std::string& real_database_path);
// "Client.mdb-undo" for "Client.mdb".
std::string ClearRecordPath(const std::string& real_database_path);

}  // namespace jet
