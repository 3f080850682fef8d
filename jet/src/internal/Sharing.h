#pragma once

// Sharing a database with the programs that use it through Jet. Jet's users
// announce themselves in a locking file beside the database ("Client.ldb"
// for "Client.mdb") and find each other by byte-range locks, placed past the
// end of the data so that they never keep anyone from reading. jet/SAFETY.md
// ("Sharing the file with Jet") gives the facts and where they come from.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "system/Env.h"
#include "jet/Error.h"

namespace jet {

// Jet's locks lie from here up, in the database and in its locking file.
constexpr std::uint64_t kJetLockBase = 0x10000000;
// Every user of a shared database holds one byte of this range for as long
// as it has the database open (0x10000001 to 0x100000FF; the whole range is
// taken to keep them all out).
constexpr std::uint64_t kJetUserLocks = kJetLockBase;
constexpr std::uint64_t kJetUserLocksLength = 0x100;
// This engine's own lock (File::TryLock), which the system layer places.
constexpr std::uint64_t kOwnLockByte = sys::kOwnLockByte;
// The end of the lock space looked at; fits a signed 64-bit offset.
constexpr std::uint64_t kLockSpaceEnd = std::uint64_t{1} << 63;

// "<folder>/<name>.ldb" for "<folder>/<name>.mdb" (any extension, or none).
std::string LockingFilePath(const std::string& database_path);

// One record of a locking file: the computer and the account that opened
// the database.
struct JetUser {
  std::string computer;
  std::string account;
  bool operator==(const JetUser&) const = default;
};

// The users a locking file names, in order, each once. Records are 64 bytes:
// the computer name in the first 32, the account in the other 32, each ended
// by a zero byte. Characters outside printable ASCII come out as '?'.
std::vector<JetUser> ParseLockingFile(std::span<const std::uint8_t> bytes);

// The refusal of a change while another program has the database open
// through Jet: its advice names the users the locking file lists ("Close the
// other programs that are using Client.mdb (FRONTDESK, Admin), then try
// again."), its message them and the locking file, for the log.
Error OpenElsewhere(sys::Env& env, const std::string& database_path);

// Keeps Jet's users away from a database for one change, or refuses it.
// `database` must be open for writing and hold this engine's own lock.
//
// A Jet user holds its user lock from opening to closing; taking the whole
// user-lock range fails while one does, and keeps any Jet that starts
// meanwhile from opening (it gets its own "file already in use"). Any lock
// elsewhere in Jet's lock space, on the database or on its locking file,
// also means a live user. A locking file with no locks held was left by a
// crash and is ignored.
class JetExclusion {
 public:
  // Throws OpenElsewhere(...) when a Jet user has the database open.
  JetExclusion(sys::Env& env, const std::string& path, sys::File& database);
  ~JetExclusion();
  JetExclusion(const JetExclusion&) = delete;
  JetExclusion& operator=(const JetExclusion&) = delete;

 private:
  bool DatabaseLockedElsewhere();
  bool HoldLockingFile(sys::Env& env, const std::string& ldb_path);
  void Release();

  sys::File& database_;
  std::unique_ptr<sys::File> locking_file_;  // held too, when it exists and may be written
  bool locking_file_held_ = false;
};

}  // namespace jet
