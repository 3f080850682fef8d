#include "ReadThrough.h"

#include <algorithm>

namespace jet {

void ReadThrough::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
  base_.Read(offset, out);
  const std::uint64_t end = offset + out.size();
  auto it = ranges_.upper_bound(offset);
  if (it != ranges_.begin()) --it;
  for (; it != ranges_.end() && it->first < end; ++it) {
    const std::uint64_t from = std::max(offset, it->first);
    const std::uint64_t to = std::min(end, it->first + it->second.size());
    if (from >= to) continue;
    std::copy_n(it->second.begin() + static_cast<std::ptrdiff_t>(from - it->first), to - from,
                out.begin() + static_cast<std::ptrdiff_t>(from - offset));
  }
}

void ReadThrough::Write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  const std::uint64_t end = offset + data.size();
  // What the new bytes cover of earlier writes goes; what sticks out stays.
  auto it = ranges_.upper_bound(offset);
  if (it != ranges_.begin()) --it;
  while (it != ranges_.end() && it->first < end) {
    const std::uint64_t start = it->first;
    const std::uint64_t stop = start + it->second.size();
    if (stop <= offset) {
      ++it;
      continue;
    }
    std::vector<std::uint8_t> bytes = std::move(it->second);
    it = ranges_.erase(it);
    if (start < offset) ranges_.emplace(start, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset - start)));
    if (stop > end) {
      it = ranges_.emplace(end, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(end - start), bytes.end())).first;
      break;
    }
  }
  ranges_[offset] = std::vector<std::uint8_t>(data.begin(), data.end());
}

}  // namespace jet
