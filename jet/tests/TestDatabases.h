// The databases the engine's safety tests clear a table of: real Access
// files from ../shared where that folder is present, and files the writer
// makes for this run, shaped like the client's Client.mdb, which are always
// there. A suite runs over a table of both, so that a machine without
// ../shared still proves the journal safe on the table the program clears.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace jet::test {

struct TestDatabase {
  const char* label;     // its part of a test's name: letters and digits
  const char* file;      // a fixture's file name, or the name the writer gives it
  const char* table;     // the table a test clears
  std::int64_t rows;     // the rows that clear deletes
  bool access_made;
};

// Access-made, from ../shared: long values and several tables; and rows
// moved to other pages.
extern const TestDatabase kAccessTestV2000;
extern const TestDatabase kAccessOverflowV2000;
// Made by the writer on first use, once per test program:
// T_Room with memos and four indexes (one over Chinese room types), beside
// T_Building (indexed by its Chinese names too).
extern const TestDatabase kWriterClient;
// A hotel large enough that T_Room's own pages need an indirect usage map.
extern const TestDatabase kWriterHotel;

// The databases every crash test clears: moved rows, indexes
// with many pages of rows, long values, in both versions, as Access made
// them; and the client's own table as the writer makes it, small and large
// enough for an indirect usage map.
std::span<const TestDatabase> CrashTestDatabases();

// Where the database lies, to be read or copied, never changed; empty for an
// Access-made one when ../shared is absent.
fs::path SourceOf(const TestDatabase& db);
// Why a test cannot run on `db` (for GTEST_SKIP), or empty when it can.
std::string Unavailable(const TestDatabase& db);
std::vector<std::uint8_t> ReadDatabase(const TestDatabase& db);

// A database at hand, read whole, with the size of its pages.
struct LoadedDatabase {
  const TestDatabase& db;
  std::vector<std::uint8_t> bytes;
  std::size_t page_size;
};
// Visits each of `databases` that is at hand; those that are not are noted
// on standard output and passed over.
void ForEachAvailable(std::span<const TestDatabase> databases,
                      const std::function<void(const LoadedDatabase&)>& visit);

// A test name for a case over databases.
std::string Label(const TestDatabase& db);
// How a test's parameter is shown in its messages.
void PrintTo(const TestDatabase& db, std::ostream* out);
// The statement that clears the database's table.
std::string ClearSql(const TestDatabase& db);

// The writer's sample rooms and buildings, for tests that rebuild what a
// writer-made database holds.
inline constexpr int kClientRooms = 480;
inline constexpr int kHotelRooms = 7000;

}  // namespace jet::test
