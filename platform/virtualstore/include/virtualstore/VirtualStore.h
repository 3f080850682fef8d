#pragma once

// Windows' file virtualization, and the rule that keeps Tarvex's changes
// where the card-issuing client reads them.
//
// A 32-bit program without administrator rights whose manifest names no
// execution level (a legacy client, and Tarvex itself) is "redirected":
// a write it may not make under Program Files lands in a per-user copy,
// %LOCALAPPDATA%\VirtualStore\Program Files (x86)\...\Client.mdb, and from
// then on that program reads the copy. The folder can then hold a file that
// no client reads, and a change can land where the client never looks. So a
// change of Client.mdb or Option.ini is refused
//  - when this process is not redirected (run as administrator) and some
//    user has a per-user copy: that user's client reads the copy;
//  - when this process is redirected, has no copy yet and may not write the
//    file itself: the change would make a copy that a client run with
//    administrator rights never reads.
// Elsewhere than on Windows there is no such redirection and nothing is
// refused.

#include <optional>
#include <string>
#include <vector>

#include "system/Error.h"

namespace virtualstore {

// What the system says about this process; tests put in their own answers.
class System {
 public:
  virtual ~System() = default;
  // GetTokenInformation(TokenVirtualizationEnabled).
  virtual bool Redirected() = 0;
  // Whether this user may write the file by its security (AccessCheck),
  // found out without opening it for writing, which would make the copy.
  virtual bool MayWrite(const std::string& path) = 0;
};

// The system's own answers, or the ones a test set.
System& CurrentSystem();
// Replaces the system's answers until called again with nullptr.
void SetSystemForTesting(System* system);

// A user's per-user copy of a file.
struct Copy {
  std::string user;  // the name of the user's profile folder
  std::string path;  // the copy, in full
};

// Every user's copy of `path` (UTF-8) under C:\Users\*\AppData\Local\VirtualStore.
std::vector<Copy> CopiesOf(const std::string& path);

// Nothing when a change of `path` lands where the client reads it; otherwise
// the refusal (kVirtualized): its advice tells the person at the PC what to
// do, its message keeps the copy's path for support.
std::optional<sys::Error> ChangeRefusal(const std::string& path);
// The refusal's message in English, or empty: for logs and tests.
std::string WhyNotChange(const std::string& path);

// The same for a file a change creates beside the client's file (its
// journal, the record of a clear): refused when any user has a per-user copy
// of it, or when this process is redirected and may not create files in the
// folder, so that Windows would put it in this user's copy, where another
// user's recovery never finds it.
std::optional<sys::Error> CreateRefusal(const std::string& path);
std::string WhyNotCreate(const std::string& path);

}  // namespace virtualstore
