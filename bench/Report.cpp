/*
 * Renders benchmark Results as one Markdown report built in an ostringstream. Formatting helpers
 * turn seconds, bytes and row counts into short text. The goal functions look up measurements in
 * results.clears, results.repairs and results.opens, and judge ratios or peaks against fixed
 * limits. A goal whose inputs are missing stays unknown and shows a dash. RenderMarkdown writes
 * the sections in a fixed order, and GoalSection gets its rows from EvaluateGoals. PairedSection
 * compares the counted system calls of a base build and the current build, case by case.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

namespace bench {

namespace {

// The goals look up cases of exactly these row counts, so a run made with other sizes leaves those
// goals unmeasured.
constexpr int kLargeRows = 1000000;
constexpr int kMediumRows = 100000;
constexpr double kMiB = 1024.0 * 1024.0;

// Writes into a 64-byte buffer, and longer output would be cut off; the patterns used here stay
// far below that.
std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string Count(std::uint64_t n) { return GroupDigits(n); }

// Fewer decimals as the value grows: 0.0042 s gives "4.20 ms", 0.042 s gives "42.0 ms" and 0.42 s
// gives "420 ms".
std::string Millis(double seconds) {
  const double ms = seconds * 1000;
  return Format(ms < 10 ? "%.2f ms" : ms < 100 ? "%.1f ms" : "%.0f ms", ms);
}

// 1.234 s gives "1.23 s"; anything under a second goes through Millis.
std::string Duration(double seconds) { return seconds < 1 ? Millis(seconds) : Format("%.2f s", seconds); }

// From 10 ms up this hands over to Millis. Below 100 µs it keeps one decimal: 0.000042 s gives
// "42.0 µs", and 0.0042 s gives "4200 µs".
std::string Micros(double seconds) {
  if (seconds >= 0.01) return Millis(seconds);
  return Format(seconds < 0.0001 ? "%.1f µs" : "%.0f µs", seconds * 1e6);
}

// 512 000 bytes gives "500.0 KiB", 5 MiB gives "5.00 MiB" and 50 MiB gives "50.0 MiB".
std::string MiB(std::uint64_t bytes) {
  const double mib = static_cast<double>(bytes) / kMiB;
  if (mib < 1) return Format("%.1f KiB", static_cast<double>(bytes) / 1024);
  return Format(mib < 10 ? "%.2f MiB" : "%.1f MiB", mib);
}

std::string Ratio(double r) { return Format("%.2f×", r); }

// Whole millions and thousands get a suffix: 1 000 000 gives "1 M" and 100 000 gives "100 k". 2
// 500 000 is not a whole million and gives "2500 k", while 1500 stays "1500".
std::string Rows(int rows) {
  if (rows % 1000000 == 0) return std::to_string(rows / 1000000) + " M";
  if (rows % 1000 == 0) return std::to_string(rows / 1000) + " k";
  return std::to_string(rows);
}

const char* CacheName(Cache cache) { return cache == Cache::kCold ? "cold" : "warm"; }

// Returns the first case matching both the row count and the memos flag, or nullptr when none
// does.
const ClearCase* FindCase(const Results& results, int rows, bool memos) {
  for (const ClearCase& c : results.clears) {
    if (c.rows == rows && c.memos == memos) return &c;
  }
  return nullptr;
}

// Null when either the case or the operation under that cache is absent; the goals read null as
// not measured.
const Measurement* FindMeasurement(const Results& results, int rows, bool memos, const std::string& operation,
                                   Cache cache = Cache::kWarm) {
  const ClearCase* c = FindCase(results, rows, memos);
  return c ? c->Find(operation, cache) : nullptr;
}

// A zero denominator gives 0 rather than a division by zero, so the ratio shows as "0.00×".
double Quotient(std::uint64_t a, std::uint64_t b) { return b == 0 ? 0 : static_cast<double>(a) / static_cast<double>(b); }

// Time is what the goals judge; the page and disk ratios beside it say
// where the time went.
Goal RatioGoal(std::string text, const Measurement* top, const Measurement* bottom, double limit,
               const std::string& how) {
  // The goal starts unknown and unmet. It is returned as it is when either side is missing, or
  // when the bottom time is not positive.
  Goal g{std::move(text), "not measured", "≤ " + Format("%.1f", limit) + "×", false, false};
  if (top == nullptr || bottom == nullptr || bottom->seconds <= 0) return g;
  // For example, a clear of 3.0 s against a copy of 2.0 s gives 1.50×, which meets a limit of 2.0.
  const double r = top->seconds / bottom->seconds;
  g.measured = Ratio(r) + " (" + Duration(top->seconds) + " / " + Duration(bottom->seconds) + how +
               "; pages written " + Ratio(Quotient(top->pages_written, bottom->pages_written)) + ", to disk " +
               Ratio(Quotient(top->disk_bytes_written, bottom->disk_bytes_written)) + ")";
  g.known = true;
  g.met = r <= limit;
  return g;
}

// Only "clear" measurements of every clear case count. The peak stays 0 when none was taken.
Goal MemoryGoal(const Results& results) {
  Goal g{"Peak memory of a clear, whatever the database's size", "not measured", "< 32 MiB", false, false};
  std::uint64_t peak = 0;
  std::string where;
  for (const ClearCase& c : results.clears) {
    for (const Measurement& m : c.measurements) {
      // Skipping only strictly smaller peaks means an equal peak found later takes over `where`,
      // so among ties the last case is named.
      if (m.operation != "clear" || m.peak_rss_bytes < peak) continue;
      peak = m.peak_rss_bytes;
      where = Rows(c.rows) + " rows" + (c.memos ? " with memos" : "");
    }
  }
  if (peak == 0) return g;
  g.measured = MiB(peak) + " at most (" + where + ")";
  g.known = true;
  // The limit is strict: exactly 32 MiB misses.
  g.met = static_cast<double>(peak) < 32 * kMiB;
  return g;
}

// The check against mdb-export reading the one table: the check reads every
// table and every index as well, and builds every index key from its row, so
// a tenth of that read keeps it a check a supporter runs without a second
// thought, and the key coding a small part of it.
Goal CheckSpeedGoal(std::string text, const Measurement* check, const Measurement* export_) {
  Goal g{std::move(text), "not measured", "≤ 0.1×", false, false};
  // A check of 0.5 s against an export of 10 s gives 0.05×, which is met.
  if (check == nullptr || export_ == nullptr || export_->seconds <= 0) return g;
  const double r = check->seconds / export_->seconds;
  g.measured = Ratio(r) + " (" + Duration(check->seconds) + " / " + Duration(export_->seconds) +
               ", warm cache; pages read " + Ratio(Quotient(check->pages_read, export_->pages_read)) +
               "; the check found: " + check->note + ")";
  g.known = true;
  g.met = r <= 0.1;
  return g;
}

// Looks only in results.clears, so the checks of damaged files kept in results.repairs do not take
// part.
Goal CheckMemoryGoal(const Results& results) {
  Goal g{"Peak memory of a check, whatever the database's size", "not measured", "< 64 MiB", false, false};
  std::uint64_t peak = 0;
  std::string where;
  for (const ClearCase& c : results.clears) {
    for (const Measurement& m : c.measurements) {
      if (m.operation != "check" || m.peak_rss_bytes < peak) continue;
      peak = m.peak_rss_bytes;
      where = MiB(c.file_bytes) + ", " + Rows(c.rows) + " rows" + (c.memos ? " with memos" : "");
    }
  }
  // No check measured, or every peak read as 0, leaves the goal unmeasured.
  if (peak == 0) return g;
  g.measured = MiB(peak) + " at most (" + where + ")";
  g.known = true;
  g.met = static_cast<double>(peak) < 64 * kMiB;
  return g;
}

// The repair of a file damaged throughout its indexes against the check of
// the same file: the repair checks first, rebuilds each damaged index and
// checks the whole file again before it takes effect, so a few checks' time.
// Counted only when it repaired: anything else did not do the work.
Goal RepairSpeedGoal(const Results& results, int rows, bool memos) {
  Goal g{"Repairing " + Rows(rows) + " rows" + (memos ? " with memos" : " (no memos)") +
             ", every index of T_Room damaged, vs checking the damaged file",
         "not measured", "≤ 3×", false, false};
  const Measurement* repair = nullptr;
  const Measurement* check = nullptr;
  // When several cases match, the last one's measurements are used.
  for (const ClearCase& c : results.repairs) {
    if (c.rows != rows || c.memos != memos) continue;
    repair = c.Find("repair", Cache::kWarm);
    check = c.Find("check", Cache::kWarm);
  }
  if (repair == nullptr || check == nullptr || check->seconds <= 0) return g;
  // rfind with position 0 tests for the prefix; RunRepair writes the outcome first in the note, so
  // only a "repaired" answer goes on to be judged.
  if (repair->note.rfind("repaired", 0) != 0) {
    g.measured = "to be measured (the repair answered: " + repair->note + ")";
    return g;
  }
  // A repair of 6 s against a check of 2.5 s gives 2.40×, which meets the 3× limit.
  const double r = repair->seconds / check->seconds;
  g.measured = Ratio(r) + " (" + Duration(repair->seconds) + " / " + Duration(check->seconds) +
               ", warm cache; pages read " + Ratio(Quotient(repair->pages_read, check->pages_read)) + ", " +
               Count(repair->pages_written) + " pages written)";
  g.known = true;
  g.met = r <= 3.0;
  return g;
}

Goal RepairMemoryGoal(const Results& results) {
  Goal g{"Peak memory of a repair, whatever the database's size", "not measured", "< 128 MiB", false, false};
  std::uint64_t peak = 0;
  std::string where;
  bool all_repaired = true;
  for (const ClearCase& c : results.repairs) {
    for (const Measurement& m : c.measurements) {
      if (m.operation != "repair") continue;
      // Every repair measurement takes part, not only the one with the peak, so any single
      // unrepaired case leaves the goal unknown.
      all_repaired = all_repaired && m.note.rfind("repaired", 0) == 0;
      if (m.peak_rss_bytes < peak) continue;
      peak = m.peak_rss_bytes;
      where = MiB(c.file_bytes) + ", " + Rows(c.rows) + " rows" + (c.memos ? " with memos" : "");
    }
  }
  // Tested before the repaired flag, so with no repair measured the text stays "not measured".
  if (peak == 0) return g;
  if (!all_repaired) {
    g.measured = "to be measured (not every damaged file was repaired)";
    return g;
  }
  g.measured = MiB(peak) + " at most (" + where + ")";
  g.known = true;
  g.met = static_cast<double>(peak) < 128 * kMiB;
  return g;
}

// The largest file checked: it checks, finding nothing, in a time set beside
// copying it once.
Goal LargeCheckGoal(const Results& results) {
  Goal g{"Checking the largest database", "not measured", "finds nothing", false, false};
  const ClearCase* largest = nullptr;
  for (const ClearCase& c : results.clears) {
    // The largest file among the cases that have a warm check; the strict comparison keeps the
    // first case on ties.
    if (c.Find("check", Cache::kWarm) != nullptr && (largest == nullptr || c.file_bytes > largest->file_bytes)) {
      largest = &c;
    }
  }
  if (largest == nullptr) return g;
  // Cannot be null, since the loop chose this case for having a warm check.
  const Measurement& check = *largest->Find("check", Cache::kWarm);
  const Measurement* copy = largest->Find("copy", Cache::kWarm);
  g.goal += " (" + MiB(largest->file_bytes) + ")";
  g.measured = check.note + " in " + Duration(check.seconds) +
               (copy ? " (copying it: " + Duration(copy->seconds) + ")" : "") + ", peak memory " +
               MiB(check.peak_rss_bytes);
  g.known = true;
  // Met only when the check's note is exactly "ok". The copy time is shown only when a copy was
  // measured.
  g.met = check.note == "ok";
  return g;
}

// Picks the largest or the smallest file among the opens of one cache state. Ties keep the first
// one found.
const MicroResult* FindOpen(const Results& results, Cache cache, bool largest) {
  const MicroResult* found = nullptr;
  for (const MicroResult& r : results.opens) {
    if (r.cache != cache) continue;
    if (found == nullptr || (largest ? r.file_bytes > found->file_bytes : r.file_bytes < found->file_bytes)) {
      found = &r;
    }
  }
  return found;
}

// The largest database opened against the smallest, from a cold page cache.
// What start-up costs is judged by the pages it reads, which do not vary
// from run to run; the times are shown beside them, but a few cold reads of
// a virtual disk shared with other work vary by more than any size effect.
Goal OpenGoal(const Results& results) {
  Goal g{"Opening the largest database vs the smallest (cold cache)", "not measured",
         "no more pages read", false, false};
  const MicroResult* small = FindOpen(results, Cache::kCold, false);
  const MicroResult* large = FindOpen(results, Cache::kCold, true);
  // With only one cold open, smallest and largest are the same entry, and the goal stays
  // unmeasured.
  if (small == nullptr || large == nullptr || small == large || small->seconds <= 0) return g;
  g.measured = Format("%.1f", large->pages_read) + " pages against " + Format("%.1f", small->pages_read) + " (" +
               MiB(large->file_bytes) + ": " + Micros(large->seconds) + "; " + MiB(small->file_bytes) + ": " +
               Micros(small->seconds) + "; time " + Ratio(large->seconds / small->seconds) + ")";
  g.known = true;
  // pages_read is a double shown to one decimal, so the comparison is on the same per-open figures
  // the table prints.
  g.met = large->pages_read <= small->pages_read;
  return g;
}

void MachineSection(std::ostringstream& out, const Machine& machine, const RunInfo& info) {
  out << "## Machine and run\n\n"
      << "| | |\n|---|---|\n"
      << "| CPU | " << machine.cpu << ", " << machine.cores << " cores online |\n"
      << "| memory | " << machine.memory << " |\n"
      << "| disk | " << machine.disk << " |\n"
      << "| system | " << machine.kernel << " |\n"
      << "| date | " << info.date << " |\n"
      << "| source | " << info.revision << " (" << info.build << " build) |\n"
      << "| runs | " << info.runs << " of each clear, check and copy (median shown, spread in brackets; "
      << "at most 3 of the largest database); one mdb-export |\n\n";
}

void GoalSection(std::ostringstream& out, const Results& results) {
  out << "## Goals\n\n"
      << "What limits the goals that are missed, and how the engine was brought to these figures: "
         "`bench/NOTES.md`.\n\n"
      << "| goal | measured | limit | |\n|---|---|---|---|\n";
  for (const Goal& g : EvaluateGoals(results)) {
    out << "| " << g.goal << " | " << g.measured << " | " << g.limit << " | "
        << (!g.known ? "—" : g.met ? "met" : "**missed**") << " |\n";
  }
  out << "\n";
}

void ClearSection(std::ostringstream& out, const Results& results) {
  out << "## Clearing T_Room, checking the file, copying it, reading the table\n\n"
      << "| rows | memos | file | operation | cache | wall time | pages read | pages written | "
         "bytes written | to disk | flushes | flushing | peak memory |\n"
      << "|--:|---|--:|---|---|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  for (const ClearCase& c : results.clears) {
    for (const Measurement& m : c.measurements) {
      std::string wall = Duration(m.seconds);
      // The spread is added only when more than one run was taken.
      if (m.runs > 1) wall += " (" + Duration(m.fastest) + "–" + Duration(m.slowest) + ")";
      out << "| " << Rows(c.rows) << " | " << (c.memos ? "yes" : "no") << " | " << MiB(c.file_bytes) << " | "
          << m.operation << " | " << CacheName(m.cache) << " | " << wall << " | " << Count(m.pages_read) << " | "
          << Count(m.pages_written) << " | " << MiB(m.bytes_written) << (m.note.empty() ? "" : " (" + m.note + ")")
          << " | " << MiB(m.disk_bytes_written) << " | " << (m.syncs ? Count(m.syncs) : "—") << " | "
          << (m.sync_seconds >= 0 ? Duration(m.sync_seconds) : "—") << " | " << MiB(m.peak_rss_bytes) << " |\n";
    }
  }
  out << "\n";
}

void RepairSection(std::ostringstream& out, const Results& results) {
  // The section is left out when no repair case was measured.
  if (results.repairs.empty()) return;
  out << "## Repairing a damaged T_Room, checking the damaged file\n\n"
      << "| rows | memos | file | operation | wall time | pages read | pages written | bytes written | to disk | "
         "flushes | flushing | peak memory |\n"
      << "|--:|---|--:|---|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  for (const ClearCase& c : results.repairs) {
    for (const Measurement& m : c.measurements) {
      std::string wall = Duration(m.seconds);
      if (m.runs > 1) wall += " (" + Duration(m.fastest) + "–" + Duration(m.slowest) + ")";
      out << "| " << Rows(c.rows) << " | " << (c.memos ? "yes" : "no") << " | " << MiB(c.file_bytes) << " | "
          << m.operation << " (" << m.note << ") | " << wall << " | " << Count(m.pages_read) << " | "
          << Count(m.pages_written) << " | " << MiB(m.bytes_written) << " | " << MiB(m.disk_bytes_written) << " | "
          << (m.syncs ? Count(m.syncs) : "—") << " | " << (m.sync_seconds >= 0 ? Duration(m.sync_seconds) : "—")
          << " | " << MiB(m.peak_rss_bytes) << " |\n";
    }
  }
  out << "\n";
}

void OpenSection(std::ostringstream& out, const Results& results) {
  out << "## Opening a database (what start-up pays)\n\n"
      << "| database | file | cache | time per open | pages read per open | iterations |\n"
      << "|---|--:|---|--:|--:|--:|\n";
  for (const MicroResult& r : results.opens) {
    out << "| " << r.database << " | " << MiB(r.file_bytes) << " | " << CacheName(r.cache) << " | "
        << Micros(r.seconds) << " | " << Format("%.1f", r.pages_read) << " | " << r.iterations << " |\n";
  }
  // A second table, the Option.ini timings, follows the open table in the same section.
  out << "\n## Option.ini\n\n| operation | time | iterations |\n|---|--:|--:|\n";
  for (const MicroResult& r : results.settings) {
    out << "| " << r.name << " | " << Micros(r.seconds) << " | " << r.iterations << " |\n";
  }
  out << "\n";
}

// Takes the vector by value so that sorting leaves the caller's order alone. An even count
// averages the middle two: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives 2.5. Empty gives 0.
double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Fastest(const std::vector<double>& values) {
  // Empty gives 0, which PairedSection reads as no ratio.
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// "base / this", in bold when they differ.
std::string Pair(const std::string& base, const std::string& current) {
  // Compares the formatted texts, so two byte counts that round to the same page count show as
  // equal.
  if (base == current) return base + " / " + current;
  return "**" + base + " / " + current + "**";
}

// Rounded-up pages with grouped digits, matching the pages read test in DiskDifferences.
std::string Pages(std::uint64_t bytes) { return Count((bytes + kPageBytes - 1) / kPageBytes); }

std::string Flushes(const SystemCalls& c) {
  std::string text = Count(c.flushes);
  // The count of folder flushes is added in brackets only when there were any.
  if (c.folder_flushes > 0) text += " (" + Count(c.folder_flushes) + " of folders)";
  return text;
}

std::string Names(const SystemCalls& c) {
  std::string text;
  // Lists each call name with its count in by_name's order, for example "read 12, write 3"; "none"
  // when empty.
  for (const auto& [name, n] : c.by_name) text += (text.empty() ? "" : ", ") + name + " " + Count(n);
  return text.empty() ? "none" : text;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  return text;
}

// What differs between the two sides in what the disk sees: pages, bytes
// written, flushes, renames. Empty when nothing.
std::string DiskDifferences(const PairedCase& c) {
  const SystemCalls& a = c.base.calls;
  const SystemCalls& b = c.current.calls;
  std::vector<std::string> found;
  // Pages are compared after rounding up, so a few extra bytes within the same page count do not
  // count as a disk difference; CallDifferences reports them instead.
  if ((a.bytes_read + kPageBytes - 1) / kPageBytes != (b.bytes_read + kPageBytes - 1) / kPageBytes) {
    found.push_back("pages read");
  }
  if (a.blocks_written != b.blocks_written) found.push_back("pages written");
  if (a.bytes_written != b.bytes_written) found.push_back("bytes written");
  if (a.flushes != b.flushes || a.folder_flushes != b.folder_flushes) found.push_back("flushes");
  if (a.renames != b.renames) found.push_back("renames");
  return Join(found);
}

// The rest: the same work done with other calls (fdatasync for fsync, a
// lock taken differently, a few bytes more read of a page already read).
std::string CallDifferences(const PairedCase& c) {
  std::vector<std::string> found;
  if (c.base.calls.bytes_read != c.current.calls.bytes_read) found.push_back("bytes read");
  if (c.base.calls.by_name != c.current.calls.by_name) found.push_back("system calls");
  return Join(found);
}

// A case agrees only when the disk sees the same work and both builds counted the same in their
// two runs.
bool DiskAgrees(const PairedCase& c) { return DiskDifferences(c).empty() && c.base.steady && c.current.steady; }

// Disk differences lead in bold; other calls and unsteady builds are appended after semicolons.
std::string Verdict(const PairedCase& c) {
  const std::string disk = DiskDifferences(c);
  const std::string calls = CallDifferences(c);
  std::string text = disk.empty() ? "same" : "**differs: " + disk + "**";
  if (!calls.empty()) text += "; other calls: " + calls;
  if (!c.base.steady) text += "; **base varies from run to run**";
  if (!c.current.steady) text += "; **this build varies from run to run**";
  return text;
}

// The two builds side by side (bench.sh --against): the counts are what the
// acceptance of a change of structure looks at, the times are beside them.
void PairedSection(std::ostringstream& out, const Results& results, const RunInfo& info) {
  if (results.paired.empty()) return;
  // Counts the cases that differ on disk or vary between runs; these are the ones in bold below.
  const auto differing = std::count_if(results.paired.begin(), results.paired.end(),
                                       [](const PairedCase& c) { return !DiskAgrees(c); });
  // Counted separately from the disk differences: a case can agree on disk and still use other
  // calls.
  const auto other = std::count_if(results.paired.begin(), results.paired.end(),
                                   [](const PairedCase& c) { return !CallDifferences(c).empty(); });
  out << "## Against " << results.base_revision << "\n\n"
      << "The same operations for the build of " << results.base_revision << " (*base*) and of "
      << info.revision << " (*this*), run in turn on fresh copies of the same files; each cell shows "
      << "*base / this*. ";
  if (differing == 0) {
    out << "**Pages read and written, bytes written, flushes and renames agree in every operation**";
  } else {
    out << "**Pages, bytes written, flushes or renames differ, or vary from run to run, in " << differing << " of "
        << results.paired.size() << " operations** (in bold)";
  }
  if (other == 0) {
    out << "; so do all the system calls.\n\n";
  } else {
    out << "; the system calls made for them differ in " << other << " (listed below the table).\n\n";
  }
  out << "| operation | pages read | bytes read | pages written | bytes written | flushes | renames | "
         "system calls | median time (fastest) | this ÷ base | |\n"
      << "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|\n";
  for (const PairedCase& c : results.paired) {
    const SystemCalls& a = c.base.calls;
    const SystemCalls& b = c.current.calls;
    const double ta = MedianOf(c.base.seconds);
    const double tb = MedianOf(c.current.seconds);
    const double fa = Fastest(c.base.seconds);
    const double fb = Fastest(c.current.seconds);
    out << "| " << c.operation << " | " << Pair(Pages(a.bytes_read), Pages(b.bytes_read)) << " | "
        << Pair(Count(a.bytes_read), Count(b.bytes_read)) << " | "
        << Pair(Count(a.blocks_written), Count(b.blocks_written)) << " | "
        << Pair(Count(a.bytes_written), Count(b.bytes_written)) << " | " << Pair(Flushes(a), Flushes(b))
        << " | " << Pair(Count(a.renames), Count(b.renames)) << " | " << Pair(Count(a.calls), Count(b.calls))
        << " | " << Micros(ta) << " (" << Micros(fa) << ") / " << Micros(tb) << " (" << Micros(fb) << ") | "
        << (ta > 0 && fa > 0 ? Ratio(tb / ta) + " (" + Ratio(fb / fa) + ")" : "—") << " | "
        << Verdict(c) << " |\n";
  }
  out << "\nThe system calls of each operation by name (where they differ, *base* above *this*):\n\n"
      << "| operation | system calls |\n|---|---|\n";
  for (const PairedCase& c : results.paired) {
    const std::string a = Names(c.base.calls);
    const std::string b = Names(c.current.calls);
    // Identical lists are shown once; different ones are both shown in bold, base above this.
    out << "| " << c.operation << " | " << (a == b ? a : "**" + a + "**<br>**" + b + "**") << " |\n";
  }
  out << "\n- **counts**: `tarvex-bench-child` of each build runs the operation once under `strace -f -y`, "
         "twice for each build (base, this, base, this). Every call on a file or a descriptor between the "
         "child's two marks, at the start and the end of the operation, is counted (memory mapping aside), "
         "whichever layer of the program makes it. The first run of each build is shown; a build whose two "
         "runs counted differently is flagged.\n"
      << "- **pages read**: bytes read ÷ 4 KiB, re-reads counted; **pages written**: distinct 4 KiB blocks "
         "written, file by file (journal, record and temporary files included); **bytes written**: bytes "
         "handed to write calls; **flushes**: `fsync`, `fdatasync` and their kind, those on folders in "
         "brackets.\n"
      << "- **median time** and the **fastest** (other work on the machine only ever adds time): taken "
         "without strace, inside the child (the process's start left out), in "
      << info.runs << " runs of each build in turn (base, this, base, this ...): one clear a run, on a fresh "
         "copy with its pages cached and clean; 100 opens, 100 loads or 20 saves a run, each save and load "
         "run on a fresh copy of the same Option.ini.\n\n";
}

void MethodSection(std::ostringstream& out, const RunInfo& info) {
  out << "## How the figures are taken\n\n"
      << "- **clear**: `tarvex-bench clear-child FILE` in a process of its own: `jet::Database::Open` and "
         "`Execute(\"DELETE * FROM T_Room\")`, journal, file and folder flushes included. Each run clears a "
         "fresh copy of the database, made and flushed before the clock starts. The wall time runs from fork "
         "to exit, so it includes starting the process (about a millisecond), as the copy's does.\n"
      << "- **copy**: GNU `cp` of the same file, then an `fsync` of the copy inside the timed region: both "
         "the clear and the copy are timed until their data is on the disk.\n"
      << "- **check**: `tarvex-bench check-child FILE` in a process of its own: `jet::CheckDatabase` of the "
         "whole file (every table, its maps, rows, long values and indexes, every key compared with its row, "
         "the sample's Chinese room types and building names included) through a counting `sys::Env`, on "
         "the database itself (it only reads: the run stops should it write anything). The note beside its "
         "bytes written says what it found (*ok*: nothing). The largest database (made with memos "
         "to the size asked for) is only checked and copied.\n"
      << "- **repair**: a copy of each database is damaged once by `tarvex-bench-damage` (bench/damage: "
         "400 rows of T_Room deleted and 400 lock numbers changed, as Jet writes them in place, with some "
         "pages of each change lost on purpose: every index of T_Room names deleted rows, misses rows or "
         "keeps keys under old values in a few hundred places, and the stored row count is off). **check** "
         "is `tarvex-bench check-child` of that damaged file (the note: the problems it found); **repair** is "
         "`tarvex-bench repair-child FILE`, `jet::RepairDatabase` through a counting `sys::Env`, each run on a "
         "fresh copy of the damaged file made and flushed before the clock starts; the first repaired copy "
         "must then check sound. The note: what the repair answered and how many actions it took.\n"
      << "- **read all**: `mdb-export FILE T_Room`, its CSV to /dev/null, once.\n"
      << "- **cache**: *warm* means the file's pages are in the page cache and clean (as right after it was "
         "written and flushed); *cold* means they were dropped with `posix_fadvise(DONTNEED)` first (the "
         "host of a virtual machine may still hold them).\n"
      << "- **pages read**: bytes read ÷ 4 KiB, re-reads counted; the engine's counted by a counting "
         "`sys::Env`, the others' by the kernel (`rchar` in /proc/PID/io).\n"
      << "- **pages written**: for the clear, the distinct 4 KiB blocks of database and journal written "
         "(each is written back to the disk whole); for the copy, bytes ÷ 4 KiB.\n"
      << "- **bytes written**: bytes handed to write calls, journal included; **to disk**: what the kernel "
         "counted as made dirty for the disk (`write_bytes`).\n"
      << "- **flushes**: `fsync` calls on files and folders; **flushing**: the part of the wall time spent "
         "waiting for them.\n"
      << "- **peak memory**: the child's maximum resident set (`ru_maxrss`).\n"
      << "- **opening** and **Option.ini**: in process with Google Benchmark; opening is `jet::Database::Open` "
         "and closing again, a cold open has the file dropped from the page cache before each iteration "
         "(outside the timed region). Saving is `TBaseItemsOption::SaveOptions` on an Option.ini in the scratch "
         "folder.\n"
      << "- Scratch folder: " << info.scratch << " (removed at the end).\n\n";
}

}  // namespace

// Puts a space every three digits from the right. 1234567 has 7 digits, so spaces go before index
// 1 ((7−1)%3 = 0) and index 4, giving "1 234 567". 999 stays "999".
std::string GroupDigits(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
    text += digits[i];
  }
  return text;
}

std::vector<Goal> EvaluateGoals(const Results& results) {
  // This order is the order of the goal table rows. The clear ratios allow 2×, 1.5× and 12× (ten
  // times the rows); the check goal allows 0.1× and the repair goal 3×.
  return {
      RatioGoal("Clearing 1 M rows (no memos) vs copying the file once",
                FindMeasurement(results, kLargeRows, false, "clear"),
                FindMeasurement(results, kLargeRows, false, "copy"), 2.0, ", warm cache"),
      RatioGoal("The same, both from a cold page cache", FindMeasurement(results, kLargeRows, false, "clear", Cache::kCold),
                FindMeasurement(results, kLargeRows, false, "copy", Cache::kCold), 2.0, ", cold cache"),
      RatioGoal("Clearing 1 M rows with memos vs without",
                FindMeasurement(results, kLargeRows, true, "clear"),
                FindMeasurement(results, kLargeRows, false, "clear"), 1.5, ""),
      MemoryGoal(results),
      OpenGoal(results),
      RatioGoal("Clearing 1 M rows vs 100 k rows (no memos)", FindMeasurement(results, kLargeRows, false, "clear"),
                FindMeasurement(results, kMediumRows, false, "clear"), 12.0, ""),
      RatioGoal("Clearing 1 M rows vs 100 k rows (with memos)", FindMeasurement(results, kLargeRows, true, "clear"),
                FindMeasurement(results, kMediumRows, true, "clear"), 12.0, ""),
      CheckSpeedGoal("Checking the file of 1 M rows (no memos) vs mdb-export reading T_Room",
                     FindMeasurement(results, kLargeRows, false, "check"),
                     FindMeasurement(results, kLargeRows, false, "read all")),
      CheckSpeedGoal("The same, with memos", FindMeasurement(results, kLargeRows, true, "check"),
                     FindMeasurement(results, kLargeRows, true, "read all")),
      CheckMemoryGoal(results),
      LargeCheckGoal(results),
      RepairSpeedGoal(results, kLargeRows, false),
      RepairSpeedGoal(results, kLargeRows, true),
      RepairMemoryGoal(results),
  };
}

std::string RenderMarkdown(const Results& results, const Machine& machine, const RunInfo& info) {
  std::ostringstream out;
  out << "# Benchmarks\n\n"
      << "Written by `bash scripts/bench.sh` (the program `tarvex-bench`, source in `bench/`). Run it again "
         "to compare; it replaces this file.\n\n";
  // Sections are written in a fixed order: machine, goals, clears, repairs, opens, method, and the
  // paired comparison last, before the total time.
  MachineSection(out, machine, info);
  GoalSection(out, results);
  ClearSection(out, results);
  RepairSection(out, results);
  OpenSection(out, results);
  MethodSection(out, info);
  PairedSection(out, results, info);
  // The total run time, in whole seconds, closes the report.
  out << "Whole run: " << Format("%.0f", results.total_seconds) << " s.\n";
  return out.str();
}

}  // namespace bench
