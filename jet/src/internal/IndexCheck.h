#pragma once

#include "TableCheck.h"

namespace jet {

// Checks every physical index of the table against its B-tree pages and the
// table's live rows, adding what it finds to `report`.
void CheckIndexes(const TableCheckContext& table, CheckReport& report);

}  // namespace jet
