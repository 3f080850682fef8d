/*
 * Adds up an strace -f -y trace of one operation. ParseTrace reads the trace line by line, rejoins
 * calls that another thread split in two, and hands each call that lies between the child's begin
 * and end markers to a Counter. Counter sums calls, bytes, flushes and renames, and keeps each
 * descriptor's file position so that it can work out which 4 KiB blocks of each file a write
 * touched. Finish is called once, after the last Add, because it adds the block counts to the
 * totals. RunTraced runs a program under strace, parses the trace file it wrote and removes that
 * file.
 */
#include "Trace.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "Process.h"

namespace bench {

namespace {

// Matched as substrings of any call's arguments, so whichever call the child uses to mark the
// boundaries is recognised by the path it names.
constexpr const char* kBegin = "tarvex-bench-child:begin";
constexpr const char* kEnd = "tarvex-bench-child:end";
constexpr std::uint64_t kBlockBytes = 4096;

bool Among(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

// Memory management is traced with the file descriptors (mmap takes one)
// but says nothing about the files.
bool IsMemoryCall(const std::string& name) {
  return Among(name, {"mmap", "munmap", "mprotect", "mremap", "madvise", "brk"});
}

struct Call {
  std::string name;
  std::string args;
  std::string result;
  // strtoll with base 0 reads the leading number of the result: "3</d/x>" gives 3, "-1 ENOENT
  // (...)" gives -1, and "0x7f0000000000" is read as hex.
  long long value = 0;  // the result as a number; -1 for a failure
};

// "openat(AT_FDCWD</d>, \"/d/f\", O_RDONLY) = 3</d/f>" -> name, args, result.
bool Split(const std::string& text, Call& call) {
  // The last ") = " is taken as the end of the arguments. Lines with no parenthesis, such as "+++
  // exited with 0 +++", fail here and are skipped.
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(") = ");
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  call.name = text.substr(0, open);
  call.args = text.substr(open + 1, close - open - 1);
  call.result = text.substr(close + 4);
  call.value = std::strtoll(call.result.c_str(), nullptr, 0);
  return !call.name.empty() && call.name.find(' ') == std::string::npos;
}

// The file descriptor an argument or result names, and the path strace -y
// put beside it ("3</d/f>"); -1 when it names none.
int Descriptor(const std::string& text, std::string& path) {
  // "3</d/f>, ..." gives 3 with path "/d/f". "AT_FDCWD</d>" gives -1 because it does not start
  // with digits. "4</d/j>(deleted)" still gives "/d/j", because the path ends at the first '>'.
  const std::size_t digits = text.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string::npos || text[digits] != '<') return -1;
  const std::size_t close = text.find('>', digits);
  path = text.substr(digits + 1, close == std::string::npos ? std::string::npos : close - digits - 1);
  return std::stoi(text.substr(0, digits));
}

// The positioned read and write calls end with the offset, so this is where the offset of a
// pwrite64 is read.
std::string LastArgument(const std::string& args) {
  const std::size_t comma = args.rfind(", ");
  return comma == std::string::npos ? args : args.substr(comma + 2);
}

class Counter {
 public:
  // Memory calls are dropped before any counting. A failed read or write still counts as a call
  // and as a read or write, but adds no bytes. Only read and readv move the tracked position,
  // because the positioned calls leave the file position alone.
  void Add(const Call& call) {
    if (IsMemoryCall(call.name)) return;
    ++calls_.calls;
    ++calls_.by_name[call.name];
    std::string path;
    const int fd = Descriptor(call.args, path);
    const bool ok = call.value >= 0;
    if (Among(call.name, {"read", "pread64", "readv", "preadv", "preadv2"})) {
      ++calls_.reads;
      if (!ok) return;
      calls_.bytes_read += static_cast<std::uint64_t>(call.value);
      if (call.name == "read" || call.name == "readv") positions_[fd] += static_cast<std::uint64_t>(call.value);
    } else if (Among(call.name, {"write", "pwrite64", "writev", "pwritev", "pwritev2"})) {
      ++calls_.writes;
      if (!ok) return;
      const auto length = static_cast<std::uint64_t>(call.value);
      calls_.bytes_written += length;
      std::uint64_t offset = 0;
      if (call.name == "write" || call.name == "writev") {
        offset = positions_[fd];
        positions_[fd] += length;
      } else {
        offset = std::strtoull(LastArgument(call.args).c_str(), nullptr, 0);
      }
      if (length > 0) {
        std::set<std::uint64_t>& blocks = blocks_[path];
        // Each block from the first byte's to the last byte's is inserted: 200 bytes at offset
        // 4000 cover bytes 4000 to 4199, which are blocks 0 and 1.
        for (std::uint64_t b = offset / kBlockBytes; b <= (offset + length - 1) / kBlockBytes; ++b) blocks.insert(b);
      }
    } else if (Among(call.name, {"fsync", "fdatasync", "sync_file_range", "syncfs", "sync", "msync"})) {
      ++calls_.flushes;
      std::error_code ignored;
      // The path is looked up on this machine when the trace is parsed, so "6</>" counts as a
      // folder flush. sync names no descriptor, so it never counts as one.
      if (fd >= 0 && std::filesystem::is_directory(path, ignored)) ++calls_.folder_flushes;
    } else if (Among(call.name, {"rename", "renameat", "renameat2"})) {
      if (ok) ++calls_.renames;
    } else if (call.name == "lseek") {
      // lseek returns the new offset, which becomes the position used by the next plain write.
      if (ok) positions_[fd] = static_cast<std::uint64_t>(call.value);
    } else if (Among(call.name, {"open", "openat", "openat2", "creat"})) {
      std::string ignored;
      const int opened = Descriptor(call.result, ignored);
      // The descriptor comes from the result, "4</d/.Option.ini.a>", and its position starts at 0.
      if (opened >= 0) positions_[opened] = 0;
    } else if (call.name == "close") {
      positions_.erase(fd);
    }
  }

  SystemCalls Finish() {
    // Blocks are distinct only within a file: block 0 of the database and block 0 of its journal
    // count as two.
    for (const auto& [path, blocks] : blocks_) calls_.blocks_written += blocks.size();
    return calls_;
  }

 private:
  SystemCalls calls_;
  std::map<int, std::uint64_t> positions_;
  std::map<std::string, std::set<std::uint64_t>> blocks_;
};

}  // namespace

SystemCalls ParseTrace(std::istream& trace) {
  Counter counter;
  // For each process, the part of a call written before " <unfinished ...>", waiting for its
  // "resumed" line.
  std::map<std::string, std::string> unfinished;  // by process
  bool inside = false;
  bool seen_end = false;
  std::string line;
  while (std::getline(trace, line)) {
    // "PID call..." (strace -f); a call another thread interrupted comes in
    // two pieces, "<unfinished ...>" and "<... NAME resumed>".
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string pid = line.substr(0, space);
    // strace pads short process ids to a column.
    const std::size_t start = line.find_first_not_of(' ', space);
    if (start == std::string::npos) continue;
    std::string text = line.substr(start);
    constexpr std::string_view kUnfinished = " <unfinished ...>";
    if (text.size() >= kUnfinished.size() && text.ends_with(kUnfinished)) {
      unfinished[pid] = text.substr(0, text.size() - kUnfinished.size());
      continue;
    }
    if (text.rfind("<... ", 0) == 0) {
      const std::size_t resumed = text.find(" resumed>");
      if (resumed == std::string::npos) continue;
      // 9 is the length of " resumed>". "pwrite64(3</d/db.mdb>, ..., 10, 8192" joined with ") =
      // 10" becomes one whole call.
      text = unfinished[pid] + text.substr(resumed + 9);
      unfinished.erase(pid);
    }
    Call call;
    if (!Split(text, call)) continue;  // signals, exits
    // The marker calls themselves are never counted.
    if (call.args.find(kBegin) != std::string::npos) {
      inside = true;
      continue;
    }
    if (call.args.find(kEnd) != std::string::npos) {
      inside = false;
      seen_end = true;
      continue;
    }
    // Anything the child does to start up or to print lies outside the markers and is not added.
    if (inside) counter.Add(call);
  }
  // Without the end marker the span of the operation cannot be told, so no figures are returned.
  if (!seen_end) throw std::runtime_error("the trace has no end marker: was the child built from bench/child?");
  return counter.Finish();
}

Traced RunTraced(const std::vector<std::string>& argv, const std::string& trace_file) {
  // -y names each descriptor's file, -s 0 leaves the data out; every call
  // on files and descriptors is traced, and whole-system flushes.
  std::vector<std::string> command{"strace", "-f", "-qq", "-y", "-s", "0", "-o", trace_file,
                                   "-e", "trace=%file,%desc,sync,syncfs"};
  command.insert(command.end(), argv.begin(), argv.end());
  const ProcessResult p = RunProcess(command, Output::kCapture);
  std::ifstream in(trace_file);
  if (!in) throw std::runtime_error("strace wrote no trace to " + trace_file);
  Traced t{ParseTrace(in), p.output};
  in.close();
  // The trace is parsed before the file is removed.
  std::filesystem::remove(trace_file);
  return t;
}

}  // namespace bench
