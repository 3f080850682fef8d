// A database's bytes with the means to damage them on purpose: find a table's
// definition, maps, data pages and rows as the engine finds them, and change
// a few named bytes. For tests of what the check finds in a damaged file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Catalog.h"
#include "DataPage.h"
#include "Header.h"
#include "Pager.h"
#include "TableDef.h"
#include "system/Env.h"

namespace jet::test {

class DamagedDatabase {
 public:
  explicit DamagedDatabase(std::vector<std::uint8_t> bytes);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const Format& format() const { return *header_.format; }
  std::uint32_t page_size() const { return header_.format->page_size; }
  // A pager over the bytes as they are now, valid until the next call.
  const Pager& pager();

  // The definition of `table` as the engine reads it now.
  TableDef Table(const std::string& table);
  std::uint32_t TablePage(const std::string& table);
  // The table's data pages, in the order of its map.
  std::vector<std::uint32_t> DataPages(const std::string& table);
  // The first data page of the table with at least `rows` live rows.
  std::uint32_t PageWithRows(const std::string& table, std::uint32_t rows);
  // Where row `row` of data page `page` starts, and its slot's offset.
  std::uint32_t RowStart(std::uint32_t page, std::uint32_t row);
  std::uint32_t SlotOffset(std::uint32_t page, std::uint32_t row);
  // The offset in the page of column `column`'s value in row `row`, and its
  // length; throws when it is null.
  std::pair<std::uint32_t, std::uint32_t> ValueAt(const std::string& table, std::uint32_t page, std::uint32_t row,
                                                  const std::string& column);
  // The page and row of the first row of `table` (not moved) whose text in
  // `column` is `text`; throws when there is none.
  std::pair<std::uint32_t, std::uint32_t> FindRow(const std::string& table, const std::string& column,
                                                  const std::string& text);
  // Replaces the last byte `from` of a value (page, offset, length as
  // ValueAt gives them) with `to`: one character of a name, compressed or not.
  void ReplaceLast(std::pair<std::uint32_t, std::uint32_t> page_and_offset, std::uint32_t length, char from, char to);
  // The page and offset where the entry of `column` in the definition of
  // `table` starts.
  std::pair<std::uint32_t, std::uint32_t> ColumnEntry(const std::string& table, const std::string& column);

  std::uint8_t& At(std::uint32_t page, std::uint32_t offset);
  std::uint16_t U16(std::uint32_t page, std::uint32_t offset);
  std::uint32_t U32(std::uint32_t page, std::uint32_t offset);
  void SetU16(std::uint32_t page, std::uint32_t offset, std::uint32_t value);
  void SetU32(std::uint32_t page, std::uint32_t offset, std::uint32_t value);

 private:
  void Reload();

  std::vector<std::uint8_t> bytes_;
  sys::MemEnv env_;
  std::unique_ptr<sys::File> file_;
  HeaderInfo header_;
  std::unique_ptr<Pager> pager_;
};

}  // namespace jet::test
