#include "rtl/SysUtils.h"

#ifdef _WIN32
#include <windows.h>

#include "system/WideText.h"
#else
#include "system/Text.h"
#endif

namespace rtl {

#ifdef _WIN32

std::string SysErrorMessage(std::uint32_t code) { return sys::SystemWords(code); }

#else

// Elsewhere there is no system table of COM's codes: these are the ones the
// data-access stand-ins raise, in the system's words in the user's language.
std::string SysErrorMessage(std::uint32_t code) {
  sys::Text words;
  switch (code) {
    case 0x80004005U:
      words = sys::Tr("Unspecified error");
      break;
    case 0x8007000EU:
      words = sys::Tr("Not enough memory resources are available to complete this operation.");
      break;
    case 0x80070057U:
      words = sys::Tr("The parameter is incorrect.");
      break;
    case 0x800401F0U:
      words = sys::Tr("CoInitialize has not been called.");
      break;
    case 0x80010106U:
      words = sys::Tr("Cannot change thread mode after it is set.");
      break;
    case 0x80070005U:
      words = sys::Tr("Access is denied.");
      break;
    default:
      break;
  }
  return words.In(sys::UserLanguage());
}

#endif

}  // namespace rtl
