#include "IndexTree.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "jet/Error.h"

namespace jet {

namespace ix = layout::index;

namespace {

std::size_t CommonPrefix(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

struct BuiltPage {
  std::uint32_t page;
  ByteVector last;  // the greatest entry below this page, without child pointer
};

}  // namespace

// Writes the pages of one level, left to right, each linked to its
// neighbours. The entries of a page share a common prefix, stored once.
// A finished page waits in memory until the next one has a number, so that
// it can point to it. The entries of the page being filled lie end to end in
// one buffer, reused from page to page: a rebuild lays out every row's entry
// twice, and an allocation each would cost more than the rest.
class IndexTreeWriter::Level {
 public:
  Level(const Format& format, TreePageOutput& output, std::uint32_t table_page, bool leaf)
      : f_(format),
        output_(output),
        table_page_(table_page),
        leaf_(leaf),
        entry_space_(format.page_size - format.index_first_entry),
        buffer_(format.page_size, 0) {}

  // Leaf level: one entry per row, in order.
  void AddLeafEntry(std::span<const std::uint8_t> entry) {
    if (!fits(entry)) ClosePage(0, back());
    place(entry);
  }

  // Node level: one child page, in order. The last child of a node page is
  // not among its entries; the page header names it as the tail.
  void AddChild(const BuiltPage& child) {
    if (pending_) {
      const ByteVector entry = NodeEntry(*pending_);
      if (fits(entry)) {
        place(entry);
      } else {
        ClosePage(pending_->page, pending_->last);
      }
    }
    pending_ = child;
  }

  std::vector<BuiltPage> Finish() {
    if (pending_) {
      if (empty()) {
        place(NodeEntry(*pending_));
        ClosePage(0, pending_->last);
      } else {
        ClosePage(pending_->page, pending_->last);
      }
      pending_.reset();
    } else if (!empty() || built_.empty()) {
      ClosePage(0, empty() ? std::span<const std::uint8_t>() : back());
    }
    WriteHeld(0);
    return std::move(built_);
  }

 private:
  static ByteVector NodeEntry(const BuiltPage& child) {
    ByteVector entry = child.last;
    AppendBE(entry, child.page, 4);
    return entry;
  }

  bool empty() const { return ends_.empty(); }
  std::span<const std::uint8_t> entry(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return {bytes_.data() + begin, ends_[i] - begin};
  }
  std::span<const std::uint8_t> back() const { return entry(ends_.size() - 1); }

  bool fits(std::span<const std::uint8_t> entry) const {
    if (empty()) return entry.size() <= entry_space_;
    const std::size_t prefix = std::min(prefix_, CommonPrefix(this->entry(0), entry));
    return bytes_.size() + entry.size() - ends_.size() * prefix <= entry_space_;
  }

  void place(std::span<const std::uint8_t> entry) {
    prefix_ = empty() ? entry.size() : std::min(prefix_, CommonPrefix(this->entry(0), entry));
    bytes_.insert(bytes_.end(), entry.begin(), entry.end());
    ends_.push_back(bytes_.size());
  }

  void ClosePage(std::uint32_t tail_page, std::span<const std::uint8_t> last) {
    const std::uint32_t page = output_.Allocate();
    WriteHeld(page);
    render(tail_page);
    held_ = true;
    held_page_ = page;
    built_.push_back({page, ByteVector(last.begin(), last.end())});
    bytes_.clear();
    ends_.clear();
    prefix_ = 0;
  }

  // Lays the current entries out in the held page buffer.
  void render(std::uint32_t tail_page) {
    std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0});
    std::uint8_t* page = buffer_.data();
    page[0] = leaf_ ? page_type::kIndexLeaf : page_type::kIndexNode;
    page[1] = 0x01;
    PutU32(page + f_.index_owner, table_page_);
    PutU32(page + f_.index_prev_page, built_.empty() ? 0 : built_.back().page);
    PutU32(page + f_.index_tail_page, tail_page);
    const std::size_t prefix = ends_.size() > 1 ? prefix_ : 0;
    PutU16(page + f_.index_prefix_length, static_cast<std::uint32_t>(prefix));
    std::size_t at = 0;
    for (std::size_t i = 0; i < ends_.size(); ++i) {
      const std::span<const std::uint8_t> e = entry(i);
      const std::size_t skip = i == 0 ? 0 : prefix;
      std::memcpy(page + f_.index_first_entry + at, e.data() + skip, e.size() - skip);
      at += e.size() - skip;
      page[f_.index_entry_mask + at / 8] |= static_cast<std::uint8_t>(1u << (at % 8));
    }
    PutU16(page + f_.index_free_space, static_cast<std::uint32_t>(entry_space_ - at));
  }

  void WriteHeld(std::uint32_t next_page) {
    if (!held_) return;
    PutU32(buffer_.data() + f_.index_next_page, next_page);
    output_.Write(held_page_, buffer_);
    held_ = false;
  }

  const Format& f_;
  TreePageOutput& output_;
  std::uint32_t table_page_;
  bool leaf_;
  std::size_t entry_space_;
  ByteVector bytes_;               // the entries of the page being filled
  std::vector<std::size_t> ends_;  // where each ends in bytes_
  std::size_t prefix_ = 0;
  std::optional<BuiltPage> pending_;
  std::vector<std::uint8_t> buffer_;
  bool held_ = false;
  std::uint32_t held_page_ = 0;
  std::vector<BuiltPage> built_;
};

IndexTreeWriter::IndexTreeWriter(const Format& format, TreePageOutput& output, std::uint32_t table_page)
    : format_(format), output_(output), table_page_(table_page) {
  // Jet 3 stores a one-byte prefix length and a flag byte after it.
  if (format.index_prefix_length_size != 2) throw InvalidArgument(sys::Tr("index pages of Jet 3 are not built"));
  leaves_ = std::make_unique<Level>(format, output, table_page, true);
}

IndexTreeWriter::~IndexTreeWriter() = default;

void IndexTreeWriter::Add(std::span<const std::uint8_t> entry) {
  if (entry.size() > MaxIndexEntrySize(format_)) throw InvalidArgument(sys::Tr("index entry too long"));
  leaves_->AddLeafEntry(entry);
  ++entries_;
}

BuiltTree IndexTreeWriter::Finish() {
  BuiltTree tree;
  tree.entries = entries_;
  std::vector<BuiltPage> level = leaves_->Finish();
  for (const auto& p : level) tree.pages.push_back(p.page);
  while (level.size() > 1) {
    Level nodes(format_, output_, table_page_, false);
    for (const auto& child : level) nodes.AddChild(child);
    level = nodes.Finish();
    for (const auto& p : level) tree.pages.push_back(p.page);
  }
  tree.root = level.front().page;
  return tree;
}

void ForEachIndexEntry(const Format& f, std::span<const std::uint8_t> image, std::uint32_t page,
                       const std::function<void(std::span<const std::uint8_t>)>& visit) {
  const Bytes b(image, "page", page);
  const std::size_t prefix =
      f.index_prefix_length_size == 1 ? b.U8(f.index_prefix_length) : b.U16(f.index_prefix_length);
  const auto mask = b.Slice(f.index_entry_mask, f.index_entry_mask_size);
  const std::size_t space = f.page_size - f.index_first_entry;
  ByteVector entry;
  std::size_t first_size = 0;
  std::size_t start = 0;
  for (std::size_t at = 1; at <= space && at / 8 < mask.size(); ++at) {
    if (((static_cast<unsigned>(mask[at / 8]) >> (at % 8)) & 1u) == 0) continue;
    const auto stored = b.Slice(f.index_first_entry + start, at - start);
    entry.clear();
    if (start == 0) {
      first_size = stored.size();
    } else {
      if (prefix > first_size) {
        throw Damaged(sys::Tr("page %1: the shared prefix is longer than its first entry", page));
      }
      entry.insert(entry.end(), image.begin() + static_cast<std::ptrdiff_t>(f.index_first_entry),
                   image.begin() + static_cast<std::ptrdiff_t>(f.index_first_entry + prefix));
    }
    entry.insert(entry.end(), stored.begin(), stored.end());
    visit(entry);
    start = at;
  }
}

}  // namespace jet
