#include "RecordedChange.h"

#include <chrono>
#include <utility>

#include "jet/Error.h"

namespace jet {

RecordedChange::RecordedChange(sys::Env& env, std::string journal_path, std::string record_path,
                               sys::File& database, const PageChecksums& pages, Facts facts)
    : env_(env),
      journal_path_(std::move(journal_path)),
      record_path_(std::move(record_path)),
      database_(database),
      pages_(pages),
      facts_(std::move(facts)) {}

bool RecordedChange::Retire(JournalWriter& journal) {
  // The previous record goes first: should this change's be lost, that one
  // is never taken for it.
  if (env_.Exists(record_path_)) env_.Remove(record_path_);
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (auto* clear = std::get_if<ClearFacts>(&facts_)) {
    clear->cleared_at = now;
    RetireIntoClearRecord(journal, database_, *clear, pages_.Collect(database_));
  } else {
    auto& repair = std::get<RepairFacts>(facts_);
    repair.repaired_at = now;
    RetireIntoRepairRecord(journal, database_, repair, pages_.Collect(database_));
  }
  return true;
}

void RecordedChange::Retired() noexcept {
  try {
    env_.Rename(journal_path_, record_path_);
  } catch (const Error&) {
    // The next open moves it (MoveClearRecord).
  }
}

}  // namespace jet
