// Creates a new Jet 4 (Access 2000 format) database. Tables are added one by
// one and their rows streamed in; nothing grows with the number of rows but
// the file.
//
//   auto db = jet::writer::DatabaseWriter::Create("Client.mdb");
//   auto& rooms = db->AddTable(def);
//   rooms.AddRow({Value::Null(), Value::Int(101), ...});
//   db->Finish();   // without it no file appears
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system/Env.h"
#include "Schema.h"
#include "Value.h"
#include "jet/Error.h"

namespace jet::writer {

class TableBuilder;
class PageStore;
class PartialFile;

struct WriterOptions {
  // Stamped on the file and its catalog rows; the current time when unset.
  bool use_current_time = true;
  DateTime created;
  // Memory each index may use for its entries before they go to scratch files.
  std::size_t index_memory_budget = std::size_t{4} << 20;
  // When set, the pages between the system tables' definitions and this one
  // stay empty (holes in the file) and every table lies from here on: a
  // small database whose pages sit near Jet's 2 GB cap, for tests of large
  // offsets.
  std::uint32_t first_table_page = 0;
  sys::Env* env = nullptr;  // the operating system's files when null
};

class TableWriter {
 public:
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // One value per column, in the table's column order. A null autonumber is
  // filled in; the autonumber is returned (0 without one). Throws
  // jet::Error (kInvalidArgument) when a value does not fit its column; the table is
  // then unchanged.
  std::int64_t AddRow(std::vector<Value> row);
  std::uint32_t row_count() const;
  const std::string& name() const;

 private:
  friend class DatabaseWriter;
  explicit TableWriter(std::unique_ptr<TableBuilder> builder);
  std::unique_ptr<TableBuilder> builder_;
};

class DatabaseWriter {
 public:
  // Starts writing to a partial file beside `path`; throws jet::Error
  // when it cannot be created.
  static std::unique_ptr<DatabaseWriter> Create(const std::string& path, WriterOptions options = {});
  ~DatabaseWriter();  // without Finish() the partial file is removed
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;

  // Throws jet::Error (kInvalidArgument) for a definition Jet would not accept or the
  // writer cannot produce. The reference stays valid until Finish().
  TableWriter& AddTable(const TableSchema& def);
  // Writes indexes, system tables and the header, then moves the file into
  // place. Throws jet::Error (kInvalidArgument) when a unique index holds a value
  // twice; no file is left then.
  void Finish();

 private:
  DatabaseWriter(std::string path, WriterOptions options);

  std::string path_;
  WriterOptions options_;
  sys::Env& env_;
  std::unique_ptr<PartialFile> file_;
  std::unique_ptr<PageStore> store_;
  std::vector<std::unique_ptr<TableWriter>> tables_;
  bool finished_ = false;
};

}  // namespace jet::writer
