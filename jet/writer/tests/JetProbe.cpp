/*
 * Reads a whole Jet 4 file into memory as 4096-byte pages and decodes what the index and catalog
 * tests inspect: row slots, table definitions spread over continuation pages, usage maps in inline
 * or bitmap-page form, and index trees. FilePages is the base that every reader here goes through,
 * and ReadTableDefinition yields the usage-map rows and index roots that UsageMapPages and
 * WalkIndex then follow. WalkIndex drives a Walker in two passes: a depth-first visit that
 * collects pages, leaves and entries, then CheckChain, which needs the leaf order that visit
 * recorded. Broken tree rules are collected as text in IndexWalk, while pages or rows that cannot
 * be read throw.
 */
#include "JetProbe.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace jet::writer::testing {

namespace {

constexpr std::size_t kPage = 4096;

std::uint32_t U16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }
// Big-endian readers; only the child page number at the end of a node entry is stored this way.
std::uint32_t BE24(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}
std::uint32_t BE32(const std::uint8_t* p) { return (static_cast<std::uint32_t>(p[0]) << 24) | BE24(p + 1); }

// Two lowercase hex digits per byte, so that keys can be shown in problem messages.
std::string Hex(const PageBytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// One index page: leaf or node, the owning table's definition page, the leaf chain links, the tail
// child, and the entries with their shared prefix put back.
struct RawPage {
  bool leaf = false;
  std::uint32_t owner = 0, prev = 0, next = 0, tail = 0;
  std::vector<PageBytes> entries;
};

// Type 3 is a node and type 4 a leaf. Entries are packed from offset 480. Each set bit in the
// 453-byte mask at offset 27 marks where an entry ends, counted from 480, so an entry runs from
// the previous set bit up to this one. The first entry is stored whole, and the later ones without
// the shared prefix.
RawPage ReadIndexPage(const FilePages& file, std::uint32_t n) {
  const std::uint8_t* p = file.page(n);
  if (p[0] != 3 && p[0] != 4) throw std::runtime_error("page " + std::to_string(n) + " is no index page");
  RawPage page;
  page.leaf = p[0] == 4;
  page.owner = U32(p + 4);
  page.prev = U32(p + 12);
  page.next = U32(p + 16);
  page.tail = U32(p + 20);
  const std::uint32_t prefix_length = U16(p + 24);
  PageBytes prefix;
  std::size_t start = 0;
  for (std::size_t bit = 0; bit < 453 * 8; ++bit) {
    if ((p[27 + bit / 8] & (1u << (bit % 8))) == 0) continue;
    PageBytes entry(p + 480 + start, p + 480 + bit);
    // For example, with prefix length 2, a first entry 0a 0b 0c and a next one stored as 0d, the
    // page yields 0a 0b 0c and 0a 0b 0d. The prefix is clipped to the first entry's size.
    if (page.entries.empty()) {
      prefix.assign(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(prefix_length, entry.size())));
    } else {
      entry.insert(entry.begin(), prefix.begin(), prefix.end());
    }
    page.entries.push_back(entry);
    start = bit;
  }
  return page;
}

// Walks one tree depth first and fills the caller's IndexWalk. leaves_ keeps leaf pages in the
// order they are reached, which is key order when the tree is sound.
class Walker {
 public:
  Walker(const FilePages& file, std::uint32_t tdef, IndexWalk& out) : file_(file), tdef_(tdef), out_(out) {}

  // Returns the greatest entry below the page.
  PageBytes visit(std::uint32_t n, int depth) {
    // The root counts as depth 1, so a root that is itself a leaf gives depth 1.
    out_.depth = std::max(out_.depth, depth);
    // A page seen before ends its branch, so a cycle in the tree cannot recurse without end.
    if (!out_.pages.insert(n).second) {
      Problem("page " + std::to_string(n) + " reached twice");
      return {};
    }
    const RawPage page = ReadIndexPage(file_, n);
    if (page.owner != tdef_) Problem("page " + std::to_string(n) + " names another table");
    if (page.leaf) {
      if (page.tail != 0) Problem("leaf " + std::to_string(n) + " has a tail");
      leaves_.push_back(n);
      for (const auto& e : page.entries) out_.entries.push_back(e);
      return page.entries.empty() ? PageBytes{} : page.entries.back();
    }
    PageBytes last;
    for (const auto& e : page.entries) {
      if (e.size() < 8) {
        Problem("short node entry");
        continue;
      }
      // A node entry is a key followed by a 4-byte big-endian child page. The last leaf entry
      // below that child must equal the key byte for byte.
      const PageBytes key(e.begin(), e.end() - 4);
      last = visit(BE32(e.data() + e.size() - 4), depth + 1);
      if (last != key) Problem("node entry " + Hex(key) + " is not the last below it (" + Hex(last) + ")");
    }
    // The tail child is visited last, so its greatest entry becomes this page's result.
    if (page.tail != 0) last = visit(page.tail, depth + 1);
    return last;
  }

  // Must run after visit. Each leaf's stored prev and next must name its neighbours in leaves_,
  // with 0 at both ends. Entries must then rise strictly in bytewise order, so equal neighbours
  // are reported too, and only the first place out of order is reported.
  void CheckChain() {
    for (std::size_t i = 0; i < leaves_.size(); ++i) {
      const RawPage page = ReadIndexPage(file_, leaves_[i]);
      const std::uint32_t prev = i == 0 ? 0 : leaves_[i - 1];
      const std::uint32_t next = i + 1 == leaves_.size() ? 0 : leaves_[i + 1];
      if (page.prev != prev || page.next != next) {
        Problem("leaf " + std::to_string(leaves_[i]) + " links differ from the tree order");
      }
    }
    for (std::size_t i = 1; i < out_.entries.size(); ++i) {
      if (!(out_.entries[i - 1] < out_.entries[i])) {
        Problem("entries out of order at " + std::to_string(i));
        break;
      }
    }
  }

 private:
  void Problem(const std::string& text) { out_.problems.push_back(text); }

  const FilePages& file_;
  std::uint32_t tdef_;
  IndexWalk& out_;
  std::vector<std::uint32_t> leaves_;
};

}  // namespace

FilePages::FilePages(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::uint8_t* FilePages::page(std::uint32_t n) const {
  // A page counts only if all of it is in the file; for example, page 2 needs 12288 bytes.
  if ((static_cast<std::size_t>(n) + 1) * kPage > data_.size()) throw std::runtime_error("no page " + std::to_string(n));
  return data_.data() + static_cast<std::size_t>(n) * kPage;
}

PageBytes FilePages::row(std::uint32_t packed) const {
  const std::uint8_t* p = page(packed >> 8);
  const std::uint32_t r = packed & 0xff;
  if (r >= U16(p + 12)) throw std::runtime_error("no such row");
  // The row count is at offset 12 and the two-byte offsets start at 14; the top three bits of each
  // offset are dropped. A row ends where the previous row starts, or at the page end for row 0.
  // For example, if row 0 starts at 4050 and row 1 at 4000, row 1 is bytes 4000 to 4049.
  const std::uint32_t start = U16(p + 14 + 2 * r) & 0x1fff;
  const std::uint32_t end = r == 0 ? kPage : U16(p + 14 + 2 * (r - 1)) & 0x1fff;
  return PageBytes(p + start, p + end);
}

TableInfo ReadTableDefinition(const FilePages& file, std::uint32_t tdef_page) {
  PageBytes def(file.page(tdef_page), file.page(tdef_page) + kPage);
  // Continuation pages are linked through offset 4, and their bytes after the first 8 are
  // appended, so later offsets read as if the definition were one block.
  for (std::uint32_t next = U32(def.data() + 4); next != 0;) {
    const std::uint8_t* p = file.page(next);
    def.insert(def.end(), p + 8, p + kPage);
    next = U32(p + 4);
  }
  TableInfo t;
  t.rows = U32(&def[16]);
  const std::uint32_t columns = U16(&def[45]);
  const std::uint32_t logical = U32(&def[47]);
  const std::uint32_t real = U32(&def[51]);
  t.owned_map = U32(&def[55]);
  // Column descriptors start after 12 bytes per real index; each descriptor is 25 bytes.
  std::size_t at = 63 + 12 * real;
  t.columns.resize(columns);
  std::vector<ColumnInfo> in_order;
  for (std::uint32_t i = 0; i < columns; ++i, at += 25) {
    ColumnInfo c;
    c.type = def[at];
    c.number = static_cast<std::uint16_t>(U16(&def[at + 5]));
    c.flags = def[at + 15];
    c.fixed_offset = static_cast<std::uint16_t>(U16(&def[at + 21]));
    c.length = static_cast<std::uint16_t>(U16(&def[at + 23]));
    in_order.push_back(c);
  }
  // Names follow the descriptors in the same order, as a byte length and then two bytes per
  // character, of which the low byte is kept. Columns land at their own number, and numbers out of
  // range are dropped.
  for (auto& c : in_order) {
    const std::uint32_t length = U16(&def[at]);
    at += 2;
    for (std::uint32_t k = 0; k < length; k += 2) c.name += static_cast<char>(def[at + k]);
    at += length;
    if (c.number < t.columns.size()) t.columns[c.number] = c;
  }
  // Real index records are 52 bytes, with ten column slots of 3 bytes each; 0xffff marks an unused
  // slot.
  for (std::uint32_t i = 0; i < real; ++i, at += 52) {
    IndexInfo index;
    for (std::size_t k = 0; k < 10; ++k) {
      const std::uint32_t column = U16(&def[at + 4 + 3 * k]);
      if (column != 0xffff) index.columns.push_back(static_cast<std::uint16_t>(column));
    }
    index.usage_map = U32(&def[at + 34]);
    index.root = U32(&def[at + 38]);
    index.flags = def[at + 46];
    t.indexes.push_back(index);
  }
  // The logical index records (28 bytes each) and their length-prefixed names are skipped to reach
  // the long-value map list, which ends at 0xffff.
  at += 28 * logical;
  for (std::uint32_t i = 0; i < logical; ++i) at += 2 + U16(&def[at]);
  while (U16(&def[at]) != 0xffff) {
    t.long_values.push_back({static_cast<std::uint16_t>(U16(&def[at])), U32(&def[at + 2]), U32(&def[at + 6])});
    at += 10;
  }
  return t;
}

// A first byte of 0 means an inline map, whose page number at offset 1 is the page of bit 0 in the
// bitmap from offset 5. Otherwise offset 1 holds 4-byte numbers of bitmap pages.
std::vector<std::uint32_t> UsageMapPages(const FilePages& file, std::uint32_t packed_row) {
  const PageBytes map = file.row(packed_row);
  std::vector<std::uint32_t> pages;
  if (map.at(0) == 0) {
    const std::uint32_t start = U32(&map[1]);
    for (std::size_t bit = 0; bit < (map.size() - 5) * 8; ++bit) {
      if (map[5 + bit / 8] & (1u << (bit % 8))) pages.push_back(start + static_cast<std::uint32_t>(bit));
    }
    return pages;
  }
  for (std::size_t slot = 0; slot * 4 + 5 <= map.size(); ++slot) {
    const std::uint32_t bitmap_page = U32(&map[1 + slot * 4]);
    if (bitmap_page == 0) continue;
    const std::uint8_t* p = file.page(bitmap_page);
    if (p[0] != 5) throw std::runtime_error("usage map points at a page that is no bitmap");
    for (std::size_t bit = 0; bit < (kPage - 4) * 8; ++bit) {
      if (p[4 + bit / 8] & (1u << (bit % 8))) {
        // Each bitmap page covers (4096 - 4) * 8 = 32736 pages, so bit 3 in slot 1 stands for page
        // 32739.
        pages.push_back(static_cast<std::uint32_t>(slot * (kPage - 4) * 8 + bit));
      }
    }
  }
  return pages;
}

IndexWalk WalkIndex(const FilePages& file, std::uint32_t tdef_page, std::uint32_t root) {
  IndexWalk walk;
  Walker walker(file, tdef_page, walk);
  walker.visit(root, 1);
  walker.CheckChain();
  return walk;
}

// Every page of the file is checked, so the result is in ascending page order.
std::vector<std::uint32_t> UserTableDefinitions(const FilePages& file) {
  std::vector<std::uint32_t> pages;
  for (std::uint32_t n = 0; n < file.count(); ++n) {
    const std::uint8_t* p = file.page(n);
    // A first definition page: type 2, user table; continuation pages are
    // told apart by their missing magic number.
    if (p[0] == 2 && p[40] == 0x4e && U32(p + 12) == 1625) pages.push_back(n);
  }
  return pages;
}

}  // namespace jet::writer::testing
