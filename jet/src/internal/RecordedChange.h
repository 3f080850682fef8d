#pragma once

// The steps that make a change undoable: its journal, once the database is
// written and flushed, retires into the record beside the database
// (ClearRecord.h), replacing the previous change's record.

#include <string>
#include <variant>

#include "ClearRecord.h"
#include "PageChecksums.h"
#include "Transaction.h"
#include "system/Env.h"

namespace jet {

// Retire removes the previous record (so that it is never taken for this
// change should this change's be lost), stamps the facts with the time and
// retires the journal into the record; Retired moves the record from the
// journal's name to its own (the next open does, should that fail).
//
// Applied is left to the change: one that must check what it wrote before
// it takes effect derives from this class and overrides Applied (a failure
// there rolls the change back before anything is retired).
class RecordedChange : public CommitSteps {
 public:
  using Facts = std::variant<ClearFacts, RepairFacts>;

  // `pages` sums every page the change writes (the transaction's writes pass
  // through it); `journal_path` and `record_path` are the database's.
  RecordedChange(sys::Env& env, std::string journal_path, std::string record_path, sys::File& database,
                 const PageChecksums& pages, Facts facts);

  bool Retire(JournalWriter& journal) override;
  void Retired() noexcept override;

 private:
  sys::Env& env_;
  std::string journal_path_;
  std::string record_path_;
  sys::File& database_;
  const PageChecksums& pages_;
  Facts facts_;
};

}  // namespace jet
