#include "PowerCut.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "Bytes.h"
#include "Catalog.h"
#include "DataPage.h"
#include "Header.h"
#include "KeyCoding.h"
#include "Pager.h"
#include "Row.h"
#include "TableDef.h"
#include "jet/Error.h"
#include "system/CrashModels.h"
#include "system/FaultEnv.h"

namespace jet::test {

namespace {

namespace ix = layout::index;
using Part = PageWrite::Part;

// A leaf or node page deeper than this is no tree the sample databases have.
constexpr int kMaxDepth = 32;
// Rows tried in turn for one update whose entries do not fit.
constexpr std::size_t kUpdateTries = 64;

bool EntryLess(const ByteVector& a, const ByteVector& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

std::size_t CommonPrefix(const ByteVector& a, const ByteVector& b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The entries of an index page, each whole (the shared prefix put back).
std::vector<ByteVector> IndexEntries(const std::vector<std::uint8_t>& page, const Format& f) {
  const std::size_t prefix = f.index_prefix_length_size == 1 ? page.at(f.index_prefix_length)
                                                              : GetU16(page.data() + f.index_prefix_length);
  std::vector<ByteVector> entries;
  const std::size_t space = f.page_size - f.index_first_entry;
  std::size_t start = 0;
  for (std::size_t at = 1; at <= space && at / 8 < f.index_entry_mask_size; ++at) {
    if (((static_cast<unsigned>(page.at(f.index_entry_mask + at / 8)) >> (at % 8)) & 1u) == 0) continue;
    ByteVector entry;
    if (!entries.empty()) {
      entry.assign(entries.front().begin(), entries.front().begin() + static_cast<std::ptrdiff_t>(prefix));
    }
    entry.insert(entry.end(), page.begin() + static_cast<std::ptrdiff_t>(f.index_first_entry + start),
                 page.begin() + static_cast<std::ptrdiff_t>(f.index_first_entry + at));
    entries.push_back(std::move(entry));
    start = at;
  }
  return entries;
}

// Lays `entries` out in the page, its links and owner kept; false when they
// do not fit, the page unchanged.
bool PutIndexEntries(std::vector<std::uint8_t>& page, const Format& f, const std::vector<ByteVector>& entries) {
  std::size_t prefix = entries.size() > 1 ? entries.front().size() : 0;
  std::size_t total = 0;
  for (const ByteVector& e : entries) {
    if (entries.size() > 1) prefix = std::min(prefix, CommonPrefix(entries.front(), e));
    total += e.size();
  }
  const std::size_t space = f.page_size - f.index_first_entry;
  if (!entries.empty() && total - (entries.size() - 1) * prefix > space) return false;
  std::fill(page.begin() + static_cast<std::ptrdiff_t>(f.index_entry_mask), page.end(), std::uint8_t{0});
  if (f.index_prefix_length_size == 1) {
    page.at(f.index_prefix_length) = static_cast<std::uint8_t>(prefix);
  } else {
    PutU16(page.data() + f.index_prefix_length, static_cast<std::uint32_t>(prefix));
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t skip = i == 0 ? 0 : prefix;
    std::copy(entries[i].begin() + static_cast<std::ptrdiff_t>(skip), entries[i].end(),
              page.begin() + static_cast<std::ptrdiff_t>(f.index_first_entry + at));
    at += entries[i].size() - skip;
    page.at(f.index_entry_mask + at / 8) |= static_cast<std::uint8_t>(1u << (at % 8));
  }
  PutU16(page.data() + f.index_free_space, static_cast<std::uint32_t>(space - at));
  return true;
}

// The pages one change has read and edited so far: what it edits it reads
// back as edited, and they go to the file in the order first edited.
class ChangePages {
 public:
  explicit ChangePages(const Pager& pager) : pager_(pager) {}

  const std::vector<std::uint8_t>& View(std::uint32_t number) {
    auto it = pages_.find(number);
    if (it == pages_.end()) it = pages_.emplace(number, pager_.Read(number).bytes()).first;
    return it->second;
  }

  std::vector<std::uint8_t>& Edit(std::uint32_t number, Part part) {
    View(number);
    if (std::none_of(order_.begin(), order_.end(), [&](const auto& e) { return e.first == number; })) {
      order_.emplace_back(number, part);
    }
    return pages_.at(number);
  }

  void Write(sys::File& file, std::size_t change, const RowChanges& changes) const {
    const std::uint32_t size = pager_.format().page_size;
    for (const auto& [number, part] : order_) {
      if (changes.keep && !changes.keep(PageWrite{change, part, number})) continue;
      file.Write(std::uint64_t{number} * size, pages_.at(number));
    }
    if (changes.flush_each) file.Sync();
  }

 private:
  const Pager& pager_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> pages_;
  std::vector<std::pair<std::uint32_t, Part>> order_;
};

// One index and the keys the engine builds for it.
struct IndexKeys {
  const RealIndex* index;
  index_key::KeyBuilder keys;
};

class InPlaceWriter {
 public:
  InPlaceWriter(sys::Env& env, const std::string& path, const RowChanges& changes)
      : changes_(changes), file_(env.Open(path, sys::Access::kReadWrite)) {
    const HeaderInfo header = ReadHeader(*file_);
    if (header.encoding_key != 0) throw std::logic_error("an encoded database cannot be changed in place");
    f_ = header.format;
    pager_ = std::make_unique<Pager>(*file_, *f_, PageCodec(), header.page_count);
    const Catalog catalog = Catalog::Read(*pager_);
    const CatalogEntry* entry = catalog.FindTableLike(changes.table);
    if (entry == nullptr) throw std::logic_error("no table " + changes.table);
    table_page_ = entry->table_page();
  }

  ChangesMade Run() {
    Survey(Definition());
    ChangesMade made;
    const std::size_t n = live_.size();
    const auto spread = [n](int k, int of) {
      return static_cast<std::size_t>(k + 1) * n / static_cast<std::size_t>(of + 1);
    };
    std::vector<std::uint32_t> deleted;
    const int rounds = std::max({changes_.deletes, changes_.inserts, changes_.updates});
    for (int k = 0; k < rounds && n > 0; ++k) {
      if (k < changes_.deletes && Delete(live_[spread(k, changes_.deletes)])) {
        ++made.deleted;
        deleted.push_back(live_[spread(k, changes_.deletes)]);
      }
      if (k < changes_.updates) {
        // The row's new entries may not fit where they belong: the next row then.
        const std::size_t from = spread(k, changes_.updates) + n / (2 * static_cast<std::size_t>(changes_.updates) + 2);
        for (std::size_t tries = 0; tries < kUpdateTries; ++tries) {
          if (Update(live_[(from + tries) % n])) {
            ++made.updated;
            break;
          }
        }
      }
      if (k < changes_.inserts && static_cast<std::size_t>(k) < deleted.size() &&
          Insert(deleted[static_cast<std::size_t>(k)])) {
        ++made.inserted;
      }
    }
    return made;
  }

 private:
  TableDef Definition() const { return TableDef::Load(*pager_, table_page_); }

  std::vector<IndexKeys> Keys(const TableDef& def) const {
    std::vector<IndexKeys> all;
    for (const RealIndex& index : def.real_indexes()) {
      all.push_back({&index, index_key::KeyBuilder(*f_, def, index)});
      if (all.back().keys.limit()) {
        throw std::logic_error("the engine cannot build the keys of an index of " + changes_.table);
      }
    }
    return all;
  }

  // The live rows in table order, in one pass over the table.
  void Survey(const TableDef& def) {
    ForEachDataPage(*pager_, def, [&](const Page& page, const DataPage& data) {
      for (std::uint32_t r = 0; r < data.row_count(); ++r) {
        const RowSlot slot = data.Slot(r);
        if (!slot.deleted() && !slot.moved()) live_.push_back(page.number() << 8 | r);
      }
    });
  }

  // The row's bytes as `pages` hold them now; nothing when it is gone.
  std::optional<std::vector<std::uint8_t>> RowBytes(ChangePages& pages, std::uint32_t pointer, RowSlot* where = nullptr,
                                                    bool deleted = false) {
    const RowPointer at = RowPointer::FromRaw(pointer);
    const Page page(at.page, pages.View(at.page));
    const DataPage data(page, *f_);
    if (at.row >= data.row_count()) return std::nullopt;
    const RowSlot slot = data.Slot(at.row);
    if (slot.deleted() != deleted || (!deleted && slot.moved())) return std::nullopt;
    if (where != nullptr) *where = slot;
    return std::vector<std::uint8_t>(page.bytes().begin() + static_cast<std::ptrdiff_t>(slot.start), page.bytes().begin() + static_cast<std::ptrdiff_t>(slot.end));
  }

  std::optional<ByteVector> Entry(const TableDef& def, const IndexKeys& index, const std::vector<std::uint8_t>& row,
                                  std::uint32_t pointer) const {
    const RowReader reader(*f_, def, row, pointer >> 8);
    if ((index.index->flags & real_index::kIgnoreNulls) != 0 && index.keys.AllNull(reader)) return std::nullopt;
    ByteVector entry;
    if (!index.keys.Build(reader, entry)) throw std::logic_error("a key the engine cannot build");
    index_key::AppendRowPointer(entry, pointer >> 8, static_cast<std::uint8_t>(pointer));
    return entry;
  }

  // The leaf the entry belongs on: below the first node entry not less than it.
  std::uint32_t LeafFor(ChangePages& pages, std::uint32_t root, const ByteVector& entry) {
    std::uint32_t number = root;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      const auto& page = pages.View(number);
      if (page.at(0) == page_type::kIndexLeaf) return number;
      if (page.at(0) != page_type::kIndexNode) throw std::logic_error("an index page of another type");
      // Past every child's bound: the tail, or the last child where there is none.
      std::uint32_t next = GetU32(page.data() + f_->index_tail_page);
      std::uint32_t last = 0;
      for (const ByteVector& e : IndexEntries(page, *f_)) {
        const ByteVector bound(e.begin(), e.end() - static_cast<std::ptrdiff_t>(ix::kChildPointerSize));
        std::uint32_t child = 0;
        for (std::size_t i = bound.size(); i < e.size(); ++i) child = child << 8 | e[i];
        last = child;
        if (!EntryLess(bound, entry)) {
          next = child;
          break;
        }
      }
      number = next != 0 ? next : last;
    }
    throw std::logic_error("an index deeper than any sample's");
  }

  // Takes the entry out of its leaf; false when it was not there.
  bool RemoveEntry(ChangePages& pages, const RealIndex& index, const ByteVector& entry) {
    const std::uint32_t leaf = LeafFor(pages, index.root_page, entry);
    auto entries = IndexEntries(pages.View(leaf), *f_);
    const auto it = std::find(entries.begin(), entries.end(), entry);
    if (it == entries.end()) return false;
    entries.erase(it);
    PutIndexEntries(pages.Edit(leaf, Part::kIndex), *f_, entries);
    return true;
  }

  // Puts the entry into its leaf; false when the leaf has no room.
  bool AddEntry(ChangePages& pages, const RealIndex& index, const ByteVector& entry) {
    const std::uint32_t leaf = LeafFor(pages, index.root_page, entry);
    auto entries = IndexEntries(pages.View(leaf), *f_);
    const auto it = std::lower_bound(entries.begin(), entries.end(), entry, EntryLess);
    if (it != entries.end() && *it == entry) return true;
    entries.insert(it, entry);
    std::vector<std::uint8_t> page = pages.View(leaf);
    if (!PutIndexEntries(page, *f_, entries)) return false;
    pages.Edit(leaf, Part::kIndex) = std::move(page);
    return true;
  }

  // Adds `delta` to the stored counts: the table's rows and the entries of
  // the indexes in `indexes`.
  void Count(ChangePages& pages, const TableDef& def, int delta, const std::vector<const RealIndex*>& indexes) {
    const auto add = [&](std::size_t offset) {
      const TableDef::Location at = def.Locate(offset, 4);
      auto& page = pages.Edit(at.page, Part::kDefinition);
      PutU32(page.data() + at.offset, GetU32(page.data() + at.offset) + static_cast<std::uint32_t>(delta));
    };
    add(def.row_count_offset());
    for (const RealIndex* index : indexes) add(index->entry_count_offset);
  }

  bool Delete(std::uint32_t pointer) {
    const TableDef def = Definition();
    const auto keys = Keys(def);
    ChangePages pages(*pager_);
    const auto row = RowBytes(pages, pointer);
    if (!row) return false;
    std::vector<std::optional<ByteVector>> entries;
    for (const IndexKeys& index : keys) entries.push_back(Entry(def, index, *row, pointer));
    const RowPointer at = RowPointer::FromRaw(pointer);
    auto& data = pages.Edit(at.page, Part::kData);
    const std::size_t slot = f_->data_row_table + 2 * at.row;
    PutU16(data.data() + slot, std::uint32_t{GetU16(data.data() + slot)} | row_flag::kDeleted | row_flag::kMoved);
    std::vector<const RealIndex*> counted;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (entries[i] && RemoveEntry(pages, *keys[i].index, *entries[i])) counted.push_back(keys[i].index);
    }
    Count(pages, def, -1, counted);
    pages.Write(*file_, change_++, changes_);
    return true;
  }

  bool Update(std::uint32_t pointer) {
    const TableDef def = Definition();
    const Column* column = def.FindColumn(changes_.update_column);
    if (column == nullptr) throw std::logic_error("no column " + changes_.update_column);
    const auto keys = Keys(def);
    ChangePages pages(*pager_);
    RowSlot slot;
    const auto row = RowBytes(pages, pointer, &slot);
    if (!row) return false;
    const auto value = RowReader(*f_, def, *row, pointer >> 8).Value(*column);
    if (!value || (value->size() != 1 && value->size() != 2 && value->size() != 4)) {
      throw std::logic_error("column " + changes_.update_column + " holds no whole number");
    }
    const auto offset = static_cast<std::size_t>(value->data() - row->data());
    // One up, little-endian: the carry runs on while a byte wraps to 0.
    std::vector<std::uint8_t> changed = *row;
    for (std::size_t i = 0; i < value->size() && ++changed[offset + i] == 0; ++i) {
    }
    auto& data = pages.Edit(pointer >> 8, Part::kData);
    std::copy(changed.begin(), changed.end(), data.begin() + static_cast<std::ptrdiff_t>(slot.start));
    for (const IndexKeys& index : keys) {
      const auto before = Entry(def, index, *row, pointer);
      const auto after = Entry(def, index, changed, pointer);
      if (before == after) continue;
      if (before) RemoveEntry(pages, *index.index, *before);
      if (after && !AddEntry(pages, *index.index, *after)) return false;
    }
    pages.Write(*file_, change_++, changes_);
    return true;
  }

  // A new row in the room of one this run deleted, as Jet reuses it: the
  // deleted row's values under the next autonumber.
  bool Insert(std::uint32_t pointer) {
    const TableDef def = Definition();
    const auto keys = Keys(def);
    ChangePages pages(*pager_);
    RowSlot slot;
    auto row = RowBytes(pages, pointer, &slot, true);
    if (!row) return false;
    std::uint32_t autonumber = 0;
    for (const Column& column : def.columns()) {
      if ((column.flags & column_flag::kAutoNumber) == 0 || static_cast<ColumnCode>(column.type) != ColumnCode::kLong) {
        continue;
      }
      const auto value = RowReader(*f_, def, *row, pointer >> 8).Value(column);
      if (!value || value->size() != 4) continue;
      autonumber = def.last_autonumber() + 1;
      const auto at = static_cast<std::size_t>(value->data() - row->data());
      PutU32(row->data() + at, autonumber);
    }
    auto& data = pages.Edit(pointer >> 8, Part::kData);
    std::copy(row->begin(), row->end(), data.begin() + static_cast<std::ptrdiff_t>(slot.start));
    PutU16(data.data() + f_->data_row_table + 2 * (pointer & 0xffu), slot.start);
    std::vector<const RealIndex*> counted;
    for (const IndexKeys& index : keys) {
      const auto entry = Entry(def, index, *row, pointer);
      if (!entry) continue;
      if (!AddEntry(pages, *index.index, *entry)) return false;
      counted.push_back(index.index);
    }
    Count(pages, def, +1, counted);
    if (autonumber != 0) {
      const TableDef::Location at = def.Locate(f_->tdef_autonumber, 4);
      PutU32(pages.Edit(at.page, Part::kDefinition).data() + at.offset, autonumber);
    }
    pages.Write(*file_, change_++, changes_);
    return true;
  }

  const RowChanges& changes_;
  std::unique_ptr<sys::File> file_;
  const Format* f_ = nullptr;
  std::unique_ptr<Pager> pager_;
  std::uint32_t table_page_ = 0;
  std::vector<std::uint32_t> live_;
  std::size_t change_ = 0;
};

}  // namespace

ChangesMade ChangeRowsInPlace(sys::Env& env, const std::string& path, const RowChanges& changes) {
  return InPlaceWriter(env, path, changes).Run();
}

std::vector<std::vector<std::uint8_t>> PowerCutCopies(const std::vector<std::uint8_t>& image,
                                                      const RowChanges& changes) {
  constexpr char kPath[] = "db.mdb";
  sys::test::FaultEnv whole;
  whole.Put(kPath, image);
  ChangeRowsInPlace(whole, kPath, changes);
  const std::vector<std::string> steps = whole.log();

  std::vector<std::vector<std::uint8_t>> images;
  // Views of the images kept: their bytes stay where they are when the list grows.
  std::unordered_set<std::string_view> seen;
  const auto keep = [&](std::vector<std::uint8_t> bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (seen.count(view) != 0) return;
    images.push_back(std::move(bytes));
    seen.insert(std::string_view(reinterpret_cast<const char*>(images.back().data()), images.back().size()));
  };
  for (const std::size_t cut : sys::test::CutPoints(steps)) {
    for (const sys::test::Crash& crash : sys::test::Crashes(cut)) {
      sys::test::FaultEnv env;
      env.Put(kPath, image);
      env.CrashAt(env.steps() + cut);
      try {
        ChangeRowsInPlace(env, kPath, changes);
      } catch (const sys::Error&) {
        // The crash: what the disk kept is the image.
      }
      env.Restart(crash.loss, crash.seed);
      keep(env.Get(kPath));
    }
  }
  return images;
}

}  // namespace jet::test
