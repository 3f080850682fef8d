#pragma once

// The engine's view of a database file, read-only, for tests that look at
// its pages, tables and index entries directly.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Catalog.h"
#include "Header.h"
#include "Pager.h"
#include "TableDef.h"
#include "system/Env.h"

namespace jet::test {

class OpenedDatabase {
 public:
  explicit OpenedDatabase(const std::string& path)
      : file_(sys::Env::Default()->Open(path, sys::Access::kReadOnly)),
        header_(ReadHeader(*file_)),
        pager_(*file_, *header_.format, PageCodec(header_.encoding_key), header_.page_count),
        catalog_(Catalog::Read(pager_)) {}

  const Format& format() const { return pager_.format(); }
  const Pager& pager() const { return pager_; }

  TableDef Table(const std::string& name) const {
    const CatalogEntry* entry = catalog_.FindTableLike(name);
    if (entry == nullptr) throw std::runtime_error("no table " + name);
    return TableDef::Load(pager_, entry->table_page());
  }

  std::vector<std::string> UserTables() const {
    std::vector<std::string> names;
    for (const CatalogEntry& e : catalog_.entries()) {
      if (e.is_table() && !e.is_system()) names.push_back(e.name);
    }
    return names;
  }

 private:
  std::unique_ptr<sys::File> file_;
  HeaderInfo header_;
  Pager pager_;
  Catalog catalog_;
};

}  // namespace jet::test
