// Linked into test programs: the rule goes in before main, as the programs
// install it first thing.

#include "virtualstore/RuleEnv.h"

namespace {

const bool installed = [] {
  virtualstore::InstallRule();
  return true;
}();

}  // namespace
