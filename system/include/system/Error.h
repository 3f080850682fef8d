#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace sys {

// Every failure below the program's windows is a sys::Error: the system
// layer's and, under the name jet::Error, the engine's. Its text is meant for
// people (support staff read it in a message box); the code is for programs.
// One type, so that a refusal of the system reaches the message box through
// the engine unchanged.
class Error : public std::runtime_error {
 public:
  enum class Code {
    kNotFound,              // the file does not exist
    kIo,                    // the operating system refused a read, write or flush
    kNotJet,                // not a Jet database at all
    kUnsupportedVersion,    // Access 2007+ (ACE) or an unknown version
    kPassword,              // protected by a database password
    kDamaged,               // truncated or inconsistent file
    kReadOnly,              // the file can only be read
    kInUse,                 // another program holds the file
    kTableNotFound,         // no such table
    kNotATable,             // a query, a linked table or a system table
    kUnsupportedStatement,  // a statement this engine does not run
    kRelationship,          // an enforced relationship forbids the change
    kVirtualized,           // Windows would keep the change in a per-user copy, or the client reads one
    kInvalidArgument,       // a value, definition or call the writer cannot take
    kTooLarge,              // more than a Jet file can hold
    kNothingToUndo,         // no finished clear is recorded beside the database
    kChangedSinceClear,     // what the last clear wrote was changed since, so it cannot be undone
  };

  Error(Code code, const std::string& message, std::string words = {})
      : std::runtime_error(message), code_(code), words_(std::move(words)) {}

  Code code() const { return code_; }
  // The system's own words for the failure ("No space left on device"),
  // without what was being done; the whole message where the system gave
  // none.
  std::string words() const { return words_.empty() ? what() : words_; }

 private:
  Code code_;
  std::string words_;
};

}  // namespace sys
