// What the settings' tests share: a fresh folder with the settings' file
// named in it, and the dialog's save of one key.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "winapi/ProfileApi.h"

namespace tarvex::test {

// A test in a folder of its own; file_ names Option.ini there, not yet made.
template <typename Base>
class InOptionFolder : public Base {
 protected:
  TempFolder folder_;
  std::string file_ = folder_.File("Option.ini");
};

using OptionIniTest = InOptionFolder<::testing::Test>;

// The same for each row of a table of cases.
template <typename Case>
using OptionIniCaseTest = InOptionFolder<::testing::TestWithParam<Case>>;

// The dialog's save of the delay; false when the save was refused.
inline bool WriteDelay(const std::string& file, const char* value = "15") {
  return winapi::WritePrivateProfileStringA("DoorlockOption", "DelayMinutes", value, file.c_str());
}

}  // namespace tarvex::test
