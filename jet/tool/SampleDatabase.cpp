/*
 * Builds sample databases with two tables: T_Building with kSampleBuildings fixed rows, then
 * T_Room with as many generated rows as asked for. Every value in a room row is computed from its
 * index alone, so a given index always yields the same row. CreateRoomDatabase adds the building
 * table first, then the rooms, and calls Finish last.
 */
#include "tool/SampleDatabase.h"

#include <array>

#include "jet/Error.h"
#include "writer/DatabaseWriter.h"

namespace jet::writer {

namespace {

constexpr int kRoomsPerFloor = 20;
constexpr int kFloorsPerBuilding = 18;

const std::array<const char*, 5> kRoomKinds = {"标准间", "大床房", "豪华套房", "Twin room", "家庭房"};
const std::array<const char*, kSampleBuildings> kBuildingNames = {"主楼", "东楼 East Wing", "西楼"};

// Every so often a remark long enough to need a chain of memo pages.
constexpr int kLongRemarkEvery = 97;

// Each remark names its index, and every third index adds a sentence. Indexes 96, 193, 290 and so
// on append 400 more pieces to make the text long.
std::string Remark(int index) {
  std::string text = "房间 " + std::to_string(index) + " 备注: 门锁已检查, battery ok.";
  if (index % 3 == 0) text += " 窗户朝南, quiet side.";
  if (index % kLongRemarkEvery == kLongRemarkEvery - 1) {
    for (int i = 0; i < 400; ++i) text += " 第" + std::to_string(i) + "行 long remark line";
  }
  return text;
}

}  // namespace

TableSchema RoomTableSchema() {
  TableSchema t;
  t.name = "T_Room";
  t.columns = {
      {"RoomID", ColumnType::kLong, 0, true},
      {"RoomNo", ColumnType::kText, 10, false},
      {"Building", ColumnType::kInteger, 0, false},
      {"Floor", ColumnType::kByte, 0, false},
      {"LockNo", ColumnType::kLong, 0, false},
      {"RoomType", ColumnType::kText, 30, false},
      {"Price", ColumnType::kCurrency, 0, false},
      {"Area", ColumnType::kDouble, 0, false},
      {"CheckTime", ColumnType::kDateTime, 0, false},
      {"Enabled", ColumnType::kBoolean, 0, false},
      {"Remark", ColumnType::kMemo, 0, false},
  };
  t.indexes = {
      {"PrimaryKey", {"RoomID"}, true, false},
      {"Building", {"Building"}, false, false},
      {"LockNo", {"LockNo"}, false, false},
      {"RoomType", {"RoomType"}, false, false},
  };
  return t;
}

TableSchema BuildingTableSchema() {
  TableSchema t;
  t.name = "T_Building";
  t.columns = {
      {"BuildingID", ColumnType::kLong, 0, true},
      {"BuildingNo", ColumnType::kInteger, 0, false},
      {"BuildingName", ColumnType::kText, 40, false},
      {"Floors", ColumnType::kByte, 0, false},
  };
  t.indexes = {
      {"PrimaryKey", {"BuildingID"}, true, false},
      {"BuildingName", {"BuildingName"}, false, false},
  };
  return t;
}

std::vector<Value> SampleRoomRow(int index, bool memo_values) {
  // Rooms fill 20 to a floor and 18 floors to a building, cycling through the buildings. For index
  // 385: building is 385/360%3+1 = 2, floor is 385/20%18+1 = 2, room is 385%20+1 = 6, giving room
  // number 20206.
  const int building = index / (kRoomsPerFloor * kFloorsPerBuilding) % kSampleBuildings + 1;
  const int floor = index / kRoomsPerFloor % kFloorsPerBuilding + 1;
  const int room = index % kRoomsPerFloor + 1;
  const int room_no = building * 10000 + floor * 100 + room;
  // The day stays within 1..28, so it is valid in every month. Minute and second are the index
  // times 7 and times 13, each modulo 60.
  DateTime checked{2023, 1 + index % 12, 1 + index % 28, index % 24, (index * 7) % 60, (index * 13) % 60};
  // Values follow the column order of RoomTableSchema. CheckTime is null whenever index%11 is 10,
  // and Enabled is false for every fifth index. Price for index 1 is (19800+1000)*100+2500 =
  // 2082500.
  return {
      Value::Null(),
      Value::Text(std::to_string(room_no)),
      Value::Int(building),
      Value::Int(floor),
      // Lock numbers are spread so that their index is not in row order.
      Value::Int((static_cast<std::int64_t>(index) * 7919) % 1000003 + 100000),
      Value::Text(kRoomKinds[static_cast<std::size_t>(index) % kRoomKinds.size()]),
      Value::Money({(19800 + (index % 50) * 1000) * 100LL + (index % 4) * 2500}),
      Value::Real(18.5 + (index % 17) * 1.25),
      index % 11 == 10 ? Value::Null() : Value::Date(checked),
      Value::Bool(index % 5 != 0),
      memo_values ? Value::Text(Remark(index)) : Value::Null(),
  };
}

std::vector<Value> SampleBuildingRow(int index) {
  // Rejects any index outside 0..kSampleBuildings-1 before it reaches the name array.
  if (index < 0 || index >= kSampleBuildings) throw InvalidArgument(sys::Tr("no such sample building"));
  return {Value::Null(), Value::Int(index + 1), Value::Text(kBuildingNames[static_cast<std::size_t>(index)]),
          Value::Int(kFloorsPerBuilding)};
}

void CreateRoomDatabase(const std::string& path, const RoomDatabaseOptions& options,
                        const WriterOptions& writer_options) {
  // A negative count throws before any file is created; a count of zero gives a room table with no
  // rows.
  if (options.rooms < 0) throw InvalidArgument(sys::Tr("room count must not be negative"));
  auto db = DatabaseWriter::Create(path, writer_options);
  auto& buildings = db->AddTable(BuildingTableSchema());
  for (int i = 0; i < kSampleBuildings; ++i) buildings.AddRow(SampleBuildingRow(i));
  auto& rooms = db->AddTable(RoomTableSchema());
  for (int i = 0; i < options.rooms; ++i) rooms.AddRow(SampleRoomRow(i, options.memo_values));
  db->Finish();
}

void CreateSampleClientDatabase(const std::string& path, int rooms) {
  // Uses the default writer options and always fills the memo remarks.
  CreateRoomDatabase(path, RoomDatabaseOptions{rooms, true});
}

}  // namespace jet::writer
