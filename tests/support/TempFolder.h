#pragma once

// A fresh folder for one test (or one test program), removed with everything
// in it afterwards.

#include <filesystem>
#include <set>
#include <string>

namespace tarvex::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // The folder with a trailing separator, as the application directory is.
  std::string Directory() const { return (path_ / "").string(); }

  // Names of everything in the folder (to see that no temporary file stays).
  std::set<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

}  // namespace tarvex::test
