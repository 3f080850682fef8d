// Stands in for the check of a held file until the whole-file check can run
// on one: every table, each with the check's own table walk.

#include "Catalog.h"
#include "OpenCheck.h"
#include "Snapshot.h"
#include "TableCheck.h"

namespace jet {

CheckResult CheckOpenDatabase(sys::File& database, const CheckOptions& options) {
  const Snapshot snap(database);
  CheckResult result;
  result.summary.format = snap.header.format->name;
  result.summary.page_count = snap.header.page_count;
  for (const CatalogEntry& entry : snap.catalog.entries()) {
    if (!entry.is_table()) continue;
    TableCheckResult table = CheckTable(snap.pager, entry.name);
    result.report.Merge(table.report);
    result.summary.live_rows += table.live_rows;
    ++result.summary.tables_checked;
    if (options.progress) options.progress({result.summary.tables_checked, 0, 0, 0});
  }
  return result;
}

}  // namespace jet
