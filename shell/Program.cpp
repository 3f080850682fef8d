#include "Program.h"

#include <cstdio>
#include <exception>

#include "TarvexUnit.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/MessageBoxes.h"

namespace shell {

std::string RuntimeErrorText(int errorNumber, std::uintptr_t address) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %3d at %08X", errorNumber,
                static_cast<unsigned>(address & 0xFFFFFFFFU));
  return text;
}

namespace {

// The screen shows only the run-time error box; the cause goes to standard
// error and the debug output, where support reads it. Nothing here may raise:
// this is the last stop before the process ends.
int RuntimeError(const std::string& stage, const std::string& cause, std::uintptr_t address) {
  try {
    rtl::ReportToSupport("Tarvex: " + stage + " failed: " + cause);
    vcl::CurrentMessageBoxes().MessageBox(
        vcl::BoxOwner::None, RuntimeErrorText(kRuntimeErrorExitCode, address), "Error", vcl::MB_OK);
  } catch (...) {
  }
  return kRuntimeErrorExitCode;
}

// Creates the main window, runs it until it closes and destroys it. Its
// address is the one the box names when this fails.
void RunMainWindow() {
  vcl::Application->Initialize();
  TToolFrm toolFrm;
  vcl::Application->Run(toolFrm);
}

}  // namespace

int RunProgram(ModuleList& modules) {
  try {
    modules.Initialize();
  } catch (...) {
    return RuntimeError("start-up", CurrentErrorText(), modules.FailureAddress());
  }

  try {
    RunMainWindow();
  } catch (...) {
    // The window could not be made (a desktop without a display, an exhausted
    // desktop heap), or an error escaped its message loop: the modules still
    // stop in order before the program ends.
    const std::string cause = CurrentErrorText();
    try {
      modules.Finalize();
    } catch (...) {
      rtl::ReportToSupport("Tarvex: shutdown failed: " + CurrentErrorText());
    }
    return RuntimeError("the main window", cause, reinterpret_cast<std::uintptr_t>(&RunMainWindow));
  }

  try {
    modules.Finalize();
  } catch (...) {
    return RuntimeError("shutdown", CurrentErrorText(), modules.FailureAddress());
  }
  return 0;
}

}  // namespace shell
