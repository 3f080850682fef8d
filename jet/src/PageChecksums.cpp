/*
 * Passes page writes on to another sink and records a CRC-64 of each written page as it will be
 * stored. A page written once through its Page is summed from memory. A page written by number
 * only, or written more than once, is marked for reading back. Collect then reads those pages from
 * the file and returns both kinds sorted by page.
 */
#include "PageChecksums.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Crc64.h"

namespace jet {

PageChecksums::PageChecksums(PageSink& next, const PageCodec& codec, std::uint32_t page_size,
                             std::uint32_t page_count)
    : next_(next), codec_(codec), page_size_(page_size), seen_(page_count, Seen::kNot) {}

PageChecksums::Seen& PageChecksums::SeenOf(std::uint32_t page) {
  // The valid range is the page count given to the constructor.
  if (page >= seen_.size()) throw std::logic_error("page write past the end of the file: page " + std::to_string(page));
  return seen_[page];
}

void PageChecksums::Write(std::uint32_t page, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  next_.Write(page, offset, bytes);
  SeenOf(page) = Seen::kReadBack;
}

void PageChecksums::Write(const Page& page, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  next_.Write(page, offset, bytes);
  Seen& seen = SeenOf(page.number());
  if (seen == Seen::kNot) {
    summed_.push_back({page.number(), AsLeft(page, offset, bytes)});
    seen = Seen::kSummed;
  } else {
    // A second write would leave the first sum stale, so this page is read back from the file
    // instead.
    seen = Seen::kReadBack;
  }
}

// The page as stored once `bytes` replace its bytes at `offset`.
std::uint64_t PageChecksums::AsLeft(const Page& page, std::uint32_t offset, std::span<const std::uint8_t> bytes) const {
  const std::span<const std::uint8_t> now(page.bytes());
  Crc64 crc;
  // Without encoding, the sum runs over the three pieces directly, with no copy of the page.
  if (!codec_.encoded()) {
    crc.Update(now.first(offset));
    crc.Update(bytes);
    crc.Update(now.subspan(offset + bytes.size()));
    return crc.value();
  }
  std::vector<std::uint8_t> stored(now.begin(), now.end());
  std::copy(bytes.begin(), bytes.end(), stored.begin() + static_cast<std::ptrdiff_t>(offset));
  // With encoding, the changed copy is encoded as it is stored before it is summed.
  codec_.Apply(page.number(), 0, stored);
  crc.Update(stored);
  return crc.value();
}

std::vector<PageChecksum> PageChecksums::Collect(sys::File& database) const {
  std::vector<PageChecksum> sums;
  for (const PageChecksum& sum : summed_) {
    if (seen_[sum.page] == Seen::kSummed) sums.push_back(sum);
  }
  std::vector<std::uint8_t> stored(page_size_);
  for (std::uint32_t page = 0; page < seen_.size(); ++page) {
    if (seen_[page] != Seen::kReadBack) continue;
    // These pages are summed from disk, so Collect must run after the writes have reached the
    // file.
    database.Read(static_cast<std::uint64_t>(page) * page_size_, stored);
    Crc64 crc;
    crc.Update(stored);
    sums.push_back({page, crc.value()});
  }
  std::sort(sums.begin(), sums.end(), [](const PageChecksum& a, const PageChecksum& b) { return a.page < b.page; });
  return sums;
}

}  // namespace jet
