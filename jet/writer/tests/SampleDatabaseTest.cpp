// The sample Client.mdb: a room table of plausible rooms and a neighbour
// table, as the readers see them; and the command that makes one.
#include <gtest/gtest.h>

#include <filesystem>

#include "tool/SampleDatabase.h"
#include "WriterTestSupport.h"

namespace jet::writer {
namespace {

// One parametrised run: the name becomes the test-name suffix, and the room count and memo flag
// are passed both to the database builder and to the row generators.
struct SampleCase {
  const char* name;
  int rooms;
  bool memos;
};

class SampleDatabase : public ::testing::TestWithParam<SampleCase> {
 protected:
  // The database is built first, and then the expected rows are regenerated with the same
  // generators. Column 0 of the i-th row is set to i + 1, the id the readers should report,
  // counting from 1.
  void SetUp() override {
    path_ = testing::ScratchPath("Client.mdb");
    CreateRoomDatabase(path_, RoomDatabaseOptions{GetParam().rooms, GetParam().memos});
    for (int i = 0; i < GetParam().rooms; ++i) {
      auto row = SampleRoomRow(i, GetParam().memos);
      row[0].SetInt(i + 1);
      rooms_.push_back(std::move(row));
    }
    // The building rows do not depend on the case: the NoRooms case still expects every sample
    // building.
    for (int i = 0; i < kSampleBuildings; ++i) {
      auto row = SampleBuildingRow(i);
      row[0].SetInt(i + 1);
      buildings_.push_back(std::move(row));
    }
  }
  std::string path_;
  std::vector<std::vector<Value>> rooms_;
  std::vector<std::vector<Value>> buildings_;
};

// mdb-tables with -1 prints one name per line, so the output must be exactly the two user tables
// in this order.
TEST_P(SampleDatabase, MdbToolsReadRoomsAndBuildings) {
  if (!test::OnPath("mdb-export")) GTEST_SKIP() << "mdbtools (mdb-export) is not installed";
  EXPECT_EQ(test::Run({"mdb-tables", "-1", path_}).out, "T_Building\nT_Room\n");
  testing::ExpectRows(testing::ReadWithMdbExport(path_, "T_Room"), rooms_, RoomTableSchema().columns,
                      testing::Reader::kMdbExport);
  testing::ExpectRows(testing::ReadWithMdbExport(path_, "T_Building"), buildings_, BuildingTableSchema().columns,
                      testing::Reader::kMdbExport);
}

TEST_P(SampleDatabase, MdbReaderReadsRoomsAndBuildings) {
  if (!test::HaveMdbReader()) GTEST_SKIP() << "mdb-reader (node, tests/tools) is not installed";
  testing::ExpectRows(testing::ReadWithMdbReader(path_, "T_Room"), rooms_, RoomTableSchema().columns,
                      testing::Reader::kMdbReader);
  testing::ExpectRows(testing::ReadWithMdbReader(path_, "T_Building"), buildings_, BuildingTableSchema().columns,
                      testing::Reader::kMdbReader);
}

// NoRooms checks an empty room table next to a full building table; Hotel is large enough to
// spread its rooms over many pages.
INSTANTIATE_TEST_SUITE_P(Cases, SampleDatabase,
                         ::testing::Values(SampleCase{"Default", 36, true}, SampleCase{"NoMemos", 36, false},
                                           SampleCase{"NoRooms", 0, true},
                                           // Reaches the rooms whose remarks span pages.
                                           SampleCase{"Hotel", 2500, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// Room 0 gets number "10101". Room 365 is the sixth room of building 2, which starts at 360, so
// its number is "20106" and its building column holds 2.
TEST(SampleRooms, LookLikeAHotel) {
  const auto first = SampleRoomRow(0, true);
  EXPECT_EQ(*first[1].get<std::string>(), "10101");
  const auto later = SampleRoomRow(365, true);  // building 2 starts at 360
  EXPECT_EQ(*later[1].get<std::string>(), "20106");
  EXPECT_EQ(*later[2].get<std::int64_t>(), 2);
  // With memos off, column 10 (Remark) is null. A building index equal to kSampleBuildings is one
  // past the end, so it throws.
  EXPECT_TRUE(SampleRoomRow(5, false)[10].is_null());
  EXPECT_THROW(SampleBuildingRow(kSampleBuildings), jet::Error);
}

// The tool honours both --rooms and --no-memos. Run with no options, it falls back to 36 rooms.
TEST(SampleTool, CreatesTheRequestedRooms) {
  if (!test::OnPath("mdb-count")) GTEST_SKIP() << "mdbtools (mdb-count) is not installed";
  const std::string path = testing::ScratchPath("tool.mdb");
  EXPECT_EQ(test::Run({TARVEX_JET_TOOL, "create-sample", path, "--rooms", "321", "--no-memos"}).exit_code, 0);
  EXPECT_EQ(test::Run({"mdb-count", path, "T_Room"}).out, "321\n");
  for (const auto& row : testing::ReadWithMdbExport(path, "T_Room")) EXPECT_TRUE(row.at(10).null);  // Remark
  const std::string defaults = testing::ScratchPath("defaults.mdb");
  EXPECT_EQ(test::Run({TARVEX_JET_TOOL, "create-sample", defaults}).exit_code, 0);
  EXPECT_EQ(test::Run({"mdb-count", defaults, "T_Room"}).out, "36\n");
}

// Each argv must exit with 1: no command, no path, --rooms with no value, a negative count, a
// count with trailing characters, and an unknown option. None of them may create the file, and an
// unwritable folder also exits with 1.
TEST(SampleTool, RefusesBadArguments) {
  const std::string path = testing::ScratchPath("bad.mdb");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"create-sample"}, {"create-sample", path, "--rooms"}, {"create-sample", path, "--rooms", "-3"},
           {"create-sample", path, "--rooms", "1x"}, {"create-sample", path, "--color"}}) {
    std::vector<std::string> argv{TARVEX_JET_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(test::Run(argv).exit_code, 1) << args.size() << " arguments";
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(test::Run({TARVEX_JET_TOOL, "create-sample", "/no/such/folder/x.mdb"}).exit_code, 1);
}

}  // namespace
}  // namespace jet::writer
