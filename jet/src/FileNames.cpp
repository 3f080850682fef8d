/*
 * Derives the journal and clear-record names by appending fixed suffixes to the database's real
 * path.
 */
#include "jet/FileNames.h"

namespace jet {

std::string JournalPath(const std::string& real_database_path) {
  return real_database_path + std::string(kJournalSuffix);
}

std::string ClearRecordPath(const std::string& real_database_path) {
  return real_database_path + std::string(kClearRecordSuffix);
}

}  // namespace jet
