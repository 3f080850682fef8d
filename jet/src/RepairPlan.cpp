#include "RepairPlan.h"

#include <algorithm>

namespace jet {

using sys::Tr;

namespace {

constexpr std::size_t kRefusalsShown = 20;

class Planner {
 public:
  Planner(const CheckReport& report, const Catalog& catalog) : report_(report), catalog_(catalog) {}

  RepairPlan Run(JetVersion version) {
    for (const Problem& problem : report_.unremedied()) Refuse(problem, WhyNotRepaired(problem.kind));
    plan_.refused_total = report_.unremedied_total();
    if (version != JetVersion::kJet4) {
      ++plan_.refused_total;
      Refuse(Problem{{}, ProblemKind::kFile, std::nullopt, Tr("the file is a Jet 3 database (Access 97)"), {}},
             Tr("the repair changes Jet 4 files (Access 2000-2003) only"));
      return std::move(plan_);
    }
    for (const TableRemedy& remedy : report_.remedies()) Take(remedy);
    for (TableRepair& table : plan_.tables) std::sort(table.indexes.begin(), table.indexes.end());
    std::sort(plan_.pages_marked_used.begin(), plan_.pages_marked_used.end());
    return std::move(plan_);
  }

 private:
  void Take(const TableRemedy& remedy) {
    if (remedy.remedy.kind == Remedy::Kind::kMarkPageUsed) {
      plan_.pages_marked_used.push_back(remedy.page);
      return;
    }
    const CatalogEntry* entry = catalog_.FindTableLike(remedy.table);
    if (entry == nullptr || entry->is_system()) {
      RefuseRemedy(remedy, Tr("the repair does not change Jet's own tables"));
      return;
    }
    if (remedy.remedy.kind == Remedy::Kind::kRebuildIndex && !KeysCompared(remedy)) {
      RefuseRemedy(remedy, Tr("the keys of this index are not ones the engine can build, so it cannot be rebuilt"));
      return;
    }
    TableRepair& table = TableNamed(entry->name);
    switch (remedy.remedy.kind) {
      case Remedy::Kind::kRowCount:
        table.row_count = true;
        break;
      case Remedy::Kind::kAutoNumber:
        table.autonumber = true;
        break;
      case Remedy::Kind::kRebuildIndex:
        if (std::find(table.indexes.begin(), table.indexes.end(), remedy.remedy.index) == table.indexes.end()) {
          table.indexes.push_back(remedy.remedy.index);
        }
        break;
      case Remedy::Kind::kNone:
      case Remedy::Kind::kMarkPageUsed:
        break;
    }
  }

  bool KeysCompared(const TableRemedy& remedy) const {
    const auto& uncompared = report_.keys_not_compared();
    return std::none_of(uncompared.begin(), uncompared.end(), [&](const TableIndex& u) {
      return u.table == remedy.table && u.index == remedy.remedy.index;
    });
  }

  TableRepair& TableNamed(const std::string& name) {
    for (TableRepair& table : plan_.tables) {
      if (table.table == name) return table;
    }
    plan_.tables.push_back({name, false, false, {}});
    return plan_.tables.back();
  }

  void RefuseRemedy(const TableRemedy& remedy, sys::Text why) {
    ++plan_.refused_total;
    Refuse(Problem{remedy.table, KindOf(remedy.remedy), std::nullopt, Describe(remedy.remedy), {}}, std::move(why));
  }

  void Refuse(Problem problem, sys::Text why) {
    if (plan_.refusals.size() < kRefusalsShown) plan_.refusals.push_back({std::move(problem), std::move(why)});
  }

  static ProblemKind KindOf(const Remedy& remedy) {
    switch (remedy.kind) {
      case Remedy::Kind::kRowCount:
        return ProblemKind::kRowCount;
      case Remedy::Kind::kAutoNumber:
        return ProblemKind::kAutoNumber;
      case Remedy::Kind::kRebuildIndex:
        return ProblemKind::kIndexRows;
      case Remedy::Kind::kMarkPageUsed:
        return ProblemKind::kPageOwner;
      case Remedy::Kind::kNone:
        break;
    }
    return ProblemKind::kFile;
  }

  static sys::Text Describe(const Remedy& remedy) {
    switch (remedy.kind) {
      case Remedy::Kind::kRowCount:
        return Tr("its stored row count is wrong");
      case Remedy::Kind::kAutoNumber:
        return Tr("its autonumber counter is below the numbers in use");
      case Remedy::Kind::kRebuildIndex:
        return Tr("index number %1 disagrees with the rows", remedy.index);
      case Remedy::Kind::kMarkPageUsed:
      case Remedy::Kind::kNone:
        break;
    }
    return Tr("a page in use is marked free");
  }

  const CheckReport& report_;
  const Catalog& catalog_;
  RepairPlan plan_;
};

}  // namespace

RepairPlan PlanRepair(const CheckReport& report, const Catalog& catalog, JetVersion version) {
  return Planner(report, catalog).Run(version);
}

sys::Text WhyNotRepaired(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kFile:
      return Tr("the repair does not change the file's size or a journal beside it");
    case ProblemKind::kHeader:
      return Tr("the repair does not rewrite the file's header");
    case ProblemKind::kCatalog:
      return Tr("the repair does not change the list of tables");
    case ProblemKind::kDefinition:
      return Tr("the repair does not change table definitions");
    case ProblemKind::kUsageMap:
      return Tr("the repair rebuilds only an index's own map of pages, with its index");
    case ProblemKind::kPageOwner:
      return Tr("the repair does not decide which table a page belongs to");
    case ProblemKind::kDataPage:
    case ProblemKind::kRow:
      return Tr("rows that cannot be read are not repaired: they would be lost");
    case ProblemKind::kMovedRow:
      return Tr("moved rows are not repaired");
    case ProblemKind::kLongValue:
      return Tr("memo and OLE values are not repaired");
    case ProblemKind::kRowCount:
    case ProblemKind::kAutoNumber:
      return Tr("the repair does not change Jet's own tables");
    case ProblemKind::kIndexTree:
    case ProblemKind::kIndexOrder:
    case ProblemKind::kIndexRows:
      break;
  }
  return Tr("the repair cannot rebuild this index from the rows");
}

}  // namespace jet
