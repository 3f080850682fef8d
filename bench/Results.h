// The figures one run produces, as the report reads them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::uint64_t kPageBytes = 4096;  // Jet 4 pages, as the writer makes them

enum class Cache { kWarm, kCold };

// One measured operation on one database file.
struct Measurement {
  std::string operation;  // "clear", "copy", "read all"
  Cache cache = Cache::kWarm;
  int runs = 0;
  double seconds = 0;  // median wall time over the runs
  double fastest = 0;
  double slowest = 0;
  std::uint64_t pages_read = 0;
  std::uint64_t pages_written = 0;
  std::uint64_t bytes_written = 0;       // handed to write calls, journal included
  std::uint64_t disk_bytes_written = 0;  // made dirty for the disk (the kernel's count)
  std::uint64_t syncs = 0;               // file and folder flushes, where known
  double sync_seconds = -1;              // of the wall time, waiting for them; -1: not known
  std::uint64_t peak_rss_bytes = 0;
  std::string note;
};

struct ClearCase {
  int rows = 0;
  bool memos = false;
  std::uint64_t file_bytes = 0;
  double create_seconds = 0;
  std::vector<Measurement> measurements;

  const Measurement* Find(const std::string& operation, Cache cache) const;
};

// A figure from the in-process benchmarks (Google Benchmark).
struct MicroResult {
  std::string name;
  std::string database;  // what it ran on, for the open cases
  std::uint64_t file_bytes = 0;
  Cache cache = Cache::kWarm;
  double seconds = 0;      // per iteration
  std::int64_t iterations = 0;
  double pages_read = 0;   // per iteration
};

// What one operation asked of the kernel, counted from a trace of its
// system calls (Trace.h).
struct SystemCalls {
  std::uint64_t calls = 0;  // on files and descriptors, memory management aside
  std::uint64_t reads = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t writes = 0;
  std::uint64_t bytes_written = 0;
  std::uint64_t blocks_written = 0;  // distinct 4 KiB blocks, file by file
  std::uint64_t flushes = 0;         // fsync and its kind
  std::uint64_t folder_flushes = 0;  // of them, on a folder
  std::uint64_t renames = 0;
  std::map<std::string, std::uint64_t> by_name;

  bool operator==(const SystemCalls&) const = default;
};

// One build's side of an operation measured for two builds in turn.
struct PairedSide {
  SystemCalls calls;    // of the first counting run
  bool steady = true;   // every counting run of this build counted the same
  std::vector<double> seconds;  // every timed repetition
};

// An operation of the base build (--against) beside the same of this one.
struct PairedCase {
  std::string operation;
  PairedSide base;
  PairedSide current;
};

struct Results {
  std::vector<ClearCase> clears;
  std::vector<ClearCase> repairs;  // "check" and "repair" of a damaged copy
  std::vector<MicroResult> opens;
  std::vector<MicroResult> settings;
  std::vector<PairedCase> paired;  // with --against only
  std::string base_revision;       // what `paired` compares against
  double total_seconds = 0;
};

// The median run stands for all; the spread goes with it.
inline Measurement Median(std::vector<Measurement> all) {
  std::sort(all.begin(), all.end(), [](const Measurement& a, const Measurement& b) { return a.seconds < b.seconds; });
  Measurement m = all[all.size() / 2];
  m.runs = static_cast<int>(all.size());
  m.fastest = all.front().seconds;
  m.slowest = all.back().seconds;
  return m;
}

}  // namespace bench
