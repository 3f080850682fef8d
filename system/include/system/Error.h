#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "system/Text.h"

namespace sys {

// Every failure below the program's windows is a sys::Error: the system
// layer's and those of every layer above it. One type, so that a refusal of
// the system reaches the message box through the layers above unchanged.
//
// It has three parts a person reads, each in the language of the PC:
// - advice: the sentence a person acts on ("Close the other programs that are
//   using %1, then try again."), where %1 is the file; by default the kind's
//   (the code's) own, as its layer set it (SetAdvice);
// - message: what was found, with the detail support needs (pages, offsets);
// - file: the file concerned, whole.
// what() is the English "file: message", for logs and tests.
class Error : public std::runtime_error {
 public:
  // The kind of failure, one integer type for every layer. The system's
  // kinds are named here; a layer above names its own in its own header,
  // numbered from kFirstCodeAbove on, and gives each its advice with
  // SetAdvice.
  enum class Code : int {
    kNotFound,              // the file does not exist
    kIo,                    // the operating system refused a read, write or flush
    kNotRegularFile,        // a link, a FIFO, a folder or a device where a file was wanted
    kReadOnly,              // the file can only be read
    kInUse,                 // another program holds the file
    kVirtualized,           // Windows would keep the change in a per-user copy, or the client reads one
  };
  static constexpr int kFirstCodeAbove = 100;

  // From now on an error of `code` made without advice of its own gets
  // `advice` (%1 is the file). A layer sets the advice of its own kinds as
  // the program starts, before any error of them is made; a kind without
  // advice is one whose message says it all.
  static void SetAdvice(Code code, Text advice);

  Error(Code code, Text message, std::string words = {});
  // A message outside the catalogue: the same words in every language.
  Error(Code code, const std::string& message, std::string words = {});

  // The same error with the sentence a person acts on given.
  Error WithAdvice(Text advice) const;
  // The same error about `path`, unless it names a file already.
  Error InFile(const std::string& path) const;

  Code code() const { return code_; }
  const Text& message() const { return message_; }
  const std::string& file() const { return file_; }
  // The advice with %1 filled in with `file`.
  Text Advice(const std::string& file) const;
  // The system's own words for the failure ("No space left on device"),
  // without what was being done; the whole message where the system gave
  // none.
  std::string words() const { return words_.empty() ? what() : words_; }

 private:
  Error(Code code, Text message, Text advice, std::string file, std::string words);

  Code code_;
  Text message_;
  Text advice_;
  std::string file_;
  std::string words_;
};

// For a message box: the advice naming the file as the user knows it (its
// name), then the message.
std::string ForPerson(const Error& error, Language language);
// For a command line, standard error and the debug output: the advice with
// the whole path, then the message.
std::string ForCommandLine(const Error& error, Language language);

}  // namespace sys
