// The writer-made databases the safety tests run on have the shape they
// stand for: the engine and mdbtools see T_Room with its memo column, three
// indexes and every room, and the large one's T_Room really lists its pages
// through an indirect usage map (the case a small file never reaches).

#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "Catalog.h"
#include "Header.h"
#include "PageCodec.h"
#include "TableDef.h"
#include "TestDatabases.h"
#include "UsageMap.h"
#include "jet/Database.h"
#include "jet/Format.h"

namespace jet {
namespace {

struct Shape {
  std::uint8_t map_type;  // of T_Room's own pages
  std::size_t real_indexes;
  bool memo;
};

Shape ShapeOf(const test::fs::path& file, const std::string& table) {
  sys::MemEnv env;
  env.Put("db.mdb", test::ReadFile(file));
  auto handle = env.Open("db.mdb", sys::Access::kReadOnly);
  const HeaderInfo info = ReadHeader(*handle);
  const Pager pager(*handle, *info.format, PageCodec(), info.page_count);
  const Catalog catalog = Catalog::Read(pager);
  const TableDef def = TableDef::Load(pager, catalog.FindTableLike(table)->table_page());
  Shape shape{};
  shape.map_type = ReadRowAt(pager, def.owned_pages_map(), sys::Text::Verbatim("the test")).at(0);
  shape.real_indexes = def.real_indexes().size();
  for (const Column& column : def.columns()) shape.memo |= column.type == static_cast<std::uint8_t>(ColumnCode::kMemo);
  return shape;
}

struct ShapeCase {
  const test::TestDatabase* db;
  std::uint8_t map_type;
};

class WriterMadeDatabase : public testing::TestWithParam<ShapeCase> {};

TEST_P(WriterMadeDatabase, IsShapedLikeTheClients) {
  const test::TestDatabase& db = *GetParam().db;
  const auto file = test::SourceOf(db);
  const Shape shape = ShapeOf(file, db.table);
  EXPECT_EQ(shape.map_type, GetParam().map_type);
  EXPECT_EQ(shape.real_indexes, 4u);
  EXPECT_TRUE(shape.memo);

  std::map<std::string, std::int64_t> rows;
  for (const auto& t : Database::Open(file.string())->Info().tables) {
    if (!t.system) rows[t.name] = t.row_count;
  }
  EXPECT_EQ(rows, (std::map<std::string, std::int64_t>{{"T_Building", 3}, {db.table, db.rows}}));
  if (!test::HaveMdbTools()) {
    std::cerr << "note: mdbtools not on PATH; the engine's view only\n";
    return;
  }
  EXPECT_EQ(test::CountExportedRows(test::MdbExport(file, db.table)), static_cast<std::size_t>(db.rows));
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterMadeDatabase,
                         testing::Values(ShapeCase{&test::kWriterClient, usage_map::kInline},
                                         ShapeCase{&test::kWriterHotel, usage_map::kIndirect}),
                         [](const testing::TestParamInfo<ShapeCase>& param) { return test::Label(*param.param.db); });

}  // namespace
}  // namespace jet
