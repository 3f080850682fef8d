// Packs rows into data pages (table rows, long values, usage maps): rows grow
// from the end of the page towards the row table behind the header. Only the
// page being filled is held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Bytes.h"
#include "PageStore.h"
#include "writer/Jet4Layout.h"

namespace jet::writer {

struct RowId {
  std::uint32_t page = 0;
  std::uint8_t row = 0;
  // The form rows and long values use to point at a row.
  std::uint32_t packed() const { return (page << 8) | row; }
};

class RowPageWriter {
 public:
  RowPageWriter(PageStore& store, std::array<std::uint8_t, 4> owner);
  RowPageWriter(const RowPageWriter&) = delete;
  RowPageWriter& operator=(const RowPageWriter&) = delete;

  static bool Fits(std::size_t row_size) {
    return row_size + layout::data::kRowPointerSize <= layout::data::kInitialFreeSpace;
  }

  // The row must satisfy Fits().
  RowId Add(const std::uint8_t* row, std::size_t size);
  RowId Add(const ByteVector& row) { return Add(row.data(), row.size()); }
  // Writes the page being filled, if any.
  void Flush();

  const std::vector<std::uint32_t>& pages() const { return pages_; }
  // The page still open for more rows, or 0 when there is none.
  std::uint32_t OpenPage() const { return open_ ? page_ : 0; }
  // Pages with room for more rows once flushed.
  std::vector<std::uint32_t> pages_with_free_space() const;

 private:
  void StartPage();
  std::size_t free_space() const;

  PageStore& store_;
  std::array<std::uint8_t, 4> owner_;
  std::array<std::uint8_t, layout::kPageSize> buffer_{};
  std::uint32_t page_ = 0;
  bool open_ = false;
  std::uint16_t rows_ = 0;
  std::size_t data_start_ = layout::kPageSize;
  std::vector<std::uint32_t> pages_;
  std::uint32_t last_page_ = 0;
  std::size_t last_free_ = 0;
};

std::array<std::uint8_t, 4> OwnerTable(std::uint32_t tdef_page);

}  // namespace jet::writer
