#include "ProblemCounts.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace jet {

namespace {

using KindTotals = std::array<std::uint64_t, kProblemKinds>;

std::size_t Slot(ProblemKind kind) { return static_cast<std::size_t>(kind); }

KindTotals TotalsOf(const std::vector<ProblemCount>& counts) {
  KindTotals totals{};
  for (const ProblemCount& c : counts) totals[Slot(c.kind)] += c.count;
  return totals;
}

// The kinds counted by total alone.
std::array<bool, kProblemKinds> MergedKinds(const std::vector<ProblemCount>& counts) {
  std::array<bool, kProblemKinds> merged{};
  for (const ProblemCount& c : counts) merged[Slot(c.kind)] = merged[Slot(c.kind)] || c.every_table;
  return merged;
}

// Per (kind, table), without zero counts.
std::map<std::pair<std::size_t, std::string>, std::uint64_t> ByTable(const std::vector<ProblemCount>& counts,
                                                                     const std::array<bool, kProblemKinds>& skip) {
  std::map<std::pair<std::size_t, std::string>, std::uint64_t> by_table;
  for (const ProblemCount& c : counts) {
    if (!skip[Slot(c.kind)] && c.count > 0) by_table[{Slot(c.kind), c.table}] += c.count;
  }
  return by_table;
}

}  // namespace

std::vector<ProblemCount> CountProblems(const CheckReport& report) {
  KindTotals shown{};
  std::map<std::pair<std::size_t, std::string>, std::uint64_t> by_table;
  for (const Problem& p : report.shown()) {
    ++shown[Slot(p.kind)];
    ++by_table[{Slot(p.kind), p.table}];
  }
  std::vector<ProblemCount> counts;
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
    const auto as_kind = static_cast<ProblemKind>(kind);
    if (report.count(as_kind) == 0) continue;
    if (report.count(as_kind) != shown[kind]) {
      counts.push_back({{}, true, as_kind, report.count(as_kind)});
      continue;
    }
    for (auto it = by_table.lower_bound({kind, {}}); it != by_table.end() && it->first.first == kind; ++it) {
      counts.push_back({it->first.second, false, as_kind, it->second});
    }
  }
  return counts;
}

std::vector<ProblemCount> MergedByKind(const std::vector<ProblemCount>& counts) {
  const KindTotals totals = TotalsOf(counts);
  std::vector<ProblemCount> merged;
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
    if (totals[kind] > 0) merged.push_back({{}, true, static_cast<ProblemKind>(kind), totals[kind]});
  }
  return merged;
}

bool SameProblems(const std::vector<ProblemCount>& a, const std::vector<ProblemCount>& b) {
  if (TotalsOf(a) != TotalsOf(b)) return false;
  std::array<bool, kProblemKinds> merged = MergedKinds(a);
  const std::array<bool, kProblemKinds> merged_b = MergedKinds(b);
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) merged[kind] = merged[kind] || merged_b[kind];
  return ByTable(a, merged) == ByTable(b, merged);
}

}  // namespace jet
