#include <atomic>

#include "system/Env.h"
#include "system/Error.h"

namespace sys {

namespace {

std::atomic<Env*> installed{nullptr};

#ifdef _WIN32
// What the system's files are on Windows until a program installs its rule
// for the per-user copies: readable, never changed. A program that forgot
// the rule would otherwise change a file that the card-issuing client, kept
// on its per-user copy, never reads.
class UnruledEnv : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;

  std::unique_ptr<File> Open(const std::string& path, Access access) override {
    if (access != Access::kReadOnly) Refuse();
    return EnvWrapper::Open(path, access);
  }
  std::unique_ptr<File> Create(const std::string& /*path*/) override { Refuse(); }
  void Remove(const std::string& /*path*/) override { Refuse(); }
  void Rename(const std::string& /*from*/, const std::string& /*to*/) override { Refuse(); }
  std::unique_ptr<SaveHold> HoldForSave(const std::string& /*target*/, Deadline /*deadline*/) override { Refuse(); }
  void RenameOver(const std::string& /*from*/, const std::string& /*to*/, Deadline /*deadline*/) override { Refuse(); }

 private:
  [[noreturn]] static void Refuse() {
    throw Error(Error::Code::kVirtualized,
                Tr("no rule for Windows' per-user copies is installed, so no file is changed"));
  }
};
#endif

Env* Unruled() {
#ifdef _WIN32
  static UnruledEnv* env = new UnruledEnv(*Env::System());
  return env;
#else
  return Env::System();
#endif
}

}  // namespace

Env* Env::Default() {
  Env* env = installed.load();
  return env != nullptr ? env : Unruled();
}

void Env::Install(Env* env) { installed.store(env); }

}  // namespace sys
