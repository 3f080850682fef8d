/*
 * Collects a check's findings in CheckReport. Every problem is counted by kind and in the total,
 * but only the first kShownPerKind of each kind are kept for display. Problems with no remedy are
 * kept up to kUnremediedKept, while remedies are kept once per distinct key. Merge folds another
 * report in under the same limits, and KindName supplies the heading for each kind.
 */
#include <algorithm>
#include <utility>

#include "jet/Check.h"

namespace jet {

using sys::Tr;
using sys::TrC;

sys::Text KindName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kFile: return Tr("size of the file");
    case ProblemKind::kHeader: return Tr("header page");
    case ProblemKind::kCatalog: return Tr("system catalog");
    case ProblemKind::kDefinition: return Tr("table definitions");
    case ProblemKind::kUsageMap: return Tr("usage maps");
    case ProblemKind::kPageOwner: return Tr("page owners");
    case ProblemKind::kDataPage: return TrC("problem", "data pages");
    case ProblemKind::kRow: return Tr("unreadable rows");
    case ProblemKind::kMovedRow: return Tr("moved rows");
    case ProblemKind::kRowCount: return Tr("stored row counts");
    case ProblemKind::kAutoNumber: return Tr("autonumber counters");
    case ProblemKind::kLongValue: return Tr("memo and OLE values");
    case ProblemKind::kIndexTree: return Tr("index pages");
    case ProblemKind::kIndexOrder: return Tr("index order");
    case ProblemKind::kIndexRows: return Tr("index entries");
  }
  // Reached only for a value outside the listed kinds.
  return Tr("other problems");
}

void CheckReport::Add(Problem problem) {
  const auto kind = static_cast<std::size_t>(problem.kind);
  ++total_;
  if (problem.remedy.kind == Remedy::Kind::kNone) {
    AddUnremedied(problem);
  } else {
    const bool marks_page = problem.remedy.kind == Remedy::Kind::kMarkPageUsed;
    // Only a remedy that marks a page used carries the problem's page. Every other remedy gets 0,
    // so remedies differing only by page fold into one key.
    AddRemedy({problem.table, problem.remedy, marks_page ? problem.page.value_or(0) : 0});
  }
  // The count grows even when the problem is not kept, so the totals stay exact past the display
  // limit.
  if (++counts_[kind] <= kShownPerKind) shown_.push_back(std::move(problem));
}

void CheckReport::Add(std::string table, ProblemKind kind, std::optional<std::uint32_t> page, sys::Text what,
                      Remedy remedy) {
  Add(Problem{std::move(table), kind, page, std::move(what), remedy});
}

void CheckReport::AddRemedy(TableRemedy named) {
  // The key set refuses a duplicate, so the same remedy named twice is listed once.
  if (remedy_keys_.emplace(named.table, named.remedy.kind, named.remedy.index, named.page).second) {
    remedies_.push_back(std::move(named));
  }
}

void CheckReport::AddUnremedied(const Problem& problem) {
  if (++unremedied_total_ <= kUnremediedKept) unremedied_.push_back(problem);
}

void CheckReport::Note(sys::Text note) { notes_.push_back(std::move(note)); }

void CheckReport::KeysNotCompared(std::string table, std::uint32_t index) {
  TableIndex named{std::move(table), index};
  if (std::find(keys_not_compared_.begin(), keys_not_compared_.end(), named) == keys_not_compared_.end()) {
    keys_not_compared_.push_back(std::move(named));
  }
}

void CheckReport::Merge(const CheckReport& other) {
  // The first few of each kind in `other` are shown here while there is room;
  // the rest, as there, only counted.
  std::array<std::uint64_t, kProblemKinds> met = counts_;
  for (const Problem& p : other.shown_) {
    if (++met[static_cast<std::size_t>(p.kind)] <= kShownPerKind) shown_.push_back(p);
  }
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) counts_[kind] += other.counts_[kind];
  total_ += other.total_;
  for (const TableRemedy& named : other.remedies_) AddRemedy(named);
  for (const Problem& p : other.unremedied_) AddUnremedied(p);
  // AddUnremedied has already counted each kept problem, so only the part the other report did not
  // keep is added here. For example, if it met 120 and kept 100, the total grows by 100 + 20 =
  // 120.
  unremedied_total_ += other.unremedied_total_ - other.unremedied_.size();
  notes_.insert(notes_.end(), other.notes_.begin(), other.notes_.end());
  for (const TableIndex& named : other.keys_not_compared_) KeysNotCompared(named.table, named.index);
}

}  // namespace jet
