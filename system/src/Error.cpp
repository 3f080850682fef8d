#include "system/Error.h"

namespace sys {
namespace {

using Code = Error::Code;

std::string WhatOf(const std::string& file, const Text& message) {
  const std::string english = message.English();
  return file.empty() ? english : file + ": " + english;
}

// What a person does about each kind of failure; %1 is the file. Kinds whose
// message says it all (a wrong statement or table name) have none.
Text AdviceOf(Code code) {
  switch (code) {
    case Code::kNotFound:
      return Tr("Cannot find %1.");
    case Code::kIo:
      return Tr("%1 could not be read or written; check the disk or the network connection and try again.");
    case Code::kNotRegularFile:
      return Tr("%1 is not an ordinary file (something else, such as a folder, a link or a device, has its name), "
                "so it was not used.");
    case Code::kNotJet:
      return Tr("%1 is not an Access database.");
    case Code::kUnsupportedVersion:
      return Tr("%1 is in a format this program cannot open.");
    case Code::kPassword:
      return Tr("%1 is protected by a database password; this program cannot open it.");
    case Code::kDamaged:
      return Tr("%1 is damaged. Keep a copy of it as it is, change nothing, and contact support.");
    case Code::kReadOnly:
      return Tr("%1 can only be read: make sure the file is not read-only and that you may change files in its "
                "folder, then try again.");
    case Code::kInUse:
      return Tr("Close the other programs that are using %1, then try again.");
    case Code::kRelationship:
      return Tr("Records of another table refer to these records, so %1 was not changed.");
    case Code::kVirtualized:
      return Tr("Windows would keep this change of %1 in a copy for this user only, which the card-issuing "
                "client does not read; nothing was changed. Contact support.");
    case Code::kTooLarge:
      return Tr("%1 would grow larger than an Access database can be; nothing was changed.");
    case Code::kNothingToUndo:
      return Tr("There is no clear of %1 to undo.");
    case Code::kChangedSinceClear:
      return Tr("%1 has changed since it was cleared, so the clear can no longer be undone.");
    case Code::kTableNotFound:
    case Code::kNotATable:
    case Code::kUnsupportedStatement:
    case Code::kInvalidArgument:
      break;
  }
  return {};
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

Error::Error(Code code, Text message, std::string words)
    : Error(code, std::move(message), AdviceOf(code), {}, std::move(words)) {}

Error::Error(Code code, const std::string& message, std::string words)
    : Error(code, Text::Verbatim(message), std::move(words)) {}

Error Error::WithAdvice(Text advice) const { return Error(code_, message_, std::move(advice), file_, words_); }

Error Error::InFile(const std::string& path) const {
  return file_.empty() ? Error(code_, message_, advice_, path, words_) : *this;
}

Text Error::Advice(const std::string& file) const {
  if (advice_.empty()) return {};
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
  return Joined(advice, Tr("(%1)", error.message()), language, " ");
}

}  // namespace sys
