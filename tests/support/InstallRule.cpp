// Linked into test programs: the rule goes in before main, as the programs
// install it first thing, with the engine's names for the files beside a
// database.

#include "jet/FileNames.h"
#include "virtualstore/RuleEnv.h"

namespace {

const bool installed = [] {
  virtualstore::InstallRule({jet::kJournalSuffix, jet::kClearRecordSuffix});
  return true;
}();

}  // namespace
