#include "virtualstore/RuleEnv.h"

#include "system/Error.h"
#include "virtualstore/VirtualStore.h"

namespace virtualstore {

namespace {

void Check(const std::optional<sys::Error>& refusal) {
  if (refusal) throw *refusal;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::unique_ptr<sys::File> RuleEnv::Open(const std::string& path, sys::Access access) {
  if (access != sys::Access::kReadOnly) Check(ChangeRefusal(path));
  return EnvWrapper::Open(path, access);
}

// A journal goes where every user's recovery finds it, and so does the
// record the clear retires it into: both are checked before the journal
// exists, so that a refusal comes before anything is written.
std::unique_ptr<sys::File> RuleEnv::Create(const std::string& path) {
  Check(CreateRefusal(path));
  const std::string_view journal = names_.journal_suffix;
  if (!journal.empty() && EndsWith(path, journal)) {
    Check(CreateRefusal(path.substr(0, path.size() - journal.size()) + std::string(names_.record_suffix)));
  }
  return EnvWrapper::Create(path);
}

void RuleEnv::Rename(const std::string& from, const std::string& to) {
  Check(CreateRefusal(to));
  EnvWrapper::Rename(from, to);
}

std::string RuleEnv::SaveTargetOf(const std::string& path) {
  std::string target = EnvWrapper::SaveTargetOf(path);
  Check(ChangeRefusal(path));
  return target;
}

std::string WhyNotChange(const std::string& path) {
  const std::optional<sys::Error> refusal = ChangeRefusal(path);
  return refusal ? refusal->message().English() : std::string();
}

std::string WhyNotCreate(const std::string& path) {
  const std::optional<sys::Error> refusal = CreateRefusal(path);
  return refusal ? refusal->message().English() : std::string();
}

void InstallRule(ChangeFiles names) {
  static RuleEnv* rule = new RuleEnv(*sys::Env::System(), names);
  sys::Error::SetAdvice(sys::Error::Code::kVirtualized,
                        sys::Tr("Windows would keep this change of %1 in a copy for this user only, which the "
                                "card-issuing client does not read; nothing was changed. Contact support."));
  sys::Env::Install(rule);
}

}  // namespace virtualstore
