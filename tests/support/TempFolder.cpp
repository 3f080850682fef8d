#include "TempFolder.h"

#include <random>
#include <sstream>
#include <system_error>

namespace tarvex::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // A name no other test, or test program running beside this one, has
  // taken: the folder is made only where nothing stood.
  std::random_device random;
  const auto base = fs::temp_directory_path();
  for (;;) {
    std::ostringstream name;
    name << "tarvex-test-" << std::hex << random() << random();
    path_ = base / name.str();
    if (fs::create_directory(path_)) break;
  }
}

TempFolder::~TempFolder() {
  // Tests take write bits away; give them back so everything can go.
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::set<std::string> TempFolder::Names() const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace tarvex::test
