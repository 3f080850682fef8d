#pragma once

// The walk behind WalkTable: one table's maps, pages and rows, each page read
// once in the order of its map, what rows point at through a short cache.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DataPage.h"
#include "PageBitmap.h"
#include "PageCache.h"
#include "PageClaims.h"
#include "Row.h"
#include "TableCheck.h"

namespace jet {

// Long-value pages name no table as their owner but say "LVAL" in its place.
inline constexpr std::uint32_t kLongValueOwner =
    layout::data::kLongValueOwner[0] | layout::data::kLongValueOwner[1] << 8 |
    layout::data::kLongValueOwner[2] << 16 | static_cast<std::uint32_t>(layout::data::kLongValueOwner[3]) << 24;
bool HoldsLongValues(const Page& page, const Format& format);
// Counts the bitmap pages an indirect map lists as in use.
void AccountBitmapPages(const Pager& pager, std::uint32_t map_pointer, PageClaims& claims);

class TableWalk {
 public:
  TableWalk(const Pager& pager, const std::string& name, const TableDef& def, PageClaims* claims,
            CheckReport& report);

  // Checks everything but the indexes; returns the live rows found.
  const RowSet& Run();
  // Once run: the highest number in use in the table's incrementing
  // autonumber columns, if any holds one (random ones aside).
  std::optional<std::int64_t> highest_autonumber() const;

 private:
  // ---- usage maps
  enum class MapKind { kData, kFreeSpace, kIndex, kLongValue, kLongValueFreeSpace };
  struct MapSpec {
    MapKind kind;
    std::uint32_t pointer;
    sys::Text lists;  // what it lists, e.g. "pages of index PrimaryKey"
    std::uint16_t column = 0;  // kLongValue, kLongValueFreeSpace
    std::uint32_t index = 0;   // kIndex: the real index's place in the definition
  };
  std::vector<MapSpec> Maps() const;
  void CheckMap(const MapSpec& map);
  void CheckMappedPage(const MapSpec& map, std::uint32_t number);
  std::optional<sys::Text> Mismatch(const MapSpec& map, const Page& page) const;
  sys::Text BelongsTo(std::uint32_t definition_page) const;

  // ---- rows
  void CheckDataPage(const Page& page);
  void CheckSlots(const Page& page, const DataPage& data);
  // `slot` holds the row's bounds, checked to lie in the page's row area.
  void CheckLiveRow(const Page& page, const RowSlot& slot, std::uint32_t row);
  // Where a moved row's data is, after following its pointers.
  std::optional<std::vector<std::uint8_t>> FollowMoved(std::uint32_t page, std::uint32_t row,
                                                       std::span<const std::uint8_t> bytes);
  void CheckRowData(std::uint32_t page, std::uint32_t row, std::span<const std::uint8_t> bytes);
  void CheckLongValue(std::uint32_t page, std::uint32_t row, const Column& column,
                      std::span<const std::uint8_t> field);
  // The bytes of a long value's part at `pointer`, or a problem's text.
  std::vector<std::uint8_t> LongValuePart(const Column& column, std::uint32_t pointer);
  PageBitmap* LongValuePages(std::uint16_t column);
  void CheckCounts();

  void Add(ProblemKind kind, std::optional<std::uint32_t> page, sys::Text what, Remedy remedy = {});

  const Pager& pager_;
  const Format& format_;
  const std::string& name_;
  const TableDef& def_;
  PageClaims* claims_;
  std::uint16_t claim_id_ = 0;
  CheckReport& report_;
  PageCache cache_;
  PageBitmap data_pages_;        // listed by the map of data pages
  // Each memo or OLE column's pages, where the definition lists a map of them.
  std::vector<std::pair<std::uint16_t, PageBitmap>> long_value_pages_;
  RowSet rows_;
  // Parts of long values the walk may still follow: every row of the file
  // once over, so that values sharing one long chain cannot make the walk
  // take the square of the file's rows.
  std::uint64_t long_value_parts_left_;
  bool long_values_cut_short_ = false;
  RowSet moved_to_;  // where moved rows' data lies, to find two rows sharing it
  // The values in use of each incrementing autonumber column.
  struct AutoNumberRange {
    const Column* column;
    std::optional<std::int64_t> low;
    std::optional<std::int64_t> high;
  };
  std::vector<AutoNumberRange> autonumbers_;
};

}  // namespace jet
