#pragma once

// The rule of VirtualStore.h as the programs' choice: a wrapper around the
// system's files that Tarvex and tarvex-jet install at start-up
// (sys::Env::Install), so that the engine and the settings' save below
// never decide it themselves. On Windows the system's files refuse every
// change until a rule is installed.

#include <string>

#include "system/Env.h"

namespace virtualstore {

class RuleEnv : public sys::EnvWrapper {
 public:
  using sys::EnvWrapper::EnvWrapper;

  // Opening for writing is what makes a per-user copy: checked before.
  std::unique_ptr<sys::File> Open(const std::string& path, sys::Access access) override;
  // A change's journal, and the clear's record it becomes (`-undo`).
  std::unique_ptr<sys::File> Create(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  // Before the save holds anything.
  std::string SaveTargetOf(const std::string& path) override;
};

// The rule over the system's files, installed as sys::Env::Default() for the
// rest of the run.
void InstallRule();

}  // namespace virtualstore
