#pragma once

// Sorting index entries in bounded memory without any file: the entries come
// from a source that can be run again (the live rows, read once more), and
// each run keeps only what lies above the last entry handed on. A change of
// a client's file must leave no scratch file beside it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace jet {

inline constexpr std::size_t kDefaultSortBudget = std::size_t{32} << 20;

using EntryVisit = std::function<void(std::span<const std::uint8_t>)>;
// Hands every entry to the visit given, the same entries each time it is
// called, in any order. Entries are all distinct (their row pointers differ).
using EntrySource = std::function<void(const EntryVisit&)>;

// Hands each entry of `source` to `sink` once, in ascending byte order,
// holding at most about `budget` bytes of entries. Each pass over the source
// keeps the entries above the last one handed on; when the budget is full it
// keeps the lower half and drops the rest, which a later pass finds again.
// One pass when they all fit. Returns the passes taken.
std::size_t SortEntries(const EntrySource& source, const EntryVisit& sink, std::size_t budget = kDefaultSortBudget);

// SortEntries that keeps what it sorted when it all fitted in one pass, so
// that a second pass over the same entries (the rebuild's laying out of its
// pages, after the trial) costs neither reading the source nor sorting again.
class EntrySort {
 public:
  explicit EntrySort(std::size_t budget = kDefaultSortBudget);
  ~EntrySort();
  EntrySort(const EntrySort&) = delete;
  EntrySort& operator=(const EntrySort&) = delete;

  // As SortEntries. Returns the passes taken.
  std::size_t Run(const EntrySource& source, const EntryVisit& sink);
  // Hands the entries of the last Run on again, in order: from memory when
  // that run took one pass, else from `source` once more.
  void Again(const EntrySource& source, const EntryVisit& sink);

 private:
  class Pass;
  std::size_t budget_;
  std::unique_ptr<Pass> kept_;  // the last run's only pass
};

}  // namespace jet
