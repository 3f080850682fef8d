#include "IndexCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "DataPage.h"
#include "IndexPage.h"
#include "KeyCoding.h"
#include "MovedRow.h"
#include "PageBitmap.h"
#include "Row.h"
#include "Text.h"

namespace jet {

using sys::Tr;

namespace {

namespace ix = layout::index;

// A balanced tree of this depth holds more entries than a 2 GiB file has room
// for; a deeper path is a loop the page bitmap has not caught yet.
constexpr std::size_t kMaxDepth = 32;
// Rows are matched with their entries in groups of this many: a sum of
// hashes a group, so that one pass over each side compares every key.
constexpr std::size_t kRowsPerGroup = 64;
// Groups whose sums differ are compared row by row, at most this many.
constexpr std::size_t kGroupsExamined = CheckReport::kShownPerKind;
// Where keys cannot be built, rows with equal values must still have equal
// keys: that takes a hash of each row's values (8 bytes a row, one index at a
// time) and a table of the values met, in slots, which may forget some. Above
// this many rows the comparison is left out.
constexpr std::size_t kMaxRowsForValueHashes = std::size_t{1} << 22;
constexpr std::size_t kValueSlots = std::size_t{1} << 16;

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// A key and the row it names, as one number: sums of these over a group of
// rows agree when the keys do (a swap of two rows' keys changes them too).
std::uint64_t KeyHash(std::span<const std::uint8_t> key, std::uint32_t raw_pointer) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ raw_pointer;
  for (std::uint8_t b : key) h = (h ^ b) * 0x100000001b3ULL;
  return Mix(h ^ key.size());
}

bool EntryLess(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

std::string IndexName(const TableDef& def, std::size_t real) {
  for (const LogicalIndex& logical : def.logical_indexes()) {
    if (logical.real == real) return logical.name;
  }
  return "#" + std::to_string(real);
}

// The entries of one index page. The page stores the prefix its entries
// share once, in its first entry; an entry is put together only when asked
// for, so that a page costs its own bytes and a few per entry, whatever its
// prefix claims. Throws jet::Error (kDamaged).
class PageEntries {
 public:
  PageEntries(const Page& page, const Format& f) : page_(page) {
    const Bytes b = page.view();
    prefix_ = f.index_prefix_length_size == 1 ? b.U8(f.index_prefix_length) : b.U16(f.index_prefix_length);
    const auto mask = b.Slice(f.index_entry_mask, f.index_entry_mask_size);
    const std::size_t space = f.page_size - f.index_first_entry;
    std::size_t start = 0;
    for (std::size_t at = 1; at <= space && at / 8 < mask.size(); ++at) {
      if (((static_cast<unsigned>(mask[at / 8]) >> (at % 8)) & 1u) == 0) continue;
      b.Check(f.index_first_entry + start, at - start);
      spans_.push_back({f.index_first_entry + start, f.index_first_entry + at});
      start = at;
    }
    if (spans_.size() > 1 && prefix_ > spans_.front().second - spans_.front().first) {
      throw Damaged(sys::Tr("page %1: the shared prefix is longer than its first entry", page.number()));
    }
  }

  std::size_t size() const { return spans_.size(); }

  void Get(std::size_t i, ByteVector& out) const {
    const auto& bytes = page_.bytes();
    out.clear();
    if (i > 0) out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(spans_.front().first),
                          bytes.begin() + static_cast<std::ptrdiff_t>(spans_.front().first + prefix_));
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(spans_[i].first),
               bytes.begin() + static_cast<std::ptrdiff_t>(spans_[i].second));
  }

 private:
  const Page& page_;
  std::size_t prefix_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // stored bytes of each entry
};

// Bits for the live rows of a table, by their position in RowSet.
using RowBits = PageBitmap;

// What the table's rows say each index must hold: which rows it must list
// and the sum of their keys' hashes in each group of rows.
struct RowSide {
  explicit RowSide(const Format& f, const TableDef& def, const RealIndex& index, std::size_t rows)
      : keys(f, def, index),
        ignore_nulls((index.flags & real_index::kIgnoreNulls) != 0),
        expected(static_cast<std::uint32_t>(rows)),
        sums((rows + kRowsPerGroup - 1) / kRowsPerGroup, 0),
        unknown(static_cast<std::uint32_t>(sums.size())) {}

  index_key::KeyBuilder keys;
  bool ignore_nulls;
  RowBits expected;
  std::vector<std::uint64_t> sums;
  RowBits unknown;  // groups with a row whose key could not be built
  std::uint64_t keys_not_built = 0;
  std::uint64_t keys_limited = 0;  // rows compared by what needs no key
};

// The part of a key the check compares: all of it where the engine builds
// keys, else the leading null flag only.
std::optional<std::uint64_t> RowKeyHash(const RowSide& side, const RowReader& row, std::uint32_t pointer,
                                        ByteVector& key) {
  if (side.keys.Build(row, key)) return KeyHash(key, pointer);
  if (!side.keys.limit()) return std::nullopt;
  const auto flag = side.keys.LeadingFlag(row);
  if (!flag) return std::nullopt;
  const std::uint8_t lead[1] = {*flag};
  return KeyHash(lead, pointer);
}

std::uint64_t EntryKeyHash(const RowSide& side, std::span<const std::uint8_t> key, std::uint32_t pointer) {
  if (side.keys.limit()) return KeyHash(key.first(std::min<std::size_t>(1, key.size())), pointer);
  return KeyHash(key, pointer);
}

// The values of the key's columns, as one number: equal values give equal
// numbers whatever the sort order (text compared as decoded, so a compressed
// and a plain copy of one text are equal).
std::uint64_t ValueHash(const index_key::KeyBuilder& keys, const RowReader& row, JetVersion version) {
  std::uint64_t h = 0x84222325cbf29ce4ULL;
  auto add = [&h](std::span<const std::uint8_t> bytes) {
    h = Mix(h ^ bytes.size());
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  };
  for (const Column* column : keys.columns()) {
    if (column == nullptr) continue;
    const auto stored = row.Value(*column);
    if (static_cast<ColumnCode>(column->type) == ColumnCode::kBoolean) {
      const std::uint8_t yes[1] = {static_cast<std::uint8_t>(stored ? 1 : 0)};
      add(yes);
    } else if (!stored) {
      h = Mix(h ^ 0x6e756c6cULL);  // null differs from every value, the empty one too
    } else if (static_cast<ColumnCode>(column->type) == ColumnCode::kText ||
               static_cast<ColumnCode>(column->type) == ColumnCode::kMemo) {
      const std::string text = DecodeText(*stored, version);
      add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } else {
      add(*stored);
    }
  }
  return Mix(h);
}

// Reads the live rows a page at a time; a moved row's data is found as the
// table's walk finds it.
class RowSource {
 public:
  explicit RowSource(const Pager& pager) : pager_(pager) {}

  // The row's data, or nothing when it cannot be read (the row checks say why).
  std::optional<std::vector<std::uint8_t>> Read(std::uint32_t pointer) {
    try {
      const RowPointer at = RowPointer::FromRaw(pointer);
      if (!home_ || home_->number() != at.page) {
        pager_.CheckPageNumber(at.page, sys::Tr("a row"));
        home_ = std::make_unique<Page>(pager_.ReadTyped(at.page, page_type::kData, sys::Tr("a row")));
      }
      const DataPage data(*home_, pager_.format());
      if (data.Slot(at.row).deleted()) return std::nullopt;
      std::vector<std::uint8_t> found;
      WithRowData(pager_, data.owner(), *home_, data, at.row,
                  [&found](std::span<const std::uint8_t> bytes, std::uint32_t) {
                    found.assign(bytes.begin(), bytes.end());
                  });
      return found;
    } catch (const Error& e) {
      if (!IsDamage(e)) throw;
      return std::nullopt;
    } catch (const MovedRowProblem&) {
      return std::nullopt;
    }
  }

 private:
  const Pager& pager_;
  std::unique_ptr<Page> home_;  // rows come in page order
};

void ReadRowSides(const TableCheckContext& table, std::vector<RowSide>& sides) {
  RowSource source(table.pager);
  ByteVector key;
  table.rows.ForEach([&](std::size_t i, std::uint32_t pointer) {
    const auto group = static_cast<std::uint32_t>(i / kRowsPerGroup);
    const auto data = source.Read(pointer);
    std::optional<RowReader> row;
    if (data) {
      try {
        row.emplace(table.pager.format(), table.def, *data, RowPointer::FromRaw(pointer).page);
      } catch (const Error& e) {
        if (!IsDamage(e)) throw;
      }
    }
    for (RowSide& side : sides) {
      if (!row) {
        side.unknown.set(group);
        continue;
      }
      try {
        if (side.ignore_nulls && side.keys.AllNull(*row)) continue;
        side.expected.set(static_cast<std::uint32_t>(i));
        if (side.keys.limit()) ++side.keys_limited;
        const auto hash = RowKeyHash(side, *row, pointer, key);
        if (hash) {
          side.sums[group] += *hash;
        } else {
          side.unknown.set(group);
          ++side.keys_not_built;
        }
      } catch (const Error& e) {
        if (!IsDamage(e)) throw;
        side.unknown.set(group);
      }
    }
  });
}

// The remedy of every problem of one index's tree, order or entries: the
// index rebuilt whole from the live rows has none of them.
Remedy Rebuild(std::size_t real) { return {Remedy::Kind::kRebuildIndex, static_cast<std::uint32_t>(real)}; }

// Walks one index's B-tree from its root: each page once, in key order,
// checking pages, links and order, and hands each leaf entry on.
class TreeWalk {
 public:
  using EntrySink = std::function<void(std::uint32_t leaf, std::span<const std::uint8_t> key, std::uint32_t pointer)>;

  // With `unique`, two equal keys are damage unless `keys` finds a null column in them.
  TreeWalk(const TableCheckContext& table, std::size_t real, std::string index, CheckReport& report,
           const index_key::KeyBuilder* unique, EntrySink sink)
      : table_(table),
        f_(table.pager.format()),
        real_(real),
        index_(std::move(index)),
        report_(report),
        unique_(unique),
        sink_(std::move(sink)),
        visited_(table.pager.page_count()) {}

  void Run(std::uint32_t root) {
    Visit(root, 0, nullptr);
    for (const Level& level : levels_) {
      if (level.next != 0) {
        Tree(level.last, Tr("index %1: page %2 names page %3 as the next at its level, but it is the last", index_,
                            level.last, level.next));
      }
    }
  }

 private:
  void Tree(std::uint32_t page, sys::Text what) {
    report_.Add(table_.name, ProblemKind::kIndexTree, page, std::move(what), Rebuild(real_));
  }
  void Order(std::uint32_t page, sys::Text what) {
    report_.Add(table_.name, ProblemKind::kIndexOrder, page, std::move(what), Rebuild(real_));
  }

  // Reads an index page of this table, or says why it is not one.
  std::optional<Page> Load(std::uint32_t number) {
    if (number >= table_.pager.page_count()) {
      Tree(number, Tr("index %1: page %2 lies past the end of the file", index_, number));
      return std::nullopt;
    }
    if (visited_.set(number)) {
      Tree(number, Tr("index %1: page %2 is reached twice (the index runs in a loop)", index_, number));
      return std::nullopt;
    }
    Page page = table_.pager.Read(number);
    if (!IsIndexPage(page)) {
      Tree(number, Tr("index %1: page %2 is not an index page (type %3)", index_, number, page.type()));
      return std::nullopt;
    }
    const std::uint32_t owner = IndexPageOwner(page, f_);
    if (owner != table_.def.page()) {
      Tree(number, Tr("index %1: page %2 belongs to the table at page %3", index_, number, owner));
      return std::nullopt;
    }
    return page;
  }

  // Pages of one level are linked left to right, in the order the walk meets them.
  void CheckLinks(const Page& page, std::size_t depth) {
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    Level& level = levels_[depth];
    const std::uint32_t prev = page.U32(f_.index_prev_page);
    if (prev != level.last) {
      Tree(page.number(), Tr("index %1: page %2 names page %3 before it, but page %4 comes before it", index_,
                             page.number(), prev, level.last));
    }
    if (level.last != 0 && level.next != page.number()) {
      Tree(level.last, Tr("index %1: page %2 names page %3 after it, but page %4 comes after it", index_, level.last,
                          level.next, page.number()));
    }
    level.last = page.number();
    level.next = page.U32(f_.index_next_page);
  }

  // `bound`: the parent's entry for this page, which no entry below may exceed.
  void Visit(std::uint32_t number, std::size_t depth, const ByteVector* bound) {
    if (depth >= kMaxDepth) {
      Tree(number, Tr("index %1: page %2 lies deeper than any index reaches", index_, number));
      return;
    }
    const auto page = Load(number);
    if (!page) return;
    CheckLinks(*page, depth);
    std::optional<PageEntries> entries;
    try {
      entries.emplace(*page, f_);
    } catch (const Error& e) {
      if (!IsDamage(e)) throw;
      Tree(number, Tr("index %1: the entries of page %2 cannot be read", index_, number));
      return;
    }
    if (page->type() == page_type::kIndexLeaf) {
      ByteVector entry;
      for (std::size_t i = 0; i < entries->size(); ++i) {
        entries->Get(i, entry);
        Leaf(number, entry);
      }
    } else {
      Node(*page, *entries, depth);
    }
    if (bound != nullptr && !previous_.empty() && EntryLess(*bound, previous_)) {
      Order(number, Tr("index %1: page %2 holds entries above its parent's entry for it", index_, number));
    }
  }

  void Node(const Page& page, const PageEntries& entries, std::size_t depth) {
    ByteVector entry;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries.Get(i, entry);
      if (entry.size() < ix::kRowPointerSize + ix::kChildPointerSize) {
        Tree(page.number(), Tr("index %1: the entries of page %2 cannot be read", index_, page.number()));
        return;
      }
      const std::size_t bound_size = entry.size() - ix::kChildPointerSize;
      const ByteVector bound(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(bound_size));
      std::uint32_t child = 0;
      for (std::size_t at = bound_size; at < entry.size(); ++at) child = child << 8 | entry[at];
      Visit(child, depth + 1, &bound);
    }
    const std::uint32_t tail = page.U32(f_.index_tail_page);
    if (tail != 0) Visit(tail, depth + 1, nullptr);
  }

  void Leaf(std::uint32_t page, const ByteVector& entry) {
    if (entry.size() < ix::kRowPointerSize + 1) {
      Tree(page, Tr("index %1: the entries of page %2 cannot be read", index_, page));
      return;
    }
    const std::span<const std::uint8_t> whole(entry);
    const auto key = whole.first(entry.size() - ix::kRowPointerSize);
    if (!previous_.empty()) {
      if (!EntryLess(previous_, whole)) {
        Order(page, Tr("index %1: page %2 holds an entry that is not above the one before it", index_, page));
      } else if (unique_ && previous_.size() == entry.size() &&
                 std::equal(key.begin(), key.end(), previous_.begin()) && unique_->HasNullPart(key) == false) {
        Order(page, Tr("index %1: page %2 holds two rows with the same key in an index that allows no repeats",
                       index_, page));
      }
    }
    previous_ = entry;
    std::uint32_t pointer = 0;
    for (std::size_t i = key.size(); i < entry.size(); ++i) pointer = pointer << 8 | entry[i];
    sink_(page, key, pointer);
  }

  const TableCheckContext& table_;
  const Format& f_;
  std::size_t real_;
  std::string index_;
  CheckReport& report_;
  const index_key::KeyBuilder* unique_;
  EntrySink sink_;
  PageBitmap visited_;
  struct Level {
    std::uint32_t last = 0;  // the page met last at this depth
    std::uint32_t next = 0;  // the page it names after it
  };
  std::vector<Level> levels_;
  ByteVector previous_;
};

// One physical index against the table's rows.
class IndexRowsCheck {
 public:
  IndexRowsCheck(const TableCheckContext& table, std::size_t real, std::string name, RowSide& side,
                 CheckReport& report)
      : table_(table), real_(real), index_(table.def.real_indexes()[real]), name_(std::move(name)), side_(side),
        report_(report), seen_(static_cast<std::uint32_t>(table.rows.size())) {}

  void Run() {
    const bool unique = (index_.flags & real_index::kUnique) != 0;
    TreeWalk walk(table_, real_, name_, report_, unique ? &side_.keys : nullptr,
                  [this](std::uint32_t leaf, std::span<const std::uint8_t> key, std::uint32_t pointer) {
                    Entry(leaf, key, pointer);
                  });
    if (side_.keys.limit() && table_.rows.size() <= kMaxRowsForValueHashes) ReadValueHashes();
    walk.Run(index_.root_page);
    value_hashes_.clear();
    value_hashes_.shrink_to_fit();
    slots_.clear();
    slots_.shrink_to_fit();
    Missing();
    Mismatched();
  }

 private:
  void Rows(std::uint32_t page, sys::Text what) {
    report_.Add(table_.name, ProblemKind::kIndexRows, page, std::move(what), Rebuild(real_));
  }

  void Entry(std::uint32_t leaf, std::span<const std::uint8_t> key, std::uint32_t pointer) {
    const RowPointer at = RowPointer::FromRaw(pointer);
    const std::size_t position = table_.rows.Find(pointer);
    if (position == RowSet::npos) {
      Rows(leaf, Tr("index %1: an entry on page %2 names row %3 of page %4, which is deleted or does not exist",
                    name_, leaf, at.row, at.page));
      return;
    }
    const auto bit = static_cast<std::uint32_t>(position);
    if (seen_.set(bit)) {
      Rows(at.page, Tr("index %1: row %2 of page %3 is listed more than once", name_, at.row, at.page));
      return;
    }
    if (!side_.expected.test(bit)) return;
    side_.sums[position / kRowsPerGroup] -= EntryKeyHash(side_, key, pointer);
    if (!value_hashes_.empty()) SameValuesSameKey(position, key, at);
  }

  struct ValueSlot {
    std::uint64_t values = 0;
    std::uint64_t key = 0;
    bool used = false;
  };

  void ReadValueHashes() {
    RowSource source(table_.pager);
    value_hashes_.assign(table_.rows.size(), 0);
    known_ = RowBits(static_cast<std::uint32_t>(table_.rows.size()));
    table_.rows.ForEach([&](std::size_t i, std::uint32_t pointer) {
      const auto data = source.Read(pointer);
      if (!data) return;
      try {
        const RowReader row(table_.pager.format(), table_.def, *data, RowPointer::FromRaw(pointer).page);
        value_hashes_[i] = ValueHash(side_.keys, row, table_.pager.format().version);
        known_.set(static_cast<std::uint32_t>(i));
      } catch (const Error& e) {
        if (!IsDamage(e)) throw;
      }
    });
    slots_.assign(kValueSlots, ValueSlot{});
  }

  // Each slot keeps the first values met in it and their key; a later row
  // with the same values must have the same key.
  void SameValuesSameKey(std::size_t position, std::span<const std::uint8_t> key, RowPointer at) {
    if (!known_.test(static_cast<std::uint32_t>(position))) return;
    const std::uint64_t values = value_hashes_[position];
    const std::uint64_t key_hash = KeyHash(key, 0);
    ValueSlot& slot = slots_[static_cast<std::size_t>(values % kValueSlots)];
    if (!slot.used) {
      slot = {values, key_hash, true};
    } else if (slot.values == values && slot.key != key_hash) {
      Rows(at.page, Tr("index %1: row %2 of page %3 has the same values as another row but a different key", name_,
                       at.row, at.page));
    }
  }

  void Missing() {
    table_.rows.ForEach([&](std::size_t i, std::uint32_t pointer) {
      const auto bit = static_cast<std::uint32_t>(i);
      if (!side_.expected.test(bit) || seen_.test(bit)) return;
      const RowPointer at = RowPointer::FromRaw(pointer);
      Rows(at.page, Tr("index %1: row %2 of page %3 is missing from the index", name_, at.row, at.page));
      // Its key is not in the index to compare with.
      side_.unknown.set(static_cast<std::uint32_t>(i / kRowsPerGroup));
    });
  }

  // Groups whose sums differ hold a row whose entry's key is not its own:
  // the first few are compared row by row to name it.
  void Mismatched() {
    std::vector<std::size_t> groups;
    for (std::size_t g = 0; g < side_.sums.size(); ++g) {
      if (side_.sums[g] != 0 && !side_.unknown.test(static_cast<std::uint32_t>(g))) groups.push_back(g);
    }
    if (groups.empty()) return;
    const std::size_t examined = std::min(groups.size(), kGroupsExamined);
    std::vector<std::uint64_t> entry_hash(examined * kRowsPerGroup, 0);
    auto slot_of = [&](std::size_t position) -> std::optional<std::size_t> {
      const std::size_t g = position / kRowsPerGroup;
      const auto it = std::find(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(examined), g);
      if (it == groups.begin() + static_cast<std::ptrdiff_t>(examined)) return std::nullopt;
      return static_cast<std::size_t>(it - groups.begin()) * kRowsPerGroup + position % kRowsPerGroup;
    };
    CheckReport quiet;  // the tree's problems are reported once, above
    TreeWalk again(table_, real_, name_, quiet, nullptr,
                   [&](std::uint32_t, std::span<const std::uint8_t> key, std::uint32_t pointer) {
                     const std::size_t position = table_.rows.Find(pointer);
                     if (position == RowSet::npos) return;
                     if (const auto slot = slot_of(position)) entry_hash[*slot] = EntryKeyHash(side_, key, pointer);
                   });
    again.Run(index_.root_page);
    RowSource source(table_.pager);
    ByteVector key;
    for (std::size_t n = 0; n < examined; ++n) {
      const std::size_t end = (groups[n] + 1) * kRowsPerGroup;
      table_.rows.ForEach(
          [&](std::size_t i, std::uint32_t pointer) {
            if (i >= end) return false;
            if (!side_.expected.test(static_cast<std::uint32_t>(i))) return true;
            const auto data = source.Read(pointer);
            const RowPointer at = RowPointer::FromRaw(pointer);
            if (!data) return true;
            std::optional<std::uint64_t> hash;
            try {
              const RowReader row(table_.pager.format(), table_.def, *data, at.page);
              hash = RowKeyHash(side_, row, pointer, key);
            } catch (const Error& e) {
              if (!IsDamage(e)) throw;
              return true;  // the row checks say why it cannot be read
            }
            if (hash && *hash != entry_hash[n * kRowsPerGroup + i % kRowsPerGroup]) {
              Rows(at.page, Tr("index %1: the key of row %2 of page %3 does not match the row's values", name_, at.row,
                               at.page));
            }
            return true;
          },
          groups[n] * kRowsPerGroup);
    }
    for (std::size_t n = examined; n < groups.size(); ++n) {
      const RowPointer at = RowPointer::FromRaw(table_.rows.At(groups[n] * kRowsPerGroup));
      Rows(at.page, Tr("index %1: the key of a row from row %2 of page %3 on does not match the row's values", name_,
                       at.row, at.page));
    }
  }

  const TableCheckContext& table_;
  std::size_t real_;
  const RealIndex& index_;
  std::string name_;
  RowSide& side_;
  CheckReport& report_;
  RowBits seen_;
  std::vector<std::uint64_t> value_hashes_;  // by position in the live rows
  RowBits known_;
  std::vector<ValueSlot> slots_;
};

void NoteLimits(const TableCheckContext& table, const std::vector<std::string>& names,
                const std::vector<RowSide>& sides, CheckReport& report) {
  // A repair must know of every such index, Jet's own tables' too, so as not
  // to rebuild what it could not build alike.
  for (std::size_t i = 0; i < sides.size(); ++i) {
    if (sides[i].keys_limited > 0 || sides[i].keys_not_built > 0) {
      report.KeysNotCompared(table.name, static_cast<std::uint32_t>(i));
    }
  }
  // Jet keeps its own tables in sort orders the engine does not build;
  // saying so of each of them in every file would drown what matters.
  if (table.system) return;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    if (const auto& limit = sides[i].keys.limit()) {
      // Where the index lists no row there is nothing to say.
      if (sides[i].keys_limited > 0) {
        report.Note(Tr("%1: index %2: keys not compared with values (%3)", table.name, names[i],
                       index_key::LimitText(*limit, table.pager.format().version)));
      }
    } else if (sides[i].keys_not_built > 0) {
      report.Note(Tr("%1: index %2: %3 keys not compared with values (memo values stored outside their rows)",
                     table.name, names[i], sides[i].keys_not_built));
    }
  }
}

}  // namespace

void CheckIndexes(const TableCheckContext& table, CheckReport& report) {
  const auto& indexes = table.def.real_indexes();
  if (indexes.empty()) return;
  std::vector<RowSide> sides;
  std::vector<std::string> names;
  sides.reserve(indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    sides.emplace_back(table.pager.format(), table.def, indexes[i], table.rows.size());
    names.push_back(IndexName(table.def, i));
  }
  ReadRowSides(table, sides);
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    try {
      IndexRowsCheck(table, i, names[i], sides[i], report).Run();
    } catch (const Error& e) {
      if (!IsDamage(e)) throw;
      report.Add(table.name, ProblemKind::kIndexTree, indexes[i].root_page,
                 Tr("index %1 cannot be read: %2", names[i], e.message()), Rebuild(i));
    }
  }
  NoteLimits(table, names, sides, report);
}

}  // namespace jet
