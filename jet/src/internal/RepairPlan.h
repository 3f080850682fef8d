#pragma once

// What a repair would do about the problems a check found: each problem's
// remedy, gathered table by table, or the reason it cannot be put right.

#include <cstdint>
#include <string>
#include <vector>

#include "Catalog.h"
#include "jet/Check.h"
#include "jet/Format.h"
#include "jet/Repair.h"

namespace jet {

struct TableRepair {
  std::string table;  // as the catalog spells it
  bool row_count = false;
  bool autonumber = false;
  std::vector<std::uint32_t> indexes;  // real indexes to rebuild, ascending
};

struct RepairPlan {
  std::vector<TableRepair> tables;             // in the order the check found them
  std::vector<std::uint32_t> pages_marked_used;  // ascending
  std::vector<RepairRefusal> refusals;         // the first few
  std::uint64_t refused_total = 0;
  bool refused() const { return refused_total != 0; }
};

// Plans the repair of what `report` found in a file of `version` whose
// tables `catalog` lists. Only tables of the user's are repaired, only Jet 4
// files, only indexes whose every key the check could compare.
RepairPlan PlanRepair(const CheckReport& report, const Catalog& catalog, JetVersion version);

// Why the repair leaves problems of `kind` to Access's Compact and Repair.
sys::Text WhyNotRepaired(ProblemKind kind);

}  // namespace jet
