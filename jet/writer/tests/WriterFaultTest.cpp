// The writer cut short at every step where it touches the disk: an I/O error
// there, or the process dying there followed by each kind of loss a crash can
// bring. The final name must then hold the whole database or nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/CrashModels.h"
#include "system/FaultEnv.h"
#include "PartialFile.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/Format.h"
#include "tool/SampleDatabase.h"

namespace jet::writer {
namespace {

using sys::test::Loss;

constexpr char kPath[] = "Client.mdb";

struct Shape {
  const char* name;
  int rooms;
  bool memos;
  std::size_t index_budget;  // small: index entries go through scratch files
};

const Shape kShapes[] = {
    {"Empty", 0, false, std::size_t{4} << 20},
    {"Rooms", 36, true, std::size_t{4} << 20},
    {"SortedThroughScratchFiles", 400, true, 2048},
};

WriterOptions OptionsFor(const Shape& shape, sys::Env& env) {
  WriterOptions options;
  options.use_current_time = false;
  options.created = DateTime::FromUnixSeconds(1700000000);
  options.index_memory_budget = shape.index_budget;
  options.env = &env;
  return options;
}

// Runs the writer; false when it stopped with an error.
bool Write(const Shape& shape, sys::test::FaultEnv& env) {
  try {
    CreateRoomDatabase(kPath, {shape.rooms, shape.memos}, OptionsFor(shape, env));
    return true;
  } catch (const Error&) {
    return false;
  }
}

class WriterCut : public testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    sys::test::FaultEnv env;
    ASSERT_TRUE(Write(GetParam(), env));
    whole_ = env.Get(kPath);
    steps_ = env.log();
    ASSERT_EQ(env.Paths(), std::vector<std::string>{kPath});
    if (GetParam().index_budget < 4096) {
      ASSERT_TRUE(std::any_of(steps_.begin(), steps_.end(),
                              [](const std::string& s) { return s.find(".sort") != std::string::npos; }))
          << "the case meant to spill its index entries did not";
    }
  }

  std::vector<std::uint8_t> whole_;
  std::vector<std::string> steps_;
};

TEST_P(WriterCut, AnIoErrorAtAnyStepLeavesNoFileBehind) {
  for (std::size_t cut = 0; cut < steps_.size(); ++cut) {
    sys::test::FaultEnv env;
    env.FailAt(cut);
    const bool finished = Write(GetParam(), env);
    const std::string trace = "error at step " + std::to_string(cut) + " (" + steps_[cut] + ")";
    // Two steps fail too late to matter: the folder flush after the rename
    // (the file is complete), and the removal of a scratch file no longer
    // needed (the writer goes on; the scratch file stays).
    const bool scratch_removal = steps_[cut].starts_with("remove ") && steps_[cut].find(".sort") != std::string::npos;
    if (finished || env.Exists(kPath)) {
      EXPECT_TRUE(cut + 1 == steps_.size() || scratch_removal) << trace;
      EXPECT_EQ(env.Get(kPath), whole_) << trace;
      EXPECT_EQ(env.Paths().size(), scratch_removal ? 2u : 1u) << trace;
    } else {
      EXPECT_TRUE(env.Paths().empty()) << trace << ": left " << env.Paths().front();
    }
  }
}

TEST_P(WriterCut, ACrashAtAnyStepLeavesTheWholeFileOrNone) {
  for (std::size_t cut = 0; cut < steps_.size(); ++cut) {
    for (Loss loss : sys::test::kLosses) {
      const std::string trace = "crash at step " + std::to_string(cut) + " (" + steps_[cut] + "), loss " +
                                std::to_string(static_cast<int>(loss));
      sys::test::FaultEnv env;
      env.CrashAt(cut);
      EXPECT_FALSE(Write(GetParam(), env)) << trace;
      env.Restart(loss, static_cast<std::uint32_t>(cut));
      if (env.Exists(kPath)) {
        ASSERT_EQ(env.Get(kPath), whole_) << trace << ": a partial database under the final name";
      }
      // A dead writer cannot clean up, but nothing it made survives a power
      // cut before the final folder flush; the next run replaces a partial
      // file left behind.
      if (loss == Loss::kUnflushedLost && !env.Exists(kPath)) {
        EXPECT_TRUE(env.Paths().empty()) << trace << ": " << env.Paths().front() << " survived";
      }
      ASSERT_TRUE(Write(GetParam(), env)) << trace;
      EXPECT_EQ(env.Get(kPath), whole_) << trace;
      const auto paths = env.Paths();
      EXPECT_TRUE(std::none_of(paths.begin(), paths.end(), [](const std::string& p) {
        return p == PartialFile::PartialPathOf(kPath);
      })) << trace;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WriterCut, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

// The writer needs nothing but an sys::Env: the database it leaves in memory
// opens on the engine, whose clear finds every row through the usage maps the
// writer encoded (inline for a few rooms, through bitmap pages for many).
TEST(WriterOnMemory, TheEngineClearsWhatTheWriterMade) {
  for (const int rooms : {0, 12, 8000}) {
    sys::MemEnv env;
    WriterOptions options;
    options.env = &env;
    CreateRoomDatabase(kPath, {rooms, true}, options);
    const std::vector<std::uint8_t> bytes = env.Get(kPath);
    bool bitmap_pages = false;
    for (std::size_t at = 0; at < bytes.size(); at += layout::kPageSize) {
      bitmap_pages = bitmap_pages || bytes[at] == page_type::kUsageMap;
    }
    EXPECT_EQ(bitmap_pages, rooms > 5000) << rooms << " rooms";
    EXPECT_FALSE(env.Exists(PartialFile::PartialPathOf(kPath)));
    auto db = Database::Open(kPath, &env);
    EXPECT_EQ(db->Execute("DELETE * FROM T_Room"), rooms) << rooms << " rooms";
    const DatabaseInfo info = db->Info();
    for (const TableInfo& t : info.tables) {
      if (t.name == "T_Room") {
        EXPECT_EQ(t.row_count, 0u);
      } else if (t.name == "T_Building") {
        EXPECT_EQ(t.row_count, static_cast<std::uint64_t>(kSampleBuildings));
      }
    }
  }
}

}  // namespace
}  // namespace jet::writer
