/*
 * Keeps a working copy of each page it touches, so later reads and writes see earlier edits. Flush
 * sends only the pages that changed to a sink.
 */
#include "PageEdits.h"

#include <algorithm>

#include "jet/Error.h"

namespace jet {

PageEdits::Edited& PageEdits::Load(std::uint32_t page) {
  auto found = pages_.find(page);
  // On first touch the page number is checked and the page is read. The Page as read is kept
  // beside a mutable copy of its bytes.
  if (found == pages_.end()) {
    pager_.CheckPageNumber(page, sys::Tr("a page to change"));
    Page read = pager_.Read(page);
    std::vector<std::uint8_t> bytes = read.bytes();
    found = pages_.emplace(page, Edited{std::move(read), std::move(bytes)}).first;
  }
  return found->second;
}

std::span<const std::uint8_t> PageEdits::Current(std::uint32_t page) { return Load(page).bytes; }

void PageEdits::Write(std::uint32_t page, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  Edited& edited = Load(page);
  // The test uses a subtraction so that offset plus size cannot overflow.
  if (offset > edited.bytes.size() || bytes.size() > edited.bytes.size() - offset) {
    throw InvalidArgument(sys::Tr("a change of page %1 runs past its end", page));
  }
  std::copy(bytes.begin(), bytes.end(), edited.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PageEdits::SetBit(std::uint32_t page, std::uint32_t offset, std::uint8_t mask) {
  const std::uint8_t byte = static_cast<std::uint8_t>(Current(page)[offset] | mask);
  Write(page, offset, std::span(&byte, 1));
}

void PageEdits::ClearBit(std::uint32_t page, std::uint32_t offset, std::uint8_t mask) {
  const std::uint8_t byte = static_cast<std::uint8_t>(Current(page)[offset] & ~mask);
  Write(page, offset, std::span(&byte, 1));
}

void PageEdits::Flush(PageSink& sink) {
  for (const auto& [number, edited] : pages_) {
    // A page whose bytes are back to their original values is not written. The original Page goes
    // with the new bytes, so the sink knows the page as it was.
    if (edited.bytes != edited.original.bytes()) sink.Write(edited.original, 0, edited.bytes);
  }
  // After clearing, later calls read pages afresh from the pager.
  pages_.clear();
}

}  // namespace jet
