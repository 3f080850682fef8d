#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ErrorOf.h"
#include "FileBytes.h"
#include "TempFolder.h"
#include "system/Error.h"

namespace jet::test {

namespace fs = std::filesystem;

// The helpers every test shares, under the names the engine's tests use.
using tarvex::test::ErrorOf;
using tarvex::test::ReadFile;
using tarvex::test::TempFolder;
using tarvex::test::WriteFile;

// The code of the error `action` threw, and its text in `message` when one is
// asked for; a failure of the test when it went through.
sys::Error::Code CodeOf(const std::function<void()>& action, std::string* message = nullptr);

// The folder of real Access databases, or empty when ../shared is absent.
// The environment variable TARVEX_SHARED_DIR names another shared folder.
fs::path FixtureDir();
std::vector<std::string> FixtureNames();  // file names, sorted

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs argv[0] found on PATH (or given as a path), without a shell. Line
// ends in the output are "\n", as a text-mode reader gets them on Windows too.
RunResult Run(const std::vector<std::string>& argv);
// The system's own words for a missing file, as the engine passes them on.
std::string NoSuchFileText();
bool OnPath(const std::string& program);

// Independent readers.
bool HaveMdbTools();
bool HaveMdbReader();
std::vector<std::string> MdbTables(const fs::path& file);  // user tables
// All rows of a table as mdb-export writes them, rows ended by a separator
// that no text in the fixtures contains.
std::string MdbExport(const fs::path& file, const std::string& table);
std::size_t CountExportedRows(const std::string& exported);
// {"table name" -> JSON text of that table} as mdb-reader reads the file.
std::map<std::string, std::string> MdbReaderTables(const fs::path& file);

}  // namespace jet::test
