// The writer's usage maps: which pages its rows list, where their bitmap
// pages go, and the global map on page 1. The rows' encoding is the engine's
// (jet/src/internal/UsageMap.h).
#pragma once

#include <cstdint>
#include <vector>

#include "Bytes.h"
#include "PageStore.h"

namespace jet::writer {

// The map row for the given pages (ascending, no repeats). Writes any bitmap
// pages the row refers to.
ByteVector BuildUsageMapRow(PageStore& store, const std::vector<std::uint32_t>& pages);

// Writes page 1 once every other page has been allocated: all pages up to the
// end of the file are in use. May allocate bitmap pages of its own.
void WriteGlobalUsageMap(PageStore& store);

}  // namespace jet::writer
