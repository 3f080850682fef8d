/*
 * Runs the whole-file check on an in-memory copy of the image, then checks `table` alone through a
 * pager built from its header. Finally it requires the stored bytes to be unchanged, so neither
 * check wrote to the file.
 */
#include "SoundImage.h"

#include <gtest/gtest.h>

#include "Header.h"
#include "Pager.h"
#include "TableCheck.h"
#include "jet/Check.h"
#include "system/Env.h"

namespace jet::test {

void ExpectSoundImage(const std::vector<std::uint8_t>& image, const std::string& table, std::int64_t rows) {
  constexpr char kPath[] = "image.mdb";
  sys::MemEnv env;
  env.Put(kPath, image);
  const CheckResult result = CheckDatabase(kPath, {}, &env);
  EXPECT_TRUE(result.report.ok()) << result.report.total() << " problems";
  // ok() tells only the total, so each shown problem fails on its own line to give its table and
  // wording.
  for (const Problem& problem : result.report.shown()) {
    ADD_FAILURE() << problem.table << ": " << problem.what.English();
  }
  const auto file = env.Open(kPath, sys::Access::kReadOnly);
  const HeaderInfo header = ReadHeader(*file);
  const Pager pager(*file, *header.format, PageCodec(header.encoding_key), header.page_count);
  const TableCheckResult checked = CheckTable(pager, table);
  EXPECT_TRUE(checked.report.ok()) << table;
  EXPECT_EQ(checked.live_rows, rows) << table;
  EXPECT_EQ(env.Get(kPath), image) << "the check changed the file";
}

}  // namespace jet::test
