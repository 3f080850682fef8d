// The trace's sums: what bench.sh --against judges two builds by, so a
// miscount would hide a change or invent one.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "Trace.h"

namespace bench {
namespace {

// The markers as the child's access calls show in a trace, failing with ENOENT. Only the marker
// text in the arguments matters to ParseTrace.
constexpr const char* kBegin = "7 access(\"tarvex-bench-child:begin\", F_OK) = -1 ENOENT (No such file or directory)\n";
constexpr const char* kEnd = "7 access(\"tarvex-bench-child:end\", F_OK) = -1 ENOENT (No such file or directory)\n";

// An openat before the begin mark and a 20-byte write after the end mark surround every case. Both
// would change the sums if calls outside the marks were counted.
SystemCalls Parse(const std::string& calls) {
  std::istringstream in(std::string("7 openat(AT_FDCWD</d>, \"/d/x\", O_RDONLY) = 3</d/x>\n") + kBegin + calls +
                        kEnd + "7 write(1<pipe:[5]>, \"\"..., 20) = 20\n");
  return ParseTrace(in);
}

struct Case {
  const char* name;
  const char* trace;  // between the marks
  // The expected figures, in the order of the fields of SystemCalls.
  std::uint64_t calls, bytes_read, bytes_written, blocks_written, flushes, folder_flushes, renames;
};

// Worked sums: pwrite64 124 bytes at 36878 touches block 9, 2 bytes at 36000 block 8, and 200 at
// 4000 blocks 0 and 1, while the journal's write at 0 is its own block 0, for 5 blocks in all. The
// plain writes go to 0 and then 4000, covering blocks 0 and 1. The lseek then moves to 8192, block
// 2, so they touch 3 blocks. The EAGAIN read counts as a call but adds no bytes.
const Case kCases[] = {
    {"nothing between the marks", "", 0, 0, 0, 0, 0, 0, 0},
    {"reads add their results, not what was asked",
     "7 pread64(3</d/db.mdb>, \"\"..., 4096, 0) = 4096\n"
     "7 read(4</d/Option.ini>, \"\"..., 16384) = 96\n"
     "7 read(4</d/Option.ini>, \"\"..., 16384) = 0\n"
     "7 read(4</d/Option.ini>, 0x7ff, 16384) = -1 EAGAIN (Resource temporarily unavailable)\n",
     4, 4192, 0, 0, 0, 0, 0},
    {"positioned writes count each 4 KiB block they touch once, file by file",
     "7 pwrite64(3</d/db.mdb>, \"\"..., 124, 36878) = 124\n"
     "7 pwrite64(3</d/db.mdb>, \"\"..., 2, 36000) = 2\n"
     "7 pwrite64(3</d/db.mdb>, \"\"..., 200, 4000) = 200\n"
     "7 pwrite64(5</d/db.mdb-journal>, \"\"..., 64, 0) = 64\n",
     4, 0, 390, 5, 0, 0, 0},
    {"plain writes go where the file's position is",
     "7 openat(AT_FDCWD</d>, \"/d/.Option.ini.a\", O_RDWR|O_CREAT|O_EXCL, 0600) = 4</d/.Option.ini.a>\n"
     "7 write(4</d/.Option.ini.a>, \"\"..., 4000) = 4000\n"
     "7 write(4</d/.Option.ini.a>, \"\"..., 200) = 200\n"
     "7 lseek(4</d/.Option.ini.a>, 8192, SEEK_SET) = 8192\n"
     "7 write(4</d/.Option.ini.a>, \"\"..., 1) = 1\n",
     5, 0, 4201, 3, 0, 0, 0},
    {"flushes of folders are told apart; memory calls are not counted",
     "7 fsync(4</d/db.mdb-journal>) = 0\n"
     "7 fsync(6</>) = 0\n"
     "7 fdatasync(4</d/db.mdb-journal>) = 0\n"
     "7 mmap(NULL, 8192, PROT_READ|PROT_WRITE, MAP_PRIVATE|MAP_ANONYMOUS, -1, 0) = 0x7f0000000000\n"
     "7 close(4</d/db.mdb-journal>(deleted)) = 0\n",
     4, 0, 0, 0, 3, 1, 0},
    {"only renames that happened",
     "7 rename(\"/d/.Option.ini.a\", \"/d/Option.ini\") = 0\n"
     "7 rename(\"/d/a\", \"/d/b\") = -1 EACCES (Permission denied)\n",
     2, 0, 0, 0, 0, 0, 1},
    {"process ids padded to a column",
     "4711  fsync(5</d/db.mdb-journal>) = 0\n",
     1, 0, 0, 0, 1, 0, 0},
    {"a call interrupted by another thread's counts once, when it returns",
     "7 pwrite64(3</d/db.mdb>, \"\"..., 10, 8192 <unfinished ...>\n"
     "8 fsync(5</d/db.mdb-journal>) = 0\n"
     "7 <... pwrite64 resumed>) = 10\n"
     "8 +++ exited with 0 +++\n",
     2, 0, 10, 1, 1, 0, 0},
};

TEST(TraceTest, CountsOnlyWhatLiesBetweenTheMarks) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case is parsed on its own, so no position or block set is carried from one case into
    // the next.
    const SystemCalls s = Parse(c.trace);
    EXPECT_EQ(s.calls, c.calls);
    EXPECT_EQ(s.bytes_read, c.bytes_read);
    EXPECT_EQ(s.bytes_written, c.bytes_written);
    EXPECT_EQ(s.blocks_written, c.blocks_written);
    EXPECT_EQ(s.flushes, c.flushes);
    EXPECT_EQ(s.folder_flushes, c.folder_flushes);
    EXPECT_EQ(s.renames, c.renames);
  }
}

// Every counted call is kept by its name, including ones like flock that are neither a read nor a
// write. The second openat adds 1 to openat's count, for 2.
TEST(TraceTest, KeepsEachCallByName) {
  const SystemCalls s = Parse(
      "7 openat(AT_FDCWD</d>, \"/d/Option.ini\", O_RDWR) = 4</d/Option.ini>\n"
      "7 flock(4</d/Option.ini>, LOCK_EX|LOCK_NB) = 0\n"
      "7 close(4</d/Option.ini>) = 0\n"
      "7 openat(AT_FDCWD</d>, \"/d/Option.ini\", O_RDONLY) = 4</d/Option.ini>\n");
  const std::map<std::string, std::uint64_t> expected{{"close", 1}, {"flock", 1}, {"openat", 2}};
  EXPECT_EQ(s.by_name, expected);
  // Opens, locks and closes add to neither the read count nor the write count.
  EXPECT_EQ(s.reads + s.writes, 0u);
}

TEST(TraceTest, RefusesATraceWithoutTheEndMark) {
  // The begin mark is there and a call follows it, but the missing end mark alone makes ParseTrace
  // throw.
  std::istringstream in(std::string(kBegin) + "7 fsync(3</d/x>) = 0\n");
  EXPECT_THROW(ParseTrace(in), std::runtime_error);
}

}  // namespace
}  // namespace bench
