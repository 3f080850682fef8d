#include "IndexRebuild.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <memory>
#include <optional>

#include "DataPage.h"
#include "IndexPage.h"
#include "IndexTree.h"
#include "KeyCoding.h"
#include "MapEdits.h"
#include "MovedRow.h"
#include "PageBitmap.h"
#include "Row.h"
#include "UsageMap.h"
#include "jet/Error.h"

namespace jet {

using sys::Tr;

namespace {

namespace ix = layout::index;

constexpr std::uint32_t kFreePagesMap = fixed_page::kGlobalUsageMap << 8;
// As the check's walk: a deeper path is a loop.
constexpr std::size_t kMaxDepth = 32;

// Thrown inside the passes over rows and pages: the rebuild will not go on.
struct Refused {
  sys::Text why;
};

// Eight bytes a step: every entry is hashed twice (as built from its row and
// as read back from the laid-out page), a million times an index in a large
// table. Only compared within one rebuild, so the byte order is the machine's.
std::uint64_t EntryHash(std::span<const std::uint8_t> entry) {
  constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
  std::uint64_t h = 0xcbf29ce484222325ULL ^ entry.size();
  std::size_t at = 0;
  for (; at + 8 <= entry.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, entry.data() + at, sizeof word);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  if (at < entry.size()) std::memcpy(&tail, entry.data() + at, entry.size() - at);
  h = (h ^ tail) * kMultiplier;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// The big-endian number in an entry's last four bytes: a leaf entry's row
// pointer, a node entry's child page.
std::uint32_t TrailingPointer(std::span<const std::uint8_t> entry) {
  std::uint32_t pointer = 0;
  for (std::size_t i = entry.size() - ix::kRowPointerSize; i < entry.size(); ++i) pointer = pointer << 8 | entry[i];
  return pointer;
}

sys::Text RowName(std::uint32_t pointer) {
  // Page and row, as the check's texts and Jet's tools name a row.
  const RowPointer at = RowPointer::FromRaw(pointer);
  return sys::Text::Verbatim(std::to_string(at.page) + ":" + std::to_string(at.row));
}

// Visits each page reachable from `root` that is an index page of the table,
// once, parents before children. What is not (past the end, another table's,
// met twice, too deep) is passed over: the rebuild replaces the tree whole.
void WalkTree(const Pager& pager, std::uint32_t table_page, std::uint32_t root,
              const std::function<void(const Page&)>& visit) {
  const Format& f = pager.format();
  PageBitmap visited(pager.page_count());
  std::vector<std::pair<std::uint32_t, std::size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    const auto [number, depth] = stack.back();
    stack.pop_back();
    if (number == 0 || number >= pager.page_count() || depth >= kMaxDepth || visited.set(number)) continue;
    const Page page = pager.Read(number);
    if (!IsIndexPageOf(page, f, table_page)) continue;
    visit(page);
    if (page.type() != page_type::kIndexNode) continue;
    std::vector<std::uint32_t> children;
    try {
      ForEachIndexEntry(f, page.bytes(), number, [&](std::span<const std::uint8_t> entry) {
        if (entry.size() >= ix::kChildPointerSize) children.push_back(TrailingPointer(entry));
      });
    } catch (const Error& e) {
      if (!IsDamage(e)) throw;
    }
    children.push_back(page.U32(f.index_tail_page));
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back({*child, depth + 1});
  }
}

// The live rows' entries, read again on each call, each row's hash kept by
// its position among the rows so that what the tree holds can be compared.
class RowEntries {
 public:
  RowEntries(const Pager& pager, const TableDef& table, const RealIndex& index, const RowSet& rows)
      : pager_(pager),
        table_(table),
        keys_(pager.format(), table, index),
        ignore_nulls_((index.flags & real_index::kIgnoreNulls) != 0),
        rows_(rows),
        hashes_(rows.size(), 0),
        expected_(static_cast<std::uint32_t>(rows.size())) {}

  const index_key::KeyBuilder& keys() const { return keys_; }
  std::uint64_t hash(std::size_t position) const { return hashes_[position]; }
  bool expected(std::size_t position) const { return expected_.test(static_cast<std::uint32_t>(position)); }
  std::uint32_t expected_count() const { return expected_.count(); }

  void operator()(const EntryVisit& visit) {
    std::unique_ptr<Page> home;
    rows_.ForEach([&](std::size_t position, std::uint32_t pointer) {
      const RowPointer at = RowPointer::FromRaw(pointer);
      if (!home || home->number() != at.page) {
        home = std::make_unique<Page>(pager_.ReadTyped(at.page, page_type::kData, Tr("a row")));
      }
      const DataPage data(*home, pager_.format());
      try {
        WithRowData(pager_, table_.page(), *home, data, at.row,
                    [&](std::span<const std::uint8_t> bytes, std::uint32_t on_page) {
                      Entry(RowReader(pager_.format(), table_, bytes, on_page), position, pointer, visit);
                    });
      } catch (const MovedRowProblem& problem) {
        throw Refused{problem.what()};
      }
    });
  }

 private:
  void Entry(const RowReader& row, std::size_t position, std::uint32_t pointer, const EntryVisit& visit) {
    if (ignore_nulls_ && keys_.AllNull(row)) return;
    if (!keys_.Build(row, entry_)) {
      throw Refused{Tr("the key of row %1 cannot be built (a memo value stored outside its row)", RowName(pointer))};
    }
    const RowPointer at = RowPointer::FromRaw(pointer);
    index_key::AppendRowPointer(entry_, at.page, static_cast<std::uint8_t>(at.row));
    if (entry_.size() > MaxIndexEntrySize(pager_.format())) {
      throw Refused{Tr("the key of row %1 is longer than an index page can hold", RowName(pointer))};
    }
    hashes_[position] = EntryHash(entry_);
    expected_.set(static_cast<std::uint32_t>(position));
    visit(entry_);
  }

  const Pager& pager_;
  const TableDef& table_;
  index_key::KeyBuilder keys_;
  bool ignore_nulls_;
  const RowSet& rows_;
  std::vector<std::uint64_t> hashes_;
  PageBitmap expected_;
  ByteVector entry_;
};

// The first pass: pages from a copy of the pool, nothing written; each leaf
// page is read back as laid out and every entry on it must be a live row's,
// once, byte for byte as built from the row. Past the pool's end it goes on
// with numbers past the file's, to tell how many pages the tree needs.
class TrialOutput : public TreePageOutput {
 public:
  TrialOutput(const Pager& pager, PagePool pool, const RowSet& rows, const RowEntries& entries)
      : pager_(pager), pool_(std::move(pool)), rows_(rows), entries_(entries),
        seen_(static_cast<std::uint32_t>(rows.size())), beyond_(pager.page_count()) {}

  std::uint32_t Allocate() override {
    if (const auto page = pool_.Take()) return *page;
    ++missing_;
    return beyond_++;
  }

  void Write(std::uint32_t page, std::span<const std::uint8_t> image) override {
    if (image[0] != page_type::kIndexLeaf) return;
    ForEachIndexEntry(pager_.format(), image, page, [this](std::span<const std::uint8_t> entry) {
      const std::size_t position = rows_.Find(TrailingPointer(entry));
      if (position == RowSet::npos || seen_.set(static_cast<std::uint32_t>(position)) ||
          EntryHash(entry) != entries_.hash(position)) {
        throw Refused{Tr("the new tree does not hold the entry of row %1 as built from the row; the engine's key "
                         "coding is in doubt",
                         RowName(TrailingPointer(entry)))};
      }
    });
  }

  std::uint32_t missing() const { return missing_; }
  bool seen(std::size_t position) const { return seen_.test(static_cast<std::uint32_t>(position)); }
  std::uint32_t seen_count() const { return seen_.count(); }

 private:
  const Pager& pager_;
  PagePool pool_;
  const RowSet& rows_;
  const RowEntries& entries_;
  PageBitmap seen_;
  std::uint32_t missing_ = 0;
  std::uint32_t beyond_;
};

// The second pass: the same pages, written.
class SinkOutput : public TreePageOutput {
 public:
  SinkOutput(PagePool& pool, const PageEdits& edits, PageSink& sink) : pool_(pool), edits_(edits), sink_(sink) {}

  std::uint32_t Allocate() override {
    const auto page = pool_.Take();
    if (!page) throw InvalidArgument(Tr("the index needs more pages than its first pass did"));
    return *page;
  }
  void Write(std::uint32_t page, std::span<const std::uint8_t> image) override {
    // Each page of a change is written once: edited pages go at the end.
    if (edits_.Holds(page)) throw InvalidArgument(Tr("page %1 would be written twice", page));
    sink_.Write(page, 0, image);
  }

 private:
  PagePool& pool_;
  const PageEdits& edits_;
  PageSink& sink_;
};

// Hands the rows' entries to a visit in order.
using SortedEntries = std::function<void(const EntryVisit&)>;

// Lays the sorted entries out as a tree; in a unique index two rows with one
// key (no part of it null) stop it.
BuiltTree LayOut(const Pager& pager, std::uint32_t table_page, const RowEntries& entries, bool unique,
                 const SortedEntries& sorted, TreePageOutput& output) {
  IndexTreeWriter tree(pager.format(), output, table_page);
  ByteVector previous;
  sorted([&](std::span<const std::uint8_t> entry) {
    const auto key = entry.first(entry.size() - ix::kRowPointerSize);
    if (unique && !previous.empty() && previous.size() == entry.size() &&
        std::equal(key.begin(), key.end(), previous.begin()) && entries.keys().HasNullPart(key) == false) {
      throw Refused{Tr("rows %1 and %2 both have the same key, which the index allows only once",
                       RowName(TrailingPointer(previous)), RowName(TrailingPointer(entry)))};
    }
    previous.assign(entry.begin(), entry.end());
    tree.Add(entry);
  });
  return tree.Finish();
}

void WriteU32(PageEdits& edits, const TableDef& table, std::size_t offset, std::uint32_t value) {
  const TableDef::Location at = table.Locate(offset, 4);
  std::uint8_t bytes[4];
  PutU32(bytes, value);
  edits.Write(at.page, at.offset, bytes);
}

// Pages leaving the free pool are marked used in the map of free pages, own
// pages left over marked free, where that map covers them.
void MarkFreePages(PageEdits& edits, const Format& format, std::span<const std::uint32_t> taken,
                   std::span<const std::uint32_t> freed) {
  for (std::uint32_t page : taken) {
    if (const auto bit = LocateMapBit(edits, format, kFreePagesMap, page)) edits.ClearBit(bit->page, bit->offset, bit->mask);
  }
  for (std::uint32_t page : freed) {
    if (const auto bit = LocateMapBit(edits, format, kFreePagesMap, page)) edits.SetBit(bit->page, bit->offset, bit->mask);
  }
}

std::vector<std::uint32_t> Difference(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
  std::vector<std::uint32_t> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// The old tree's entries that agree with their rows must come out in the
// new one as they were.
void CheckOldEntries(const Pager& pager, std::uint32_t table_page, std::uint32_t root, const RowSet& rows,
                     const RowEntries& entries, const TrialOutput& trial) {
  WalkTree(pager, table_page, root, [&](const Page& page) {
    if (page.type() != page_type::kIndexLeaf) return;
    ForEachIndexEntry(pager.format(), page.bytes(), page.number(), [&](std::span<const std::uint8_t> entry) {
      if (entry.size() < ix::kRowPointerSize) return;
      const std::size_t position = rows.Find(TrailingPointer(entry));
      if (position == RowSet::npos || !entries.expected(position)) return;
      if (EntryHash(entry) == entries.hash(position) && !trial.seen(position)) {
        throw Refused{Tr("the new tree lacks the entry of row %1 that the old one held; the engine's key coding is "
                         "in doubt",
                         RowName(TrailingPointer(entry)))};
      }
    });
  });
}

// The second pass, its pages going to the sink: what stops it now is a
// fault, thrown, so that the caller's change is never committed.
void WriteAgain(const Pager& pager, std::uint32_t table_page, const RowEntries& entries, bool unique,
                const SortedEntries& sorted, SinkOutput& output, const BuiltTree& planned) {
  std::optional<BuiltTree> written;
  try {
    written = LayOut(pager, table_page, entries, unique, sorted, output);
  } catch (const Refused&) {
    written.reset();
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    written.reset();
  }
  if (!written || written->pages != planned.pages) {
    throw InvalidArgument(Tr("the index came out differently the second time"));
  }
}

// Named after the first logical index kept in it, as the check names it.
std::string NameOf(const TableDef& table, std::size_t real) {
  for (const LogicalIndex& logical : table.logical_indexes()) {
    if (logical.real == real) return logical.name;
  }
  return "#" + std::to_string(real);
}

}  // namespace

std::vector<std::uint32_t> IndexPagesOf(const Pager& pager, const TableDef& table, std::size_t real_index) {
  const RealIndex& index = table.real_indexes().at(real_index);
  std::vector<std::uint32_t> pages;
  ForEachMappedPage(pager, index.used_pages_map, [&](std::uint32_t number) {
    if (IsIndexPageOf(pager.Read(number), pager.format(), table.page())) pages.push_back(number);
  });
  WalkTree(pager, table.page(), index.root_page, [&](const Page& page) { pages.push_back(page.number()); });
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

IndexRebuild::IndexRebuild(const Pager& pager, const TableDef& table, std::size_t real_index, const RowSet& rows,
                           std::size_t sort_budget)
    : pager_(pager), table_(table), real_(real_index), rows_(rows), sort_budget_(sort_budget) {}

std::string IndexRebuild::name() const { return NameOf(table_, real_); }

std::variant<RebuiltIndex, sys::Text> IndexRebuild::Run(PagePool& pool, PageEdits& edits, PageSink& sink) {
  try {
    auto result = Rebuild(pool, edits, sink);
    if (auto* why = std::get_if<sys::Text>(&result)) return Tr("index %1: %2", name(), *why);
    return result;
  } catch (const Refused& refused) {
    return Tr("index %1: %2", name(), refused.why);
  } catch (const Error& e) {
    if (!IsDamage(e)) throw;
    return Tr("index %1: %2", name(), e.message());
  }
}

// A page of its own that another index of the table reaches from its root
// would be overwritten under that index: whose it is is in doubt.
std::optional<sys::Text> IndexRebuild::SharedPage(const std::vector<std::uint32_t>& own) const {
  for (std::size_t other = 0; other < table_.real_indexes().size(); ++other) {
    if (other == real_) continue;
    std::optional<std::uint32_t> shared;
    WalkTree(pager_, table_.page(), table_.real_indexes()[other].root_page, [&](const Page& page) {
      if (!shared && std::binary_search(own.begin(), own.end(), page.number())) shared = page.number();
    });
    if (shared) return Tr("page %1 is among its pages, but index %2 reaches it too", *shared, NameOf(table_, other));
  }
  return std::nullopt;
}

std::variant<RebuiltIndex, sys::Text> IndexRebuild::Rebuild(PagePool& pool, PageEdits& edits, PageSink& sink) {
  const Format& f = pager_.format();
  if (f.version != JetVersion::kJet4) return Tr("the engine rebuilds indexes of Jet 4 files only");
  const RealIndex& index = table_.real_indexes().at(real_);
  RowEntries entries(pager_, table_, index, rows_);
  if (const auto& limit = entries.keys().limit()) {
    return Tr("the engine cannot build its keys (%1)", index_key::LimitText(*limit, f.version));
  }
  const bool unique = (index.flags & real_index::kUnique) != 0;
  const std::vector<std::uint32_t> own = IndexPagesOf(pager_, table_, real_);
  if (const auto shared = SharedPage(own)) return *shared;
  PagePool planned = pool;
  for (std::uint32_t page : own) planned.Add(page);

  // The sort keeps its entries when they fit its budget: the second pass
  // then lays out what the first one checked, without the rows.
  EntrySort sort(sort_budget_);
  TrialOutput trial(pager_, planned, rows_, entries);
  const BuiltTree tree = LayOut(pager_, table_.page(), entries, unique,
                                [&](const EntryVisit& visit) { sort.Run(std::ref(entries), visit); }, trial);
  if (trial.missing() > 0) {
    return Tr("it needs %1 pages, but has %2 of its own and the file %3 free", tree.pages.size(),
              own.size(), planned.size() - own.size());
  }
  if (trial.seen_count() != entries.expected_count()) {
    return Tr("the new tree holds %1 entries for %2 rows; the engine's key coding is in doubt", trial.seen_count(),
              entries.expected_count());
  }
  CheckOldEntries(pager_, table_.page(), index.root_page, rows_, entries, trial);
  std::vector<std::uint32_t> pages = tree.pages;
  std::sort(pages.begin(), pages.end());
  auto listing = MapListing(edits, f, index.used_pages_map, pages);
  if (auto* why = std::get_if<sys::Text>(&listing)) return *why;

  SinkOutput output(planned, edits, sink);
  WriteAgain(pager_, table_.page(), entries, unique,
             [&](const EntryVisit& visit) { sort.Again(std::ref(entries), visit); }, output, tree);
  for (const ByteEdit& edit : std::get<std::vector<ByteEdit>>(listing)) edits.Write(edit.page, edit.offset, edit.bytes);
  WriteU32(edits, table_, index.root_offset, tree.root);
  WriteU32(edits, table_, index.entry_count_offset, static_cast<std::uint32_t>(tree.entries));
  RebuiltIndex result{tree.root, tree.entries, pages, 0, 0};
  const std::vector<std::uint32_t> taken = Difference(pages, own);
  const std::vector<std::uint32_t> freed = Difference(own, pages);
  MarkFreePages(edits, f, taken, freed);
  result.pages_taken = static_cast<std::uint32_t>(taken.size());
  result.pages_freed = static_cast<std::uint32_t>(freed.size());
  pool = std::move(planned);
  return result;
}

}  // namespace jet
