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
  return Tr("other problems");
}

void CheckReport::Add(Problem problem) {
  const auto kind = static_cast<std::size_t>(problem.kind);
  ++total_;
  if (++counts_[kind] <= kShownPerKind) shown_.push_back(std::move(problem));
}

void CheckReport::Add(std::string table, ProblemKind kind, std::optional<std::uint32_t> page, sys::Text what) {
  Add(Problem{std::move(table), kind, page, std::move(what), {}});
}

void CheckReport::Note(sys::Text note) { notes_.push_back(std::move(note)); }

void CheckReport::Merge(const CheckReport& other) {
  std::array<std::uint64_t, kProblemKinds> shown_of_kind{};
  for (const Problem& p : other.shown_) {
    ++shown_of_kind[static_cast<std::size_t>(p.kind)];
    Add(p);
  }
  // What `other` only counted is only counted here too.
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
    const std::uint64_t hidden = other.counts_[kind] - shown_of_kind[kind];
    counts_[kind] += hidden;
    total_ += hidden;
  }
  notes_.insert(notes_.end(), other.notes_.begin(), other.notes_.end());
}

}  // namespace jet
