#include "Sharing.h"

#include <algorithm>

namespace jet {

namespace {

constexpr std::size_t kRecordSize = 64;
constexpr std::size_t kNameSize = 32;
constexpr std::size_t kMaxUsers = 255;

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NameAt(std::span<const std::uint8_t> field) {
  std::string name;
  for (std::uint8_t c : field) {
    if (c == 0) break;
    name.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Whole records only: a record being written as we read may be cut short.
std::vector<std::uint8_t> ReadLockingFile(sys::Env& env, const std::string& path) {
  try {
    const auto file = env.Open(path, sys::Access::kReadOnly);
    const std::uint64_t size = std::min<std::uint64_t>(file->Size(), kRecordSize * kMaxUsers);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size - size % kRecordSize));
    file->Read(0, bytes);
    return bytes;
  } catch (const Error&) {
    return {};  // the names are a courtesy; the refusal stands without them
  }
}

// Opens the locking file for writing when allowed, so that its user locks
// can be held too; for reading otherwise. Null when there is none.
std::unique_ptr<sys::File> OpenLockingFile(sys::Env& env, const std::string& path) {
  for (sys::Access access : {sys::Access::kReadWrite, sys::Access::kReadOnly}) {
    try {
      return env.Open(path, access);
    } catch (const Error& e) {
      if (e.code() == Error::Code::kNotFound) return nullptr;
      if (e.code() != Error::Code::kReadOnly) throw;
    }
  }
  return nullptr;
}

bool LockedElsewhere(sys::File& file, std::uint64_t from, std::uint64_t to) {
  return from < to && file.RangeLockedElsewhere(from, to - from);
}

}  // namespace

std::string LockingFilePath(const std::string& database_path) {
  const std::size_t slash = database_path.find_last_of("/\\");
  const std::size_t dot = database_path.find_last_of('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? database_path.substr(0, dot) : database_path) + ".ldb";
}

std::vector<JetUser> ParseLockingFile(std::span<const std::uint8_t> bytes) {
  std::vector<JetUser> users;
  for (std::size_t at = 0; at + kRecordSize <= bytes.size() && users.size() < kMaxUsers; at += kRecordSize) {
    JetUser user{NameAt(bytes.subspan(at, kNameSize)), NameAt(bytes.subspan(at + kNameSize, kNameSize))};
    if (user.computer.empty() && user.account.empty()) continue;
    if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(std::move(user));
  }
  return users;
}

Error OpenElsewhere(sys::Env& env, const std::string& database_path) {
  const std::string ldb_path = LockingFilePath(database_path);
  const auto users = ParseLockingFile(ReadLockingFile(env, ldb_path));
  std::string who;
  for (const JetUser& u : users) {
    if (!who.empty()) who += "; ";
    who += u.account.empty() ? u.computer : u.computer + ", " + u.account;
  }
  // The locking file lies beside the database, whose whole path the error
  // carries: its name is enough, and keeps the folder out of the box.
  const std::string ldb_name = FileName(ldb_path);
  if (who.empty()) {
    return Error(Error::Code::kInUse, sys::Tr("open in another program through Jet; its locking file is %1", ldb_name));
  }
  return Error(Error::Code::kInUse,
               sys::Tr("open in another program through Jet by %1; its locking file is %2", who, ldb_name))
      .WithAdvice(sys::Tr("Close the other programs that are using %1 (%2), then try again.", sys::Text(), who));
}

JetExclusion::JetExclusion(sys::Env& env, const std::string& path, sys::File& database) : database_(database) {
  if (!database_.TryLockRange(kJetUserLocks, kJetUserLocksLength)) throw OpenElsewhere(env, path);
  try {
    if (DatabaseLockedElsewhere() || !HoldLockingFile(env, LockingFilePath(path))) throw OpenElsewhere(env, path);
  } catch (...) {
    Release();
    throw;
  }
}

// The rest of Jet's lock space, this engine's own byte left out: its holder
// is us, or a reader of ours that a change need not wait for.
bool JetExclusion::DatabaseLockedElsewhere() {
  constexpr std::uint64_t kUserLocksEnd = kJetUserLocks + kJetUserLocksLength;
  return LockedElsewhere(database_, kUserLocksEnd, kOwnLockByte) ||
         LockedElsewhere(database_, kOwnLockByte + 1, kLockSpaceEnd);
}

// False when the locking file shows a live user. Its user locks are held
// like the database's, against a Jet that keeps them there.
bool JetExclusion::HoldLockingFile(sys::Env& env, const std::string& ldb_path) {
  try {
    locking_file_ = OpenLockingFile(env, ldb_path);
  } catch (const Error& e) {
    if (e.code() != Error::Code::kInUse) throw;
    return false;  // opened by a Jet that lets no one else in
  }
  if (locking_file_ == nullptr) return true;
  if (LockedElsewhere(*locking_file_, kJetLockBase, kLockSpaceEnd)) return false;
  try {
    locking_file_held_ = locking_file_->TryLockRange(kJetUserLocks, kJetUserLocksLength);
    return locking_file_held_;
  } catch (const Error&) {
    return true;  // open for reading only: looked at, but it cannot be held
  }
}

JetExclusion::~JetExclusion() { Release(); }

void JetExclusion::Release() {
  if (locking_file_held_) locking_file_->UnlockRange(kJetUserLocks, kJetUserLocksLength);
  locking_file_held_ = false;
  locking_file_.reset();
  database_.UnlockRange(kJetUserLocks, kJetUserLocksLength);
}

}  // namespace jet
