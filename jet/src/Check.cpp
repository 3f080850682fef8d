#include "jet/Check.h"

#include <memory>

#include "Catalog.h"
#include "Header.h"
#include "PageClaims.h"
#include "Pager.h"
#include "TableCheck.h"

namespace jet {

using sys::Tr;

CheckResult CheckDatabase(const std::string& path, const CheckOptions& options, sys::Env* env) {
  sys::Env& fs = env != nullptr ? *env : *sys::Env::Default();
  CheckResult result;
  try {
    const auto file = fs.Open(path, sys::Access::kReadOnly);
    const HeaderInfo header = ReadHeader(*file);
    const Pager pager(*file, *header.format, PageCodec(header.encoding_key), header.page_count);
    result.summary.format = header.format->name;
    result.summary.page_count = header.page_count;
    const Catalog catalog = Catalog::Read(pager);
    PageClaims claims(header.page_count);
    for (const CatalogEntry& entry : catalog.entries()) {
      if (!entry.is_table()) continue;
      result.summary.live_rows +=
          WalkTable(pager, entry.name, entry.table_page(), &claims, result.report);
      ++result.summary.tables_checked;
    }
    result.summary.all_tables = options.tables.empty();
  } catch (const Error& e) {
    throw e.InFile(path);
  }
  return result;
}

}  // namespace jet
