// The save of a whole file where there is no other saver to keep out: files
// in memory, one process. The system versions override it.

#include <string>

#include "system/Env.h"
#include "system/Error.h"

namespace sys {

namespace {

class PlainSaveHold : public SaveHold {
 public:
  PlainSaveHold(Env& env, std::string target) : env_(env), target_(std::move(target)) {}

  std::optional<std::string> Current() override {
    if (!env_.Exists(target_)) return std::nullopt;
    std::unique_ptr<File> file;
    try {
      file = env_.Open(target_, Access::kReadWrite);
    } catch (const Error& e) {
      if (e.code() == Error::Code::kReadOnly) throw Error(e.code(), Tr("the file is read-only"));
      throw;
    }
    std::string bytes(static_cast<std::size_t>(file->Size()), '\0');
    file->Read(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
  }

  // ".Option.ini.tmp" beside "Option.ini", numbered past any left by a crash.
  std::unique_ptr<File> CreateTemporary(std::string* name) override {
    const std::size_t slash = target_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    for (int n = 0;; ++n) {
      *name = folder + "." + base + (n == 0 ? "" : "." + std::to_string(n)) + ".tmp";
      if (!env_.Exists(*name)) return env_.Create(*name);
    }
  }

 private:
  Env& env_;
  std::string target_;
};

}  // namespace

std::optional<std::string> Env::ReadSmallFile(const std::string& path) {
  try {
    const std::unique_ptr<File> file = Open(path, Access::kReadOnly);
    const std::uint64_t size = file->Size();
    std::string bytes;
    if (size >= bytes.max_size()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(size));
    file->Read(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::unique_ptr<SaveHold> Env::HoldForSave(const std::string& target, Deadline /*deadline*/) {
  return std::make_unique<PlainSaveHold>(*this, target);
}

}  // namespace sys
