#pragma once

// How many problems of each kind a check found in each table: what a
// repair's record keeps of the check before the repair, so that its undo can
// tell whether the file it restores is the file the repair found.

#include <cstdint>
#include <string>
#include <vector>

#include "jet/Check.h"

namespace jet {

struct ProblemCount {
  std::string table;  // as the check names it; empty: the file as a whole
  // `count` problems of `kind` wherever they were (the table unknown):
  // a report keeps only the first few of a kind, and a record too many
  // pairs, so some counts are of the kind alone.
  bool every_table = false;
  ProblemKind kind = ProblemKind::kFile;
  std::uint64_t count = 0;
  friend bool operator==(const ProblemCount&, const ProblemCount&) = default;
};

// The problems of `report` per (table, kind), sorted; a kind with more
// problems than the report shows is counted as one total.
std::vector<ProblemCount> CountProblems(const CheckReport& report);

// The same counts, one total per kind.
std::vector<ProblemCount> MergedByKind(const std::vector<ProblemCount>& counts);

// Whether `a` and `b` tell the same problems: per (table, kind) where both
// count a kind per table, per kind where either has only its total.
bool SameProblems(const std::vector<ProblemCount>& a, const std::vector<ProblemCount>& b);

}  // namespace jet
