/*
 * Measures the check and the repair of one damaged database. MeasureRepairCase copies the sample
 * and damages the copy once with the separate damage program. It then alternates, for options.runs
 * rounds, a check child of the damaged file with a repair child of a fresh working copy. The
 * medians go into the returned ClearCase, check first and repair second.
 */
#include "RepairSuite.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "CheckChild.h"
#include "Files.h"
#include "Process.h"
#include "RepairChild.h"

namespace bench {

namespace {

// Rounds up, so one byte past a page boundary adds a whole page, and zero bytes give zero pages.
std::uint64_t Pages(std::uint64_t bytes) { return (bytes + kPageBytes - 1) / kPageBytes; }

void RemoveWork(const std::string& work) {
  // Removes the working copy and the side files named by these suffixes, so that the next run
  // starts from a fresh copy.
  for (const char* suffix : {"", "-undo", "-journal"}) std::filesystem::remove(work + suffix);
}

Measurement RunDamagedCheck(const std::string& damaged) {
  SyncFileSystem(std::filesystem::path(damaged).parent_path().string());
  const ProcessResult p = Measure({SelfPath(), "check-child", damaged}, Output::kCapture);
  const CheckCounts counts = ParseCheckCounts(p.output);
  // A check that finds nothing means the damage did not take and the timing would not be that of a
  // damaged file, so the case fails instead.
  if (counts.problems == 0) throw std::runtime_error("the check found no damage in " + damaged);
  Measurement m;
  m.operation = "check";
  m.seconds = p.wall_seconds;
  // Reads of the database and of other files are counted together; of writes, only what the kernel
  // saw is kept for the check.
  m.pages_read = Pages(counts.database.bytes_read + counts.others.bytes_read);
  m.disk_bytes_written = p.io.write_bytes;
  m.peak_rss_bytes = p.peak_rss_bytes;
  m.note = std::to_string(counts.problems) + " problems";
  return m;
}

// The repair of a fresh copy of the damaged file, made and flushed before the
// clock starts. `verify`: a repaired copy must then check sound.
Measurement RunRepair(const std::string& damaged, const RepairBenchOptions& options, bool verify) {
  const std::string work = options.scratch + "/repair.mdb";
  CopySynced(damaged, work);
  SyncFileSystem(options.scratch);
  const ProcessResult p = Measure({SelfPath(), "repair-child", work}, Output::kCapture);
  const RepairCounts counts = ParseRepairCounts(p.output);
  // Only a repaired outcome is checked again. Any other answer is still measured and shows up
  // through the note.
  if (verify && counts.outcome == "repaired") {
    const CheckCounts after = ParseCheckCounts(RunProcess({SelfPath(), "check-child", work}, Output::kCapture).output);
    if (after.problems != 0) {
      throw std::runtime_error("the repaired copy still has " + std::to_string(after.problems) + " problems");
    }
  }
  // The working copy is deleted each run, so every repair starts again from the unrepaired damaged
  // file.
  RemoveWork(work);
  Measurement m;
  m.operation = "repair";
  m.seconds = p.wall_seconds;
  m.pages_read = Pages(counts.database.bytes_read + counts.others.bytes_read);
  m.pages_written = counts.database.blocks_written + counts.others.blocks_written;
  m.bytes_written = counts.database.bytes_written + counts.others.bytes_written;
  m.disk_bytes_written = p.io.write_bytes;
  m.syncs = counts.database.syncs + counts.others.syncs + counts.folder_syncs;
  m.sync_seconds = counts.sync_seconds;
  m.peak_rss_bytes = p.peak_rss_bytes;
  // The note begins with the outcome, and the report tests that prefix for "repaired".
  m.note = counts.outcome + ", " + std::to_string(counts.actions) + " actions";
  return m;
}

}  // namespace

std::string DamageProgramPath() {
  const auto path = std::filesystem::path(SelfPath()).parent_path() / "tarvex-bench-damage";
  // Empty when no regular file of that name sits beside the running binary.
  return std::filesystem::is_regular_file(path) ? path.string() : std::string();
}

ClearCase MeasureRepairCase(const std::string& database, int rows, bool memos, const RepairBenchOptions& options) {
  const std::string damaged = options.scratch + "/damaged.mdb";
  CopySynced(database, damaged);
  const ProcessResult made = RunProcess({DamageProgramPath(), damaged}, Output::kCapture);
  if (made.exit_status != 0) throw std::runtime_error("tarvex-bench-damage failed on " + damaged);
  SyncFile(damaged);
  ClearCase c;
  c.rows = rows;
  c.memos = memos;
  c.file_bytes = FileSize(damaged);
  // Checks and repairs take turns, so that whatever else the machine does
  // falls on both alike.
  std::vector<Measurement> checks, repairs;
  for (int i = 0; i < options.runs; ++i) {
    checks.push_back(RunDamagedCheck(damaged));
    repairs.push_back(RunRepair(damaged, options, i == 0));
  }
  for (auto& runs : {checks, repairs}) {
    const Measurement m = Median(runs);
    std::cerr << "  " << rows << " rows" << (memos ? " with memos" : "") << ", damaged, " << m.operation << ": "
              << m.seconds * 1000 << " ms (" << m.note << ")\n";
    c.measurements.push_back(m);
  }
  // The source database was only ever copied, so only the damaged copy is removed.
  std::filesystem::remove(damaged);
  return c;
}

}  // namespace bench
