/*
 * Builds the engine's errors, each carrying a kind, a translatable message, advice for a person,
 * the file concerned and the system's own words. Advice comes from a process-wide table keyed by
 * kind, which falls back to fixed texts for the system's kinds. The advice is copied into an error
 * when it is constructed, so SetAdvice affects only errors made after it. InFile and WithAdvice
 * return changed copies, and ForPerson and ForCommandLine render advice and message in a chosen
 * language for a dialog or a terminal.
 */
#include "system/Error.h"

#include <map>
#include <mutex>

namespace sys {
namespace {

using Code = Error::Code;

// what() is always English, with the file in front when one is known, e.g. "db.mdb: cannot read
// the file".
std::string WhatOf(const std::string& file, const Text& message) {
  const std::string english = message.English();
  return file.empty() ? english : file + ": " + english;
}

// What a person does about each of the system's kinds; %1 is the file.
Text SystemAdvice(Code code) {
  switch (code) {
    case Code::kNotFound:
      return Tr("Cannot find %1.");
    case Code::kIo:
      return Tr("%1 could not be read or written; check the disk or the network connection and try again.");
    case Code::kNotRegularFile:
      return Tr("%1 is not an ordinary file (something else, such as a folder, a link or a device, has its name), "
                "so it was not used.");
    case Code::kReadOnly:
      return Tr("%1 can only be read: make sure the file is not read-only and that you may change files in its "
                "folder, then try again.");
    case Code::kInUse:
      return Tr("Close the other programs that are using %1, then try again.");
    case Code::kVirtualized:
      break;  // what to do depends on the program: its rule for the per-user copies says
  }
  // Reached by kVirtualized: such errors get empty advice unless a layer sets some, and Joined
  // then drops the empty part.
  return {};
}

// The advice the layers set, by kind.
class AdviceTable {
 public:
  // A function-local static, so it is built once on first use, even when several threads ask at
  // once.
  static AdviceTable& Instance() {
    static AdviceTable table;
    return table;
  }

  void Set(Code code, Text advice) {
    std::lock_guard lock(mutex_);
    advice_[code] = std::move(advice);
  }

  // Advice stored through Set wins over the system's default for that kind, even when the stored
  // advice is empty.
  Text Of(Code code) const {
    std::lock_guard lock(mutex_);
    const auto it = advice_.find(code);
    return it == advice_.end() ? SystemAdvice(code) : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<Code, Text> advice_;
};

// Both slash kinds count, so "C:\data\card.mdb" and "/data/card.mdb" both give "card.mdb".
std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty part is dropped together with the separator, so neither a lone separator nor a doubled
// one appears.
std::string Joined(const Text& advice, const Text& message, Language language, const char* between) {
  const std::string first = advice.In(language);
  const std::string second = message.In(language);
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + between + second;
}

}  // namespace

Error::Error(Code code, Text message, Text advice, std::string file, std::string words)
    : std::runtime_error(WhatOf(file, message)),
      code_(code),
      message_(std::move(message)),
      advice_(std::move(advice)),
      file_(std::move(file)),
      words_(std::move(words)) {}

void Error::SetAdvice(Code code, Text advice) { AdviceTable::Instance().Set(code, std::move(advice)); }

// Looks up the advice now, and leaves the file empty until InFile supplies one.
Error::Error(Code code, Text message, std::string words)
    : Error(code, std::move(message), AdviceTable::Instance().Of(code), {}, std::move(words)) {}

Error::Error(Code code, const std::string& message, std::string words)
    : Error(code, Text::Verbatim(message), std::move(words)) {}

Error Error::WithAdvice(Text advice) const { return Error(code_, message_, std::move(advice), file_, words_); }

Error Error::InFile(const std::string& path) const {
  // The first file given sticks: an error that already names a file comes back unchanged.
  return file_.empty() ? Error(code_, message_, advice_, path, words_) : *this;
}

Text Error::Advice(const std::string& file) const {
  if (advice_.empty()) return {};
  // Fills %1 with the file, or with "the file" when none is known.
  return advice_.With(0, file.empty() ? Tr("the file") : Text::Verbatim(file));
}

std::string ForPerson(const Error& error, Language language) {
  return Joined(error.Advice(NameOf(error.file())), error.message(), language, "\n\n");
}

std::string ForCommandLine(const Error& error, Language language) {
  const Text advice = error.Advice(error.file());
  if (advice.empty()) {
    const std::string message = error.message().In(language);
    return error.file().empty() ? message : error.file() + ": " + message;
  }
  // With advice, the message follows in parentheses on the same line, e.g. "Close the other
  // programs that are using C:\x\card.mdb, then try again. (cannot open the file: ...)".
  return Joined(advice, Tr("(%1)", error.message()), language, " ");
}

}  // namespace sys
