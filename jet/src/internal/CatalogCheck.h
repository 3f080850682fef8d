#pragma once

// What the list of tables must hold beyond the tables the check walks: the
// containers Jet finds its objects under, and relationships between tables
// and columns that exist. Part of the check of a whole file.

#include "Catalog.h"
#include "Pager.h"
#include "jet/Check.h"

namespace jet {

// Jet's containers Tables, Databases and Relationships, each by its id and
// name: without them Jet cannot open the file.
void CheckContainers(const Catalog& catalog, CheckReport& report);

// Each relationship (a row of MSysRelationships) names tables of the list,
// linked ones included, and columns those of this file have. A table or row
// that cannot be read is left to its own walk.
void CheckRelationships(const Pager& pager, const Catalog& catalog, CheckReport& report);

}  // namespace jet
