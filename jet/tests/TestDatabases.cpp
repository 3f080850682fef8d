/*
 * Names the databases the safety tests run on and hands each one out as a path or as bytes.
 * Fixture entries resolve to files under FixtureDir and are reported unavailable when that folder
 * is absent. Writer-made entries resolve through WriterMade, which builds each file once per
 * process in a shared temporary folder, using the maker keyed by its file name. ForEachAvailable
 * ties these together: it skips what Unavailable names, reads the rest and passes each on with a
 * page size taken from its header.
 */
#include "TestDatabases.h"

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>

#include "jet/Format.h"
#include "tool/SampleDatabase.h"

namespace jet::test {

const TestDatabase kAccessTestV2000{"testV2000", "testV2000.mdb", "Table1", 2, true};
const TestDatabase kAccessOverflowV2000{"overflowTestV2000", "overflowTestV2000.mdb", "Table1", 7, true};
// With access_made false, SourceOf sends this entry to WriterMade, so its file name must be a key
// of Makers.
const TestDatabase kWriterClient{"WriterClient", "Client.mdb", "T_Room", kClientRooms, false};
const TestDatabase kWriterHotel{"WriterHotel", "Hotel.mdb", "T_Room", kHotelRooms, false};

std::span<const TestDatabase> CrashTestDatabases() {
  // Built once on the first call; the returned span points into this static array, so it stays
  // valid for the rest of the program.
  static const TestDatabase databases[] = {
      kAccessOverflowV2000,
      {"overflowTestV1997", "overflowTestV1997.mdb", "Table1", 7, true},
      {"indexTestV2000", "indexTestV2000.mdb", "Table1", 4, true},
      {"indexTestV1997", "indexTestV1997.mdb", "Table1", 4, true},
      {"compIndexTestV2000", "compIndexTestV2000.mdb", "Table1", 512, true},
      {"compIndexTestV1997", "compIndexTestV1997.mdb", "Table1", 512, true},
      {"test2V2000", "test2V2000.mdb", "MSP_PROJECTS", 1, true},
      {"test2V1997", "test2V1997.mdb", "MSP_PROJECTS", 1, true},
      kAccessTestV2000,
      {"testIndexCodesV1997", "testIndexCodesV1997.mdb", "Table1", 275, true},
      {"testIndexPropertiesV2000", "testIndexPropertiesV2000.mdb", "TableIgnoreNulls2", 11, true},
      kWriterClient,
      kWriterHotel,
  };
  return databases;
}

namespace {

// Fixed stamps, so that a database made twice is the same bytes.
writer::WriterOptions Stamped() {
  writer::WriterOptions options;
  options.use_current_time = false;
  options.created = writer::DateTime{2024, 3, 1, 9, 30, 0};
  return options;
}

const std::map<std::string, std::function<void(const std::string&)>>& Makers() {
  // Keyed by file name, and only the writer-made entries have makers; both build the same room
  // database at different room counts.
  static const std::map<std::string, std::function<void(const std::string&)>> makers{
      {kWriterClient.file,
       [](const std::string& path) {
         writer::CreateRoomDatabase(path, writer::RoomDatabaseOptions{kClientRooms, true}, Stamped());
       }},
      {kWriterHotel.file,
       [](const std::string& path) {
         writer::CreateRoomDatabase(path, writer::RoomDatabaseOptions{kHotelRooms, true}, Stamped());
       }},
  };
  return makers;
}

// The writer-made files of this process: made on first use, removed when
// the program ends.
fs::path WriterMade(const std::string& file) {
  static std::mutex mutex;
  static std::unique_ptr<TempFolder> folder;
  // The lock covers both the lazy folder and the existence check, so two threads asking for one
  // file never build it twice.
  const std::lock_guard<std::mutex> hold(mutex);
  if (!folder) folder = std::make_unique<TempFolder>();
  const fs::path path = folder->path() / file;
  // A file already present is reused; a name with no maker makes at() throw std::out_of_range.
  if (!fs::exists(path)) Makers().at(file)(path.string());
  return path;
}

}  // namespace

fs::path SourceOf(const TestDatabase& db) {
  // Writer-made files never depend on the fixture folder, so a path is always returned for them,
  // built first if needed.
  if (!db.access_made) return WriterMade(db.file);
  const fs::path dir = FixtureDir();
  return dir.empty() ? fs::path() : dir / db.file;
}

std::string Unavailable(const TestDatabase& db) {
  // Only fixture entries can be unavailable, and only when the fixture folder is missing.
  if (db.access_made && FixtureDir().empty()) {
    const std::string absent = "../shared/fixtures/access is absent";
    if (*db.file == '\0') return absent;
    return absent + "; the Access-made " + db.file + " is left out (the writer-made databases still run)";
  }
  return {};
}

std::vector<std::uint8_t> ReadDatabase(const TestDatabase& db) { return ReadFile(SourceOf(db)); }

std::string Label(const TestDatabase& db) { return db.label; }

void PrintTo(const TestDatabase& db, std::ostream* out) { *out << db.file << " [" << db.table << "]"; }

std::string ClearSql(const TestDatabase& db) { return std::string("DELETE FROM [") + db.table + "]"; }

void ForEachAvailable(std::span<const TestDatabase> databases,
                      const std::function<void(const LoadedDatabase&)>& visit) {
  for (const TestDatabase& db : databases) {
    if (const std::string why = Unavailable(db); !why.empty()) {
      std::cout << "note: " << why << "\n";
      continue;
    }
    std::vector<std::uint8_t> bytes = ReadDatabase(db);
    // The version byte picks the page size: a Jet 3 file gets 2048, and every other value gets
    // 4096.
    const std::size_t page_size = bytes[header::kVersionOffset] == header::kVersionJet3 ? 2048 : 4096;
    // The LoadedDatabase refers to the element of databases and holds the moved bytes only for the
    // length of the visit.
    visit({db, std::move(bytes), page_size});
  }
}

}  // namespace jet::test
