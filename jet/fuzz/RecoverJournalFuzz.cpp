#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Bytes.h"
#include "Harnesses.h"
#include "Journal.h"
#include "jet/Error.h"

namespace jet::fuzz {

namespace {

constexpr char kPath[] = "fuzz.mdb";
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kPages = 8;

void Require(bool promise) {
  if (!promise) std::abort();
}

void PutU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t U64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// Sets both checksums as the writer would, so that mutations of the header
// fields and entries get past them.
void MakeChecksumsRight(std::vector<std::uint8_t>& journal) {
  if (journal.size() < journal::kHeaderSize) return;
  const std::uint64_t body = journal.size() - journal::kHeaderSize;
  const std::uint64_t length = std::min(U64(&journal[32]), body);
  Crc64 entries;
  entries.Update(std::span<const std::uint8_t>(journal).subspan(journal::kHeaderSize, static_cast<std::size_t>(length)));
  PutU64(&journal[40], entries.value());
  Crc64 header;
  header.Update(std::span<const std::uint8_t>(journal).first(56));
  PutU64(&journal[56], header.value());
}

}  // namespace

// What the harness plants beside the journal, chosen by bits 1-3 of the
// first byte.
struct Plan {
  bool fix_checksums;
  bool special_journal;    // a link, a FIFO or a folder in the journal's place
  bool another_database;   // a database of the same size, other bytes
  bool read_only;          // the database may only be read
};

int RecoverJournal(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Plan plan{(data[0] & 1u) != 0, (data[0] & 2u) != 0, (data[0] & 4u) != 0, (data[0] & 8u) != 0};
  std::vector<std::uint8_t> journal(data + 1, data + size);
  if (plan.fix_checksums) MakeChecksumsRight(journal);

  std::vector<std::uint8_t> database(kPageSize * kPages);
  const std::size_t salt = plan.another_database ? 7 : 0;
  for (std::size_t i = 0; i < database.size(); ++i) database[i] = static_cast<std::uint8_t>((i + salt) % 251);
  sys::MemEnv env;
  env.Put(kPath, database, plan.read_only);
  const std::string journal_path = JournalPath(kPath);
  if (plan.special_journal) {
    env.PutSpecial(journal_path);
  } else {
    env.Put(journal_path, journal);
  }
  auto file = env.Open(kPath, plan.read_only ? sys::Access::kReadOnly : sys::Access::kReadWrite);
  try {
    const Recovery done = jet::RecoverJournal(env, journal_path, *file, !plan.read_only);
    Require(!plan.special_journal);
    Require(env.Exists(journal_path) == plan.read_only);
    const auto after = env.Get(kPath);
    Require(after.size() == database.size());
    // The header page is never written, whatever the journal says.
    Require(std::equal(database.begin(), database.begin() + kPageSize, after.begin()));
    if (done != Recovery::kRolledBack) Require(after == database);
  } catch (const Error& e) {
    Require(e.code() == ErrorCode::kDamaged ||
            (e.code() == Error::Code::kReadOnly && plan.read_only && !plan.special_journal));
    Require(env.Get(kPath) == database);
    Require(env.Exists(journal_path));
  }
  return 0;
}

}  // namespace jet::fuzz

#ifdef TARVEX_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return jet::fuzz::RecoverJournal(data, size);
}
#endif
