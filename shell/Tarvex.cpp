// The program module: the platform starts, then the program's own modules in
// their fixed order, then the main window. `Tarvex --version` only prints the
// version; every other argument is ignored.

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "BaseItemsOptionUnit.h"
#include "MessageMDBUnit.h"
#include "ModuleList.h"
#include "Program.h"
#include "Version.h"
#include "jet/FileNames.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Peers.h"
#include "virtualstore/RuleEnv.h"

#ifdef TARVEX_EMBEDDED_ICON
// The icon of the frames (Windows takes it from the resources).
extern const unsigned char kTarvexIcon[];
extern const std::size_t kTarvexIconSize;
#endif

namespace {

void BaseItemsOptionUnitInitialization() {
  BaseItemsOptionUnit::Initialization(rtl::ApplicationDirectory());
}

void MessageMDBUnitInitialization() {
  MessageMDBUnit::Initialization(rtl::ApplicationDirectory());
}

void MessageMDBUnitFinalization() { MessageMDBUnit::Finalization(); }

#ifdef TARVEX_TEST_SWITCHES
// Builds with tests only (CMake option TARVEX_TEST_SWITCHES; a release is built
// without): TARVEX_TEST_REFUSE_WINDOW=ToolFrm has the system refuse the main
// window, for the end-to-end case of a window that cannot be created.
void ApplyTestSwitches() {
  if (const char* name = std::getenv("TARVEX_TEST_REFUSE_WINDOW")) {
    vcl::backend::RefuseWindowsNamed(name);
  }
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
  // Every change of the client's files lands where the client reads them, or
  // is refused (Windows' per-user copies).
  virtualstore::InstallRule({jet::kJournalSuffix, jet::kClearRecordSuffix});
  // Answered before any window, widget library or display is needed, so that a
  // supporter can ask any installation which build it is.
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    rtl::PrintLine(version::VersionLine());
    return 0;
  }
  try {
    // The platform's modules: the widget library and the application object
    // come before the program's own, so the executable's path is known to them.
    vcl::TWidgetLibrary widgets(argc, argv);
    vcl::TApplication application(rtl::ExeName());
#ifdef TARVEX_EMBEDDED_ICON
    application.SetIcon(kTarvexIcon, kTarvexIconSize);
#endif
#ifdef TARVEX_TEST_SWITCHES
    ApplyTestSwitches();
#endif

    shell::ModuleList modules({
        {"BaseItemsOptionUnit", &BaseItemsOptionUnitInitialization, {}},
        {"SetBaseItemsUnit", {}, {}},
        {"MessageMDBUnit", &MessageMDBUnitInitialization, &MessageMDBUnitFinalization},
        {"OperateMDB", {}, {}},
        {"TarvexUnit", {}, {}},
    });
    return shell::RunProgram(modules);
  } catch (const std::exception& error) {
    // Only the platform's own start can fail here, before there is anything
    // to show a box with.
    rtl::ReportToSupport(std::string("Tarvex: start-up failed: ") + error.what());
  } catch (...) {
    rtl::ReportToSupport("Tarvex: start-up failed: unknown error");
  }
  return shell::kRuntimeErrorExitCode;
}
