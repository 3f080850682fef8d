#include "rtl/SysUtils.h"

#ifdef _WIN32
#include <windows.h>

#include "system/WideText.h"
#else
#include <array>
#endif

namespace rtl {

#ifdef _WIN32

std::string SysErrorMessage(std::uint32_t code) { return sys::SystemWords(code); }

#else

// Elsewhere there is no system table of COM's codes: these are the ones the
// data-access stand-ins raise, in the system's own (English) words.
std::string SysErrorMessage(std::uint32_t code) {
  struct Known {
    std::uint32_t code;
    const char* text;
  };
  static constexpr std::array<Known, 6> kKnown{{
      {0x80004005U, "Unspecified error"},
      {0x8007000EU, "Not enough memory resources are available to complete this operation."},
      {0x80070057U, "The parameter is incorrect."},
      {0x800401F0U, "CoInitialize has not been called."},
      {0x80010106U, "Cannot change thread mode after it is set."},
      {0x80070005U, "Access is denied."},
  }};
  for (const Known& known : kKnown) {
    if (known.code == code) return known.text;
  }
  return {};
}

#endif

}  // namespace rtl
