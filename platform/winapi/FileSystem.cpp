#include "winapi/FileSystem.h"

#include <cstdint>
#include <span>

#include "system/Env.h"
#include "system/Error.h"

namespace winapi::fs {

namespace {

using Clock = std::chrono::steady_clock;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The new contents go to a temporary file beside the old one, which takes
// what the old file keeps, is flushed and then renamed over it: a crash
// leaves the old file or the new one, never a mix. A temporary that did not
// make it is removed.
void ReplaceWith(sys::Env& env, const std::string& target, const std::string& contents, sys::SaveHold& hold,
                 sys::Deadline deadline) {
  std::string temp;
  std::unique_ptr<sys::File> file = hold.CreateTemporary(&temp);
  try {
    try {
      file->Write(0, Bytes(contents));
      hold.KeepOnOpenTemporary(*file);
      file->Sync();
      file.reset();
      hold.KeepOnClosedTemporary(temp);
      env.RenameOver(temp, target, deadline);
    } catch (const sys::Error& e) {
      throw sys::Error(e.code(), sys::Tr("%1: %2", sys::Tr("cannot write the new contents"), e.words()), e.words());
    }
  } catch (...) {
    file.reset();
    try {
      env.Remove(temp);
    } catch (const sys::Error&) {
      // Left behind; a later save uses another name.
    }
    throw;
  }
  hold.Replaced();
  hold.KeepAfterRename();
  try {
    env.SyncFolderOf(target);
  } catch (const sys::Error&) {
    // Some file systems cannot flush a folder; the rename has happened anyway.
  }
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) { return sys::Env::Default()->ReadSmallFile(path); }

bool EditFile(const std::string& path, const Editor& edit, std::chrono::milliseconds lockWait) {
  return EditFile(*sys::Env::Default(), path, edit, lockWait);
}

bool EditFile(sys::Env& env, const std::string& path, const Editor& edit, std::chrono::milliseconds lockWait) {
  ForgetEditFailure();
  const sys::Deadline deadline = Clock::now() + lockWait;
  try {
    const std::string target = env.SaveTargetOf(path);
    const std::unique_ptr<sys::SaveHold> hold = env.HoldForSave(target, deadline);
    const std::optional<std::string> replacement = edit(hold->Current());
    if (replacement) ReplaceWith(env, target, *replacement, *hold, deadline);
    return true;
  } catch (const sys::Error& e) {
    return Refuse(e.InFile(path));
  }
}

}  // namespace winapi::fs
