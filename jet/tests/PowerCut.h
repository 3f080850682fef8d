// Changes to a table's rows made as Jet makes them: in place, without a
// journal, each page written as soon as it is done. Cut short (a power cut,
// see PowerCutCopies) they leave the damage the repair is for: index entries
// naming deleted rows, rows missing from an index, keys left under a row's
// old value, stored row counts and autonumbers off. For tests and for the
// benchmark's damaged databases; the program itself never writes this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "system/Env.h"

namespace jet::test {

// One page write of a change, in the order the change writes them: the data
// page, then the index pages, then the table definition.
struct PageWrite {
  enum class Part { kData, kIndex, kDefinition };
  std::size_t change = 0;  // which change, counted from 0 over the whole run
  Part part = Part::kData;
  std::uint32_t page = 0;
};

struct RowChanges {
  std::string table = "T_Room";
  // Live rows deleted, spread over the table: the slot marked deleted, the
  // entries removed, the row count lowered.
  int deletes = 2;
  // Rows added in the room of rows deleted before (at most `deletes`), as
  // Jet reuses it: the deleted row's values under the next autonumber, its
  // slot live again, entries added, row count and autonumber raised.
  int inserts = 2;
  // Live rows whose `update_column` (a whole number of 1, 2 or 4 bytes) goes
  // up by one, in place: its entries move to the new key. A row whose new
  // entries would not fit their index page gives way to the next one.
  int updates = 2;
  std::string update_column = "LockNo";
  // Which writes reach the file; all when empty. A power cut chosen on
  // purpose: the benchmark drops some to damage a large file quickly.
  std::function<bool(const PageWrite&)> keep;
  // The file flushed after each change, so that a crash loses at most the
  // change under way (the crash models need it; damage made on purpose not).
  bool flush_each = true;
};

struct ChangesMade {
  int deleted = 0;
  int inserted = 0;
  int updated = 0;
};

// Makes `changes` to the database at `path` through `env`. A
// change that would not fit (an index page full) is left out before it
// writes anything (no index page is split). Throws std::logic_error when the table cannot be changed
// this way (keys the engine cannot build, no such column), and whatever
// `env` throws.
ChangesMade ChangeRowsInPlace(sys::Env& env, const std::string& path, const RowChanges& changes);

// The distinct images the changes leave in `image` when cut at every step
// (sys::test::CutPoints) under every crash model (sys::test::Crashes):
// killed, power cut losing the unflushed writes, and power cuts keeping a
// random part of them, torn writes included. The unchanged and the finished
// image are among them where a cut leaves them.
std::vector<std::vector<std::uint8_t>> PowerCutCopies(const std::vector<std::uint8_t>& image,
                                                      const RowChanges& changes);

}  // namespace jet::test
