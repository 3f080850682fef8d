// Both programs as a supporter meets them: `--version` names the build the
// same way in both, `tarvex-jet --help` shows the usage, and on Windows the
// version resource and manifest that Explorer shows agree with them and hold
// no word that makes Windows take the program for an installer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "TarvexVersion.h"
#include "TestSupport.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

namespace test = jet::test;

const std::string kVersionLine = "Tarvex " TARVEX_VERSION " (commit " TARVEX_COMMIT ")";

struct Program {
  const char* name;
  const char* path;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const std::array<Program, 2> kPrograms = {{{"Tarvex", TARVEX_PROGRAM}, {"tarvex_jet", TARVEX_JET_TOOL}}};

class EachProgram : public ::testing::TestWithParam<Program> {};

// Tarvex answers before it needs a display: on Linux there is none here.
TEST_P(EachProgram, PrintsTheVersionAndTheCommitAndExitsZero) {
#if !defined(_WIN32)
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
#endif
  const auto run = test::Run({GetParam().path, "--version"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kVersionLine + "\n");
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& param) {
                           return std::string(param.param.name);
                         });

TEST(Version, IsTheProjectsWithACommit) {
  EXPECT_EQ(std::string(TARVEX_VERSION_QUAD).rfind(TARVEX_VERSION ".", 0), 0U) << TARVEX_VERSION_QUAD;
  const std::string commit = TARVEX_COMMIT;
  EXPECT_TRUE(commit == "unknown" ||
              (commit.size() >= 7 && commit.find_first_not_of("0123456789abcdef") == std::string::npos))
      << commit;
}

TEST(TarvexJet, HelpPrintsTheUsageOnStandardOutputAndExitsZero) {
  const auto run = test::Run({TARVEX_JET_TOOL, "--help"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("usage: tarvex-jet COMMAND ARGS...\n", 0), 0U) << run.out;
  for (const char* command : {"info", "exec", "undo", "create-sample", "--help", "--version"}) {
    EXPECT_NE(run.out.find(std::string("  tarvex-jet ") + command), std::string::npos) << command;
  }
  EXPECT_EQ(run.err, "");
  // The same text as a wrong command line gets, there on standard error.
  const auto wrong = test::Run({TARVEX_JET_TOOL, "--frobnicate"});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(wrong.err, run.out);
  EXPECT_EQ(wrong.out, "");
}

#if !defined(_WIN32)
// Where the commit comes from when the sources are no clone: a release's
// source archive names it in its folder, anything else is "unknown".
TEST(WriteVersion, TakesTheCommitFromAReleaseFolderName) {
  struct Case {
    const char* folder;
    const char* commit;
  };
  for (const Case& c : {Case{"tarvex-1.0.0-0123456789ab", "0123456789ab"},
                        Case{"tarvex-2.10.3-abcdef1", "abcdef1"}, Case{"tarvex-1.0.0", "unknown"},
                        Case{"tarvex-1.0.0-XYZ", "unknown"}, Case{"sources", "unknown"}}) {
    test::TempFolder dir;
    const auto source = dir.path() / c.folder;
    std::filesystem::create_directories(source);
    const auto header = dir.path() / "TarvexVersion.h";
    const auto run = test::Run({TARVEX_CMAKE, "-DSOURCE_DIR=" + source.string(), "-DVERSION=1.2.3",
                                "-DOUTPUT=" + header.string(), "-P", TARVEX_WRITE_VERSION});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto bytes = test::ReadFile(header);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(std::string("#define TARVEX_COMMIT \"") + c.commit + "\"\n"), std::string::npos)
        << c.folder << "\n" << text;
    EXPECT_NE(text.find("#define TARVEX_VERSION_QUAD \"1.2.3.0\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#define TARVEX_VERSION_NUMBERS 1,2,3,0\n"), std::string::npos) << text;
    // Nothing of the machine or the moment: the path is not in it.
    EXPECT_EQ(text.find(dir.path().string()), std::string::npos) << text;
  }
}
#endif

#if defined(_WIN32)
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The words that make Windows run a 32-bit program without an execution level
// as an installer, as administrator: then it is never redirected as the
// card-issuing client is (README, Windows).
const std::array<const char*, 4> kInstallerWords = {"install", "setup", "update", "patch"};

void ExpectNoInstallerWord(const std::string& text, const std::string& where) {
  for (const char* word : kInstallerWords) {
    EXPECT_EQ(Lower(text).find(word), std::string::npos) << where << " says " << word << ": " << text;
  }
}

class VersionResource {
 public:
  explicit VersionResource(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(Wide(path).c_str(), &ignored);
    data_.resize(size);
    if (size == 0 || !GetFileVersionInfoW(Wide(path).c_str(), 0, size, data_.data())) data_.clear();
  }
  bool Present() const { return !data_.empty(); }

  const VS_FIXEDFILEINFO* Fixed() const {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

  // A string of the US English, Unicode block; "<none>" when it is missing.
  std::string String(const char* key) const {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + Wide(key);
    if (!VerQueryValueW(data_.data(), query.c_str(), &value, &length)) return "<none>";
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Narrow(text);
  }

 private:
  std::vector<unsigned char> data_;
};

// A resource of the program, read as data without running it.
std::string ResourceText(const std::string& path, LPCWSTR type, WORD id) {
  HMODULE module = LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return {};
  std::string text;
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type)) {
    const DWORD size = SizeofResource(module, found);
    if (HGLOBAL loaded = LoadResource(module, found)) {
      const char* bytes = static_cast<const char*>(LockResource(loaded));
      if (bytes) text.assign(bytes, size);
    }
  }
  FreeLibrary(module);
  return text;
}

std::string FileName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

TEST_P(EachProgram, CarriesTheVersionExplorerShows) {
  const std::string path = GetParam().path;
  const VersionResource resource(path);
  ASSERT_TRUE(resource.Present()) << path << " has no version resource";
  const VS_FIXEDFILEINFO* fixed = resource.Fixed();
  ASSERT_NE(fixed, nullptr);
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(std::string(numbers), TARVEX_VERSION_QUAD);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(resource.String("FileVersion"), TARVEX_VERSION_QUAD);
  EXPECT_EQ(resource.String("ProductName"), "Tarvex");
  EXPECT_EQ(resource.String("OriginalFilename"), FileName(path));
  EXPECT_NE(resource.String("FileDescription"), "<none>");
  // What the program itself says about its build.
  const auto run = test::Run({path, "--version"});
  EXPECT_EQ("Tarvex " + resource.String("ProductVersion") + "\n", run.out);

  // The manifest names the same version.
  const std::string manifest = ResourceText(path, MAKEINTRESOURCEW(24), 1);
  ASSERT_FALSE(manifest.empty()) << path << " has no manifest";
  EXPECT_NE(manifest.find("version=\"" TARVEX_VERSION_QUAD "\" processorArchitecture=\"x86\""),
            std::string::npos)
      << manifest;
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos) << manifest;

  ExpectNoInstallerWord(FileName(path), "the file name");
  for (const char* key : {"Comments", "CompanyName", "FileDescription", "FileVersion", "InternalName",
                          "LegalCopyright", "LegalTrademarks", "OriginalFilename", "PrivateBuild",
                          "ProductName", "ProductVersion", "SpecialBuild"}) {
    ExpectNoInstallerWord(resource.String(key), key);
  }
  const auto description = manifest.find("<description>");
  if (description != std::string::npos) {
    ExpectNoInstallerWord(manifest.substr(description, manifest.find("</description>") - description),
                          "the manifest's description");
  }
}

#pragma pack(push, 2)
struct IconDirectoryEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// The icon of the windows and the taskbar, in every size Windows asks for.
TEST(TarvexExe, HasItsOwnIconInEverySizeWindowsAsksFor) {
  const std::string group = ResourceText(TARVEX_PROGRAM, MAKEINTRESOURCEW(14), 1);
  ASSERT_GE(group.size(), 6U) << "Tarvex.exe has no icon 1";
  WORD count = 0;
  std::memcpy(&count, group.data() + 4, sizeof count);
  ASSERT_EQ(group.size(), 6U + count * sizeof(IconDirectoryEntry));
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    IconDirectoryEntry entry{};
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.bits, 32);
    sizes.push_back(entry.width == 0 ? 256 : entry.width);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
  // The system makes an icon of it at the sizes the window classes ask for.
  HMODULE module = LoadLibraryExW(Wide(TARVEX_PROGRAM).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  for (int size : {16, 32}) {
    HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
    EXPECT_NE(icon, nullptr) << size;
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
  FreeLibrary(module);
}
#endif

}  // namespace
