#include <cstdlib>
#include <string>
#include <vector>

#include "ClearRecord.h"
#include "Harnesses.h"
#include "Journal.h"
#include "jet/Check.h"

namespace jet::fuzz {

namespace {

constexpr char kPath[] = "fuzz.mdb";

void Require(bool promise) {
  if (!promise) std::abort();
}

}  // namespace

int Check(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  sys::MemEnv env;
  env.Put(kPath, bytes);
  try {
    const CheckResult result = CheckDatabase(kPath, {}, &env);
    // A few lines a kind, whatever the file: damage throughout is no longer a report.
    Require(result.report.shown().size() <= CheckReport::kShownPerKind * kProblemKinds);
    Require(result.report.ok() == (result.report.total() == 0));
  } catch (const Error& e) {
    // Cannot check only a file that is no database this engine reads: not a
    // Jet file, a password, ACE. Damage is a finding, and the files are in
    // memory, where no read fails.
    Require(e.code() == ErrorCode::kNotJet || e.code() == ErrorCode::kUnsupportedVersion ||
            e.code() == ErrorCode::kPassword);
  }
  Require(env.Get(kPath) == bytes);
  Require(!env.Exists(JournalPath(kPath)));
  Require(!env.Exists(ClearRecordPath(kPath)));
  return 0;
}

}  // namespace jet::fuzz

#ifdef TARVEX_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return jet::fuzz::Check(data, size);
}
#endif
