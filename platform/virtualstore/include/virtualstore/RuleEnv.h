#pragma once

// The rule of VirtualStore.h as the programs' choice: a wrapper around the
// system's files that Tarvex and tarvex-jet install at start-up
// (sys::Env::Install), so that the engine and the settings' save below
// never decide it themselves. On Windows the system's files refuse every
// change until a rule is installed.

#include <string>
#include <string_view>

#include "system/Env.h"

namespace virtualstore {

// How the engine names the files a change makes beside the client's file
// (jet/FileNames.h): the rule stands below the engine, so the programs hand
// the names over. Texts that last as long as the program, as the engine's
// constants do.
struct ChangeFiles {
  std::string_view journal_suffix;  // a change's journal, e.g. "-journal"
  std::string_view record_suffix;   // the record of a clear the journal becomes, e.g. "-undo"
};

class RuleEnv : public sys::EnvWrapper {
 public:
  RuleEnv(sys::Env& base, ChangeFiles names) : sys::EnvWrapper(base), names_(names) {}

  // Opening for writing is what makes a per-user copy: checked before.
  std::unique_ptr<sys::File> Open(const std::string& path, sys::Access access) override;
  // A change's journal, and the clear's record it becomes.
  std::unique_ptr<sys::File> Create(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  // Before the save holds anything.
  std::string SaveTargetOf(const std::string& path) override;

 private:
  ChangeFiles names_;
};

// The rule over the system's files, installed as sys::Env::Default() for the
// rest of the run; a refusal of a per-user copy without advice of its own
// (kVirtualized) then tells the person at the PC what it means for the
// card-issuing client.
void InstallRule(ChangeFiles names);

}  // namespace virtualstore
