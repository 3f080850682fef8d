#include "Save.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "system/Error.h"
#include "system/WideText.h"

// Paths arrive in UTF-8, as everywhere in the program, and go to the wide
// (UTF-16) calls, so that a folder name outside the ANSI code page works.
//
// Saves are kept apart by a named mutex, not by a lock on the file: Windows
// will not rename a file over one that any handle still has open (whatever
// the sharing mode, and Wine copies this), so a saver cannot hold a lock on
// the original across the rename, and a waiter holding the file open would
// make every rename fail. The mutex is machine-wide and named after the full
// path, so every saver of one file in any process waits for the same one.

namespace sys::save {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a save carries over from the old file to the new one.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&&) = delete;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  bool Close() {
    const bool ok = !valid() || CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
    Close();
    h_ = h;
  }

 private:
  HANDLE h_;
};

std::wstring FolderOf(const std::wstring& fullPath) {
  const auto slash = fullPath.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : fullPath.substr(0, slash);
}

std::wstring BaseNameOf(const std::wstring& fullPath) {
  const auto slash = fullPath.find_last_of(L"\\/");
  return slash == std::wstring::npos ? fullPath : fullPath.substr(slash + 1);
}

// A file larger than one string can hold (in a 32-bit program, 2 GB) is
// refused before reading, not wrapped or read until memory runs out.
bool ReadAll(HANDLE file, std::string* out) {
  out->clear();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return false;
  if (static_cast<std::uint64_t>(size.QuadPart) >= out->max_size()) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return false;
    if (n == 0) return true;
    out->append(buffer, n);
  }
}

// Opens an existing regular file for reading; devices (CON, NUL, pipes) and
// folders are refused, a device with ERROR_BAD_FILE_TYPE as the last error.
Handle OpenForReading(const std::wstring& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.valid() && GetFileType(file.get()) != FILE_TYPE_DISK) {
    file.Reset();
    SetLastError(ERROR_BAD_FILE_TYPE);
  }
  return file;
}

// A link is saved through, as the profile functions write through one: the
// file it ends at is replaced, and the link stays.
std::optional<std::wstring> ResolveLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  Handle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;  // dangling: nothing to save into
  std::wstring target(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file.get(), target.data(), static_cast<DWORD>(target.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < target.size()) {
      target.resize(length);
      return target;
    }
    target.resize(length + 1);
  }
}

// FNV-1a over the path with letters folded, as Windows compares file names.
std::wstring MutexNameFor(const std::wstring& fullPath) {
  std::wstring folded = fullPath;
  CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : folded) {
    hash ^= static_cast<std::uint64_t>(c == L'/' ? L'\\' : c);
    hash *= 1099511628211ull;
  }
  wchar_t hex[17];
  for (int i = 15; i >= 0; --i) {
    hex[i] = L"0123456789abcdef"[hash & 0xF];
    hash >>= 4;
  }
  hex[16] = L'\0';
  return std::wstring(L"tarvex-profile-save-") + hex;
}

// Holds the save mutex of one file; waits for it until the deadline.
class SaveMutex {
 public:
  explicit SaveMutex(const std::wstring& fullPath) {
    const std::wstring name = MutexNameFor(fullPath);
    // Global: savers in other sessions of the same machine see it too. A
    // process that may not create global objects falls back to its session.
    mutex_.Reset(CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str()));
    if (!mutex_.valid()) mutex_.Reset(CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str()));
  }
  ~SaveMutex() {
    if (held_) ReleaseMutex(mutex_.get());
  }
  SaveMutex(const SaveMutex&) = delete;
  SaveMutex& operator=(const SaveMutex&) = delete;

  bool Acquire(Clock::time_point deadline) {
    if (!mutex_.valid()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    // An abandoned mutex belonged to a saver that died; its rename either
    // happened or not, so the file is whole and the save can go on.
    const DWORD result = WaitForSingleObject(mutex_.get(), wait);
    held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return held_;
  }

 private:
  Handle mutex_;
  bool held_ = false;
};

// The system's words for `error` after `what`; kInUse for a file another
// program holds.
Error Refusal(const Text& what, DWORD error) {
  std::string words = SystemWords(error);
  if (words.empty()) words = Tr("error %1", static_cast<unsigned long>(error)).In(UserLanguage());
  const Error::Code code = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? Error::Code::kInUse
                           : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Error::Code::kNotFound
                                                                                             : Error::Code::kIo;
  return Error(code, Tr("%1: %2", what, words), words);
}

Error RefusalWithLastError(const Text& what) { return Refusal(what, GetLastError()); }

std::wstring TemporaryNameBeside(const std::wstring& path) {
  static std::atomic<unsigned> counter{0};
  return FolderOf(path) + L"\\." + BaseNameOf(path) + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter.fetch_add(1)) + L".tmp";
}

bool FolderExists(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The save mutex held, and what the old file's replacement keeps of it: its
// attributes and its access list.
class WindowsSaveHold : public SaveHold {
 public:
  WindowsSaveHold(std::wstring path, Deadline deadline) : path_(std::move(path)), mutex_(path_) {
    if (!mutex_.Acquire(deadline)) {
      throw Error(Error::Code::kInUse, Tr("another save of the file did not finish in time"));
    }
  }

  std::optional<std::string> Current() override {
    const DWORD attributes = GetFileAttributesW(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
      throw RefusalWithLastError(Tr("the file"));  // a missing folder is refused
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw Error(Error::Code::kNotRegularFile, Tr("Is a directory"));
    if (ReadOnlyFile(attributes)) throw Error(Error::Code::kReadOnly, Tr("the file is read-only"));
    Handle file = OpenForReading(path_);
    if (!file.valid() && GetLastError() == ERROR_BAD_FILE_TYPE) {
      throw Error(Error::Code::kNotRegularFile, Tr("not a regular file"));
    }
    if (!file.valid()) throw RefusalWithLastError(Tr("cannot open the file"));
    std::string bytes;
    if (!ReadAll(file.get(), &bytes)) throw RefusalWithLastError(Tr("cannot read the file"));
    attributes_ = attributes & kKeptAttributes;

    DWORD needed = 0;
    constexpr SECURITY_INFORMATION kWhat = DACL_SECURITY_INFORMATION;
    GetFileSecurityW(path_.c_str(), kWhat, nullptr, 0, &needed);
    if (needed != 0) {
      security_.resize(needed);
      if (!GetFileSecurityW(path_.c_str(), kWhat, security_.data(), needed, &needed)) security_.clear();
    }
    return bytes;
  }

  // Hidden until it has the old file's attributes, so that one left by a
  // crash does not show beside Option.ini.
  std::unique_ptr<File> CreateTemporary(std::string* name) override {
    const std::wstring temp = TemporaryNameBeside(path_);
    const HANDLE handle =
        CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw RefusalWithLastError(Tr("cannot write the new contents"));
    *name = Utf8(temp);
    return OpenedFile(handle);
  }

  void KeepOnClosedTemporary(const std::string& name) override {
    const std::optional<std::wstring> temp = Wide(name);
    if (!temp || !SetFileAttributesW(temp->c_str(), attributes_ != 0 ? attributes_ : FILE_ATTRIBUTE_NORMAL)) {
      throw RefusalWithLastError(Tr("cannot write the new contents"));
    }
  }

  // The old access list goes on only now: one that does not let this
  // process delete the file would have stranded the temporary. Without the
  // right to change it the new file keeps the folder's, as a file rewritten
  // by hand would.
  void KeepAfterRename() override {
    if (!security_.empty()) SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, security_.data());
  }

 private:
  std::wstring path_;
  SaveMutex mutex_;
  DWORD attributes_ = FILE_ATTRIBUTE_ARCHIVE;
  std::vector<std::uint8_t> security_;  // the access list, when it could be read
};

}  // namespace

std::string TargetOf(const std::string& path) {
  const std::optional<std::wstring> wide = Wide(path);
  if (!wide || wide->empty()) throw Error(Error::Code::kNotFound, Tr("the file name is not valid"));
  const std::optional<std::wstring> target = ResolveLink(FullPath(*wide));
  if (!target) throw Error(Error::Code::kNotFound, Tr("the link's target does not exist"));
  if (!FolderExists(FolderOf(*target))) throw Error(Error::Code::kNotFound, Tr("the folder does not exist"));
  return Utf8(*target);
}

std::unique_ptr<SaveHold> Hold(const std::string& target, Deadline deadline) {
  const std::optional<std::wstring> wide = Wide(target);
  if (!wide) throw Error(Error::Code::kNotFound, Tr("the file name is not valid"));
  return std::make_unique<WindowsSaveHold>(*wide, deadline);
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  const std::optional<std::wstring> wide = Wide(path);
  if (!wide || wide->empty()) return std::nullopt;
  Handle file = OpenForReading(*wide);
  if (!file.valid()) return std::nullopt;
  std::string bytes;
  if (!ReadAll(file.get(), &bytes)) return std::nullopt;
  return bytes;
}

}  // namespace sys::save
