#include "Bytes.h"

#include <string>

namespace jet {

using sys::Tr;

// The ranges the engine reads, each named in the reader's language; a kind
// it does not know is shown as it was written.
sys::Text NameOfRange(std::string_view kind, std::uint64_t number) {
  struct Named {
    std::string_view kind;
    sys::Text name;
  };
  static const Named kNames[] = {
      {"page", Tr("page %1")},
      {"row on page", Tr("row on page %1")},
      {"usage map on page", Tr("usage map on page %1")},
      {"table definition at page", Tr("table definition at page %1")},
      {"value", Tr("value %1")},
      {"journal header", Tr("journal header %1")},
      {"journal entry", Tr("journal entry %1")},
      {"record header", Tr("record header %1")},
      {"record facts", Tr("record facts %1")},
      {"record checksums", Tr("record checksums %1")},
  };
  for (const Named& named : kNames) {
    if (named.kind == kind) return named.name.With(0, sys::Text::Verbatim(std::to_string(number)));
  }
  return sys::Text::Verbatim(std::string(kind) + " " + std::to_string(number));
}

}  // namespace jet
