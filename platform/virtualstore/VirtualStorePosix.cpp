#include "virtualstore/VirtualStore.h"

// No system but Windows redirects writes to per-user copies.

namespace virtualstore {

namespace {

class NoRedirection : public System {
 public:
  bool Redirected() override { return false; }
  bool MayWrite(const std::string& /*path*/) override { return true; }
};

System* g_testing = nullptr;

}  // namespace

System& CurrentSystem() {
  static NoRedirection system;
  return g_testing != nullptr ? *g_testing : system;
}

void SetSystemForTesting(System* system) { g_testing = system; }

std::vector<Copy> CopiesOf(const std::string& /*path*/) { return {}; }

std::optional<sys::Error> ChangeRefusal(const std::string& /*path*/) { return std::nullopt; }

std::optional<sys::Error> CreateRefusal(const std::string& /*path*/) { return std::nullopt; }

}  // namespace virtualstore
