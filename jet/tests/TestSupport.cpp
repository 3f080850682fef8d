/*
 * Runs external programs for the tests and reads what independent readers (mdbtools, a Node script
 * using mdb-reader) say about a database file, beside fixture lookup and error-code capture. Run
 * starts a child without a shell, with both output streams piped, in one form per platform.
 * MdbTables, MdbExport and MdbReaderTables each call Run, throw std::runtime_error on a nonzero
 * exit and parse the output. HaveMdbTools and HaveMdbReader check through OnPath whether those
 * readers can be called at all. FixtureDir decides where fixture files are found, and FixtureNames
 * lists them.
 */
#include "TestSupport.h"

#if defined(_WIN32)
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the child gets this process's environment.
extern char** environ;
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace jet::test {

namespace {

// Given to mdb-export as its row separator; CountExportedRows counts rows by finding it.
constexpr char kRowSeparator[] = "\x1e<end-of-row>\x1e";

#if defined(_WIN32)
// Reads until ReadFile fails or returns no bytes, which happens once every write end of the pipe
// is closed and the data is drained.
std::string Slurp(HANDLE pipe) {
  std::string text;
  std::array<char, 65536> buffer{};
  DWORD n = 0;
  while (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0) {
    text.append(buffer.data(), n);
  }
  return text;
}

// Drops a carriage return only where a line feed follows, so "a\r\nb" becomes "a\nb" while a lone
// \r stays.
std::string TextMode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

// Converts in two calls, the first for the length and the second into a buffer of that size; empty
// input returns at once.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

// One argument as the C run-time of the started program splits it again:
// quotes around it, backslashes doubled only where they come before a quote.
void AppendQuoted(const std::string& arg, std::wstring* line) {
  const std::wstring wide = Wide(arg);
  line->push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : wide) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A quote gets its preceding backslashes doubled plus one more to escape it, and any other
    // character keeps them as they are: for a, one backslash, a quote and b, the quote gets 1*2+1
    // = 3 backslashes before it.
    line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(backslashes * 2, L'\\');
  line->push_back(L'"');
}
#else
// Reads until read returns 0 at end of file or -1 on error.
std::string Slurp(int fd) {
  std::string text;
  std::array<char, 65536> buffer{};
  ssize_t n = 0;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) text.append(buffer.data(), static_cast<std::size_t>(n));
  return text;
}
#endif

// Skips one JSON value starting at `i` (strings with escapes included).
std::size_t SkipValue(const std::string& s, std::size_t i) {
  int depth = 0;
  bool in_string = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') {
        in_string = false;
        // A string closing at depth 0 is a whole value, such as a key; the returned index is just
        // past its quote.
        if (depth == 0) return i + 1;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',')) {
      // A bare value such as a number ends at the next comma at depth 0, which is not consumed; at
      // the end of the text the size is returned.
      return i;
    }
  }
  return i;
}

}  // namespace

sys::Error::Code CodeOf(const std::function<void()>& action, std::string* message) {
  const auto error = ErrorOf<sys::Error>(action);
  // When action throws nothing, the test is marked failed and kIo is returned so callers still get
  // a code.
  if (!error) {
    ADD_FAILURE() << "no error";
    return sys::Error::Code::kIo;
  }
  if (message != nullptr) *message = error->what();
  return error->code();
}

fs::path FixtureDir() {
  // The environment may name another shared folder (or none, to see what
  // runs on a machine without one).
  const char* shared = std::getenv("TARVEX_SHARED_DIR");
  // The environment variable, when set, replaces the compiled-in TARVEX_SHARED_DIR; either way
  // fixtures/access is appended.
  const fs::path dir = fs::path(shared != nullptr ? shared : TARVEX_SHARED_DIR) / "fixtures" / "access";
  // Anything that is not a directory, a missing path included, yields an empty path, which callers
  // read as no fixtures.
  return fs::is_directory(dir) ? dir : fs::path();
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  const fs::path dir = FixtureDir();
  if (dir.empty()) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".mdb") names.push_back(entry.path().filename().string());
  }
  // Sorted because directory iteration order is unspecified, so tests see the same order
  // everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

#if defined(_WIN32)
RunResult Run(const std::vector<std::string>& argv) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) || !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    throw std::runtime_error("pipe failed");
  }
  // Only the child inherits the write ends; the read ends stay with the parent.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  std::wstring line;
  for (const auto& a : argv) {
    if (!line.empty()) line.push_back(L' ');
    AppendQuoted(a, &line);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // Standard input is the parent's own; only output and error are captured.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  // The parent's copies of the write ends are closed so the pipes report end of data once the
  // child exits; left open, Slurp would wait forever.
  CloseHandle(out_write);
  CloseHandle(err_write);
  RunResult result;
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    // A start failure is reported in err, with exit_code left at -1.
    result.err = "cannot start " + argv[0];
    return result;
  }
  // Both pipes are drained at once, so a full one never stops the child.
  std::thread err_reader([&] { result.err = TextMode(Slurp(err_read)); });
  result.out = TextMode(Slurp(out_read));
  err_reader.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  // Waited on only after both pipes have reached their end; then the exit code is read.
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return result;
}

std::string NoSuchFileText() {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8;
  if (length != 0 && text != nullptr) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
  }
  if (text != nullptr) LocalFree(text);
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ')) utf8.pop_back();
  return utf8;
}

// Only programs with the .exe ending run here; the independent readers are
// Linux programs (mdbtools) or scripts (Node), found only where installed so.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  std::string dir;
  std::error_code ignored;
  while (std::getline(dirs, dir, ';')) {
    // Each ';'-separated entry is tried with .exe appended; empty entries are skipped and lookup
    // errors count as not found.
    if (!dir.empty() && fs::is_regular_file(fs::u8path(dir) / (program + ".exe"), ignored)) return true;
  }
  return false;
}
#else
RunResult Run(const std::vector<std::string>& argv) {
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  if (::pipe(out.data()) != 0 || ::pipe(err.data()) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr become the write ends, and its copies of the read ends are
  // closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH when args[0] holds no slash; args ends with a null pointer as exec
  // requires.
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends were closed just above, so each Slurp ends when the child's output
  // does.
  RunResult result;
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    result.err = "cannot start " + argv[0];
    return result;
  }
  // Output is small enough for the pipes except mdb-export and mdb-reader
  // dumps; read stdout first, then stderr (which those keep short).
  result.out = Slurp(out[0]);
  result.err = Slurp(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal reports 128 plus the signal number, so signal 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string NoSuchFileText() { return std::strerror(ENOENT); }

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // Entries are split on ':', and a program counts only if the file there is executable for this
    // process.
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}
#endif

bool HaveMdbTools() {
  // All three tools must be present.
  return OnPath("mdb-export") && OnPath("mdb-tables") && OnPath("mdb-count");
}

bool HaveMdbReader() {
  const fs::path script(TARVEX_MDB_READER_DUMP);
  // The dump script must exist and have mdb-reader installed in a node_modules folder beside it.
  return OnPath("node") && fs::exists(script) &&
         fs::exists(script.parent_path() / "node_modules" / "mdb-reader");
}

std::vector<std::string> MdbTables(const fs::path& file) {
  const RunResult r = Run({"mdb-tables", "-1", file.string()});
  // A failing tool throws with its error text; the output is read one name per line, with blank
  // lines dropped.
  if (r.exit_code != 0) throw std::runtime_error("mdb-tables failed: " + r.err);
  std::vector<std::string> tables;
  std::stringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) tables.push_back(line);
  }
  return tables;
}

std::string MdbExport(const fs::path& file, const std::string& table) {
  const RunResult r = Run({"mdb-export", "-R", kRowSeparator, file.string(), table});
  if (r.exit_code != 0) throw std::runtime_error("mdb-export failed on " + table + ": " + r.err);
  return r.out;
}

std::size_t CountExportedRows(const std::string& exported) {
  // The header line is ended by the separator too.
  std::size_t count = 0;
  for (std::size_t at = exported.find(kRowSeparator); at != std::string::npos;
       at = exported.find(kRowSeparator, at + 1)) {
    ++count;
  }
  // The header line's separator is not a row: a header plus 3 rows has 4 separators and gives 3,
  // and text without any gives 0.
  return count == 0 ? 0 : count - 1;
}

std::map<std::string, std::string> MdbReaderTables(const fs::path& file) {
  const RunResult r = Run({"node", TARVEX_MDB_READER_DUMP, file.string()});
  if (r.exit_code != 0) throw std::runtime_error("mdb-reader failed: " + r.err);
  std::map<std::string, std::string> tables;
  const std::string& s = r.out;
  // Parsing starts at the first object holding tables; 11 is the length of that marker, so i lands
  // on the first key's quote.
  std::size_t i = s.find("{\"tables\":{");
  if (i == std::string::npos) throw std::runtime_error("unexpected mdb-reader output");
  i += 11;
  // Each pass reads a quoted key, skips exactly one character for the ':' (no whitespace is
  // expected) and keeps the raw JSON text of the value; the loop stops at the closing brace of the
  // tables object.
  while (i < s.size() && s[i] == '"') {
    const std::size_t key_end = SkipValue(s, i);
    // For "ab" starting at i, SkipValue returns i + 4, and the key is the 2 characters between the
    // quotes.
    const std::string key = s.substr(i + 1, key_end - i - 2);
    const std::size_t value_start = key_end + 1;  // past ':'
    const std::size_t value_end = SkipValue(s, value_start);
    tables[key] = s.substr(value_start, value_end - value_start);
    i = value_end;
    if (i < s.size() && s[i] == ',') ++i;
  }
  return tables;
}

}  // namespace jet::test
