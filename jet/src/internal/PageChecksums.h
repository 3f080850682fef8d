#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "PageCodec.h"
#include "Pager.h"
#include "Transaction.h"

namespace jet {

struct PageChecksum {
  std::uint32_t page = 0;
  std::uint64_t checksum = 0;  // CRC-64 of the page as stored
};

// Passes a change's writes on to `next` and keeps the CRC-64 of every page
// written, as the change leaves it. A page in hand, written once, is summed
// as it goes by: a clear writes each of its pages once, so the sums cost no
// reading. The rest are read back once the change is applied.
class PageChecksums : public PageSink {
 public:
  PageChecksums(PageSink& next, const PageCodec& codec, std::uint32_t page_size, std::uint32_t page_count);

  void Write(std::uint32_t page, std::uint32_t offset, std::span<const std::uint8_t> bytes) override;
  void Write(const Page& page, std::uint32_t offset, std::span<const std::uint8_t> bytes) override;

  // Every page written, by ascending number, from `database` once the change
  // is applied to it (written, whether flushed or not).
  std::vector<PageChecksum> Collect(sys::File& database) const;

 private:
  enum class Seen : std::uint8_t { kNot, kSummed, kReadBack };
  Seen& SeenOf(std::uint32_t page);
  std::uint64_t AsLeft(const Page& page, std::uint32_t offset, std::span<const std::uint8_t> bytes) const;

  PageSink& next_;
  PageCodec codec_;
  std::uint32_t page_size_;
  std::vector<Seen> seen_;
  std::vector<PageChecksum> summed_;
};

}  // namespace jet
