#include <windows.h>
#include <userenv.h>

#include <cwctype>

#include "rtl/WideText.h"
#include "system/Text.h"
#include "virtualstore/VirtualStore.h"

namespace virtualstore {

using rtl::FullPath;
using rtl::Utf8;
using rtl::Wide;

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE* out() { return &h_; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

class WindowsSystem : public System {
 public:
  bool Redirected() override {
    Handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return false;
    DWORD enabled = 0;
    DWORD size = 0;
    // Systems without virtualization (and Wine) say no or fail: no copy is made.
    return GetTokenInformation(token.get(), TokenVirtualizationEnabled, &enabled, sizeof enabled, &size) &&
           enabled != 0;
  }

  // Any failure counts as "may not": the question is only asked of a
  // redirected process, whose change would then be refused rather than
  // land in a copy.
  bool MayWrite(const std::string& path) override {
    const std::wstring name = Wide(path);
    constexpr SECURITY_INFORMATION kWhat =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(name.c_str(), kWhat, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<std::uint8_t> security(needed);
    if (!GetFileSecurityW(name.c_str(), kWhat, security.data(), needed, &needed)) return false;
    Handle process_token;
    Handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, process_token.out()) ||
        !DuplicateToken(process_token.get(), SecurityImpersonation, token.out())) {
      return false;
    }
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD wanted = FILE_WRITE_DATA;
    MapGenericMask(&wanted, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privileges_size = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!AccessCheck(security.data(), token.get(), wanted, &mapping, &privileges, &privileges_size, &granted,
                     &allowed)) {
      return false;
    }
    return allowed != FALSE;
  }
};

System* g_testing = nullptr;

// "C:\Program Files (x86)\Client\Client.mdb" -> "\Program Files (x86)\Client\Client.mdb":
// where a copy lies under a VirtualStore folder. Only files on a drive
// letter are copied.
std::wstring PathInStore(const std::string& path) {
  const std::wstring full = FullPath(Wide(path));
  if (full.size() < 3 || full[1] != L':' || (full[2] != L'\\' && full[2] != L'/') || !std::iswalpha(full[0])) {
    return {};
  }
  return full.substr(2);
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring ProfilesFolder() {
  DWORD size = 0;
  GetProfilesDirectoryW(nullptr, &size);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  if (!GetProfilesDirectoryW(folder.data(), &size)) return {};
  folder.resize(wcslen(folder.c_str()));
  return folder;
}

// This user's copy, where a redirected write of this process would go.
std::wstring OwnCopy(const std::wstring& in_store) {
  wchar_t local[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(local) + L"\\VirtualStore" + in_store;
}

}  // namespace

System& CurrentSystem() {
  static WindowsSystem system;
  return g_testing != nullptr ? *g_testing : system;
}

void SetSystemForTesting(System* system) { g_testing = system; }

std::vector<Copy> CopiesOf(const std::string& path) {
  std::vector<Copy> copies;
  const std::wstring in_store = PathInStore(path);
  const std::wstring profiles = ProfilesFolder();
  if (in_store.empty() || profiles.empty()) return copies;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((profiles + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return copies;
  do {
    const std::wstring user = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || user == L"." || user == L"..") continue;
    const std::wstring copy = profiles + L"\\" + user + L"\\AppData\\Local\\VirtualStore" + in_store;
    if (IsFile(copy)) copies.push_back({Utf8(user), Utf8(copy)});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return copies;
}

// Each refusal says in the advice what the person at the PC does about it,
// %1 being the client's file; the message keeps the copy's path for support.
std::optional<sys::Error> ChangeRefusal(const std::string& path) {
  System& system = CurrentSystem();
  if (!system.Redirected()) {
    const std::vector<Copy> copies = CopiesOf(path);
    if (copies.empty()) return std::nullopt;
    const Copy& copy = copies.front();
    return sys::Error(sys::Error::Code::kVirtualized,
                      sys::Tr("Windows keeps a copy of this file for user %1 (%2), and that user's client reads the "
                              "copy, not this file; run Tarvex as %1, without administrator rights",
                              copy.user, copy.path))
        .WithAdvice(sys::Tr("Nothing was changed: Windows keeps a separate copy of %1 for user %2, and that user's "
                            "card-issuing client reads the copy. Run Tarvex as %2, without administrator rights.",
                            "", copy.user));
  }
  const std::wstring in_store = PathInStore(path);
  if (in_store.empty() || IsFile(OwnCopy(in_store)) || !IsFile(Wide(path)) || system.MayWrite(path)) {
    return std::nullopt;
  }
  return sys::Error(sys::Error::Code::kVirtualized,
                    sys::Tr("this user may not change the file, so Windows would keep the change in a copy for this "
                            "user alone, which a client run with administrator rights never reads; run Tarvex the "
                            "way the client is run"))
      .WithAdvice(sys::Tr("Nothing was changed: this user may not change %1, and Windows would keep the change in a "
                          "copy that a client run as administrator never reads. Run Tarvex the way the client is "
                          "run."));
}

std::optional<sys::Error> CreateRefusal(const std::string& path) {
  const std::vector<Copy> copies = CopiesOf(path);
  if (!copies.empty()) {
    const Copy& copy = copies.front();
    return sys::Error(sys::Error::Code::kVirtualized,
                      sys::Tr("Windows keeps a copy of %1 for user %2 (%3), which only that user's programs see; "
                              "run Tarvex as %2, without administrator rights",
                              path, copy.user, copy.path))
        .WithAdvice(sys::Tr("Nothing was changed: Windows keeps a copy of a file that belongs with %1 for user %2, "
                            "where other users' programs never see it. Run Tarvex as %2, without administrator "
                            "rights.",
                            "", copy.user));
  }
  System& system = CurrentSystem();
  if (!system.Redirected() || PathInStore(path).empty()) return std::nullopt;
  const std::size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (system.MayWrite(folder)) return std::nullopt;
  return sys::Error(sys::Error::Code::kVirtualized,
                    sys::Tr("this user may not create %1, so Windows would put it in a copy for this user alone, "
                            "where another user's recovery never finds it; run Tarvex the way the client is run",
                            path))
      .WithAdvice(sys::Tr("Nothing was changed: this user may not create files beside %1, so Windows would put "
                          "them in a copy for this user alone, where other users' programs never find them. Run "
                          "Tarvex the way the client is run."));
}

}  // namespace virtualstore
