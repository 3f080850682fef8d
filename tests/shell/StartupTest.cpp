/*
 * Tests the program's start-up shell. ModuleList runs each module's initialization from top to
 * bottom and its finalization in reverse, and shell::RunProgram runs the main window between the
 * two, turning any failure into a single "Runtime error 217 at" box with eight hex digits and exit
 * code 217. Journal builds module tables whose steps append to a shared log and can be made to
 * throw on start or stop, so each test compares the log with an expected order. The RunProgram
 * tests create a TApplication, record message boxes, queue actions to run inside the loop, and
 * capture standard error, where the cause must appear for support.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ErrorOf.h"
#include "ModuleList.h"
#include "Program.h"
#include "RecordingMessageBoxes.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"
#include "vcl/MessageBoxes.h"
#include "vcl/Peers.h"

namespace {

using shell::Module;
using shell::ModuleList;
using tarvex::test::ErrorOf;
using testing_support::RecordingMessageBoxes;

// Module table whose steps log what ran; `failAt` names a module whose start-up
// step raises.
struct Journal {
  // The step lambdas capture this, so the Journal must outlive every ModuleList built from it.
  std::vector<std::string> steps;
  std::string failStopAt;  // a module whose shutdown step raises

  Module Make(const std::string& name, bool withStart, bool withStop,
              const std::string& failAt = "") {
    // Both steps start empty and only the requested ones are filled, so a module with neither adds
    // nothing to the log.
    Module module{name, {}, {}};
    if (withStart) {
      module.initialization = [this, name, failAt] {
        steps.push_back("start " + name);
        // The start is logged before the throw, so a failing module's start still appears in the
        // log.
        if (name == failAt) throw std::runtime_error(name + " cannot start");
      };
    }
    if (withStop) {
      // failStopAt is read when the step runs, not when it is made, so tests can set it after Make
      // or Program.
      module.finalization = [this, name] {
        steps.push_back("stop " + name);
        if (name == failStopAt) throw std::runtime_error(name + " cannot stop");
      };
    }
    return module;
  }

  // Five modules in this order; only BaseItemsOptionUnit and MessageMDBUnit have a start step and
  // only MessageMDBUnit has a stop step, so a whole run logs exactly the three steps of kWholeRun.
  ModuleList Program(const std::string& failAt = "") {
    return ModuleList({Make("BaseItemsOptionUnit", true, false, failAt),
                       Make("SetBaseItemsUnit", false, false, failAt),
                       Make("MessageMDBUnit", true, true, failAt),
                       Make("OperateMDB", false, false, failAt),
                       Make("TarvexUnit", false, false, failAt)});
  }
};

// "Runtime error 217 at " and eight upper-case hexadecimal digits.
bool IsRuntimeErrorText(const std::string& text) {
  const std::string prefix = "Runtime error 217 at ";
  // With its 21-character prefix the text must be exactly 29 characters long; the search from the
  // prefix's end finds nothing only if the last eight characters are all 0-9 or A-F.
  if (text.size() != prefix.size() + 8 || !text.starts_with(prefix)) return false;
  return text.find_first_not_of("0123456789ABCDEF", prefix.size()) == std::string::npos;
}

// c has no start step but is still stopped, and stopping begins with it.
TEST(ModuleList, StartsTopToBottomAndStopsBottomToTop) {
  Journal journal;
  ModuleList modules({journal.Make("a", true, true), journal.Make("b", true, true),
                      journal.Make("c", false, true)});
  modules.Initialize();
  modules.Finalize();
  EXPECT_EQ(journal.steps, (std::vector<std::string>{"start a", "start b", "stop c", "stop b",
                                                     "stop a"}));
}

// b's own stop runs even though its start threw, and c, which never started, is not stopped; the
// later Finalize stops nothing more, so the log stays at four steps.
TEST(ModuleList, AFailedStartStopsEveryModuleWhoseStepBeganIncludingTheFailingOne) {
  Journal journal;
  ModuleList modules({journal.Make("a", true, true), journal.Make("b", true, true, "b"),
                      journal.Make("c", true, true)});
  EXPECT_THROW(modules.Initialize(), std::runtime_error);
  EXPECT_EQ(journal.steps, (std::vector<std::string>{"start a", "start b", "stop b", "stop a"}));
  modules.Finalize();  // nothing is stopped twice
  EXPECT_EQ(journal.steps.size(), 4U);
}

// b's stop throws, yet a is still stopped before the error propagates, and a nonzero failure
// address is recorded.
TEST(ModuleList, AShutdownStepThatRaisesStillLetsTheModulesBelowItStop) {
  Journal journal;
  journal.failStopAt = "b";
  ModuleList modules({journal.Make("a", true, true), journal.Make("b", true, true),
                      journal.Make("c", true, true)});
  modules.Initialize();
  EXPECT_THROW(modules.Finalize(), std::runtime_error);
  EXPECT_EQ(journal.steps, (std::vector<std::string>{"start a", "start b", "start c", "stop c",
                                                     "stop b", "stop a"}));
  EXPECT_NE(modules.FailureAddress(), 0U);
}

// When a stop step throws during the rollback after b failed to start, b's error is the one that
// propagates and a's stop error goes to standard error.
TEST(ModuleList, AFailedStartKeepsItsErrorWhenAShutdownStepRaisesToo) {
  Journal journal;
  journal.failStopAt = "a";
  ModuleList modules({journal.Make("a", true, true), journal.Make("b", true, true, "b")});
  ::testing::internal::CaptureStderr();
  if (const auto error = ErrorOf<std::runtime_error>([&] { modules.Initialize(); }); !error) {
    ADD_FAILURE() << "the start-up did not fail";
  } else {
    EXPECT_STREQ(error->what(), "b cannot start");
  }
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(journal.steps, (std::vector<std::string>{"start a", "start b", "stop b", "stop a"}));
  EXPECT_NE(stderrText.find("a cannot stop"), std::string::npos) << stderrText;
}

TEST(RuntimeErrorText, HasTheNumberInDecimalAndEightUpperCaseHexDigits) {
  // The address is zero-padded to eight upper-case hex digits: 0x40a1b2 becomes 0040A1B2 and 0
  // becomes 00000000.
  EXPECT_EQ(shell::RuntimeErrorText(217, 0x40a1b2), "Runtime error 217 at 0040A1B2");
  EXPECT_EQ(shell::RuntimeErrorText(217, 0), "Runtime error 217 at 00000000");
  EXPECT_EQ(shell::RuntimeErrorText(217, 0xDEADBEEF), "Runtime error 217 at DEADBEEF");
}

// MessageMDBUnit's start throws after BaseItemsOptionUnit started; only MessageMDBUnit has a stop
// step, so the log ends there. The single box has no owner, the application is never initialized
// and no form is created.
TEST(RunProgram, AFailedStartUpShowsOnlyTheRuntimeErrorBoxAndExitsWith217) {
  vcl::TApplication application("/opt/client/Tarvex");
  RecordingMessageBoxes boxes;
  Journal journal;
  ModuleList modules = journal.Program("MessageMDBUnit");

  ::testing::internal::CaptureStderr();
  const int exitCode = shell::RunProgram(modules);
  const std::string stderrText = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(exitCode, 217);
  EXPECT_EQ(journal.steps,
            (std::vector<std::string>{"start BaseItemsOptionUnit", "start MessageMDBUnit",
                                      "stop MessageMDBUnit"}));
  ASSERT_EQ(boxes.boxes.size(), 1U);
  EXPECT_TRUE(IsRuntimeErrorText(boxes.boxes[0].text)) << boxes.boxes[0].text;
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  EXPECT_EQ(boxes.boxes[0].flags, vcl::MB_OK);
  EXPECT_FALSE(boxes.boxes[0].hadOwner);
  EXPECT_FALSE(application.Initialized());
  EXPECT_EQ(vcl::FormCount(), 0) << "a window was created";
  EXPECT_NE(stderrText.find("MessageMDBUnit cannot start"), std::string::npos) << stderrText;
}

TEST(RunProgram, ClosingTheMainWindowStopsTheModulesAndExitsWithZero) {
  vcl::TApplication application("/opt/client/Tarvex");
  RecordingMessageBoxes boxes;
  Journal journal;
  ModuleList modules = journal.Program();
  std::string caption;
  bool shown = false;
  // The queued action runs once the loop is going and the main form is up; closing it ends the run
  // normally.
  application.Queue([&] {
    vcl::TForm* main = vcl::Application->MainForm();
    ASSERT_NE(main, nullptr);
    caption = main->Caption();
    shown = main->Visible();
    main->Close();
  });
  EXPECT_EQ(shell::RunProgram(modules), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(vcl::FormCount(), 0) << "the main window outlived the run";
  EXPECT_EQ(caption, "ToolFrm");
  EXPECT_TRUE(application.Initialized());
  EXPECT_EQ(journal.steps.back(), "stop MessageMDBUnit");
  EXPECT_TRUE(boxes.boxes.empty());
}

// Where a run of the program fails after its modules started, and what the
// person and support see then. Each ends as a failed start-up does: modules
// stopped in order, only the run-time error box, the cause on standard error,
// exit code 217; nothing reaches std::terminate.
struct LateFailure {
  const char* name;
  const char* refusedWindow;  // the system refuses this form's window
  const char* failStopAt;     // this module's shutdown step raises
  const char* cause;          // what standard error must name
  std::vector<std::string> steps;
};

// Makes gtest print a failing case by its name instead of its bytes.
void PrintTo(const LateFailure& failure, std::ostream* out) { *out << failure.name; }

class RunProgramFails : public ::testing::TestWithParam<LateFailure> {
 protected:
  // Clears the refusal so later tests can create windows again.
  void TearDown() override { vcl::backend::RefuseWindowsNamed({}); }
};

TEST_P(RunProgramFails, WithTheRuntimeErrorBoxAndExitCode217) {
  const LateFailure& failure = GetParam();
  vcl::TApplication application("/opt/client/Tarvex");
  RecordingMessageBoxes boxes;
  Journal journal;
  journal.failStopAt = failure.failStopAt;
  ModuleList modules = journal.Program();
  vcl::backend::RefuseWindowsNamed(failure.refusedWindow);
  // Where the window is made, the person closes it.
  if (*failure.refusedWindow == '\0') {
    // When the window is created nothing else would end the loop, so the queued action closes it.
    application.Queue([] { vcl::Application->MainForm()->Close(); });
  }

  ::testing::internal::CaptureStderr();
  const int exitCode = shell::RunProgram(modules);
  const std::string stderrText = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(exitCode, 217);
  EXPECT_EQ(journal.steps, failure.steps);
  ASSERT_EQ(boxes.boxes.size(), 1U) << ::testing::PrintToString(boxes.Texts());
  EXPECT_TRUE(IsRuntimeErrorText(boxes.boxes[0].text)) << boxes.boxes[0].text;
  // The box must carry a recorded failure address, not the zero one.
  EXPECT_NE(boxes.boxes[0].text, "Runtime error 217 at 00000000");
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  EXPECT_EQ(boxes.boxes[0].flags, vcl::MB_OK);
  EXPECT_FALSE(boxes.boxes[0].hadOwner);
  EXPECT_EQ(vcl::FormCount(), 0) << "a window outlived the run";
  EXPECT_NE(stderrText.find(failure.cause), std::string::npos) << stderrText;
}

// The log of a run in which both start steps succeed and the one stop step runs.
const std::vector<std::string> kWholeRun = {"start BaseItemsOptionUnit", "start MessageMDBUnit",
                                            "stop MessageMDBUnit"};

INSTANTIATE_TEST_SUITE_P(
    Places, RunProgramFails,
    ::testing::Values(
        LateFailure{"MainWindowRefused", "ToolFrm", "", "Cannot create the window ToolFrm", kWholeRun},
        // The modules still stop when the window fails, and a failing stop
        // there does not hide why the window failed.
        LateFailure{"MainWindowRefusedAndAModuleCannotStop", "ToolFrm", "MessageMDBUnit",
                    "Cannot create the window ToolFrm", kWholeRun},
        LateFailure{"AModuleCannotStop", "", "MessageMDBUnit", "MessageMDBUnit cannot stop",
                    kWholeRun}),
    [](const ::testing::TestParamInfo<LateFailure>& param) { return std::string(param.param.name); });

// An error thrown where the system calls the back end (a window procedure on
// Windows, Qt's event delivery on Linux), outside any handler of the forms,
// goes to the application's error report and the program runs on.
TEST(RunProgram, AnErrorAtTheBackEndsEdgeIsReportedAndTheProgramRunsOn) {
  vcl::TApplication application("/opt/client/Tarvex");
  RecordingMessageBoxes boxes;
  Journal journal;
  ModuleList modules = journal.Program();
  bool ranOn = false;
  // The outer action runs inside the loop and queues two back-end calls; the second runs after the
  // first has thrown, which shows the loop survived.
  application.Queue([&] {
    vcl::backend::Queue([] { throw std::runtime_error("edge failed"); });
    vcl::backend::Queue([&] {
      ranOn = true;
      vcl::Application->MainForm()->Close();
    });
  });
  EXPECT_EQ(shell::RunProgram(modules), 0);
  EXPECT_TRUE(ranOn);
  ASSERT_EQ(boxes.boxes.size(), 1U);
  // The report adds a period to the error's text, and the caption is "Tarvex", the name at the end
  // of the application path.
  EXPECT_EQ(boxes.boxes[0].text, "edge failed.");
  EXPECT_EQ(boxes.boxes[0].caption, "Tarvex");
  EXPECT_EQ(journal.steps, kWholeRun);
}

// Even the error report failing at that edge ends nothing: support learns of
// it, and the program runs on.
TEST(RunProgram, AnErrorReportThatFailsItselfIsToldToSupport) {
  vcl::TApplication application("/opt/client/Tarvex");
  RecordingMessageBoxes boxes;
  // Throws only for the application's error report, captioned "Tarvex", so the report itself fails
  // while other boxes still record normally.
  boxes.onShow = [](const testing_support::ShownBox& box) {
    if (box.caption == "Tarvex") throw std::runtime_error("no box today");
  };
  Journal journal;
  ModuleList modules = journal.Program();
  application.Queue([] {
    vcl::backend::Queue([] { throw std::runtime_error("edge failed"); });
    vcl::backend::Queue([] { vcl::Application->MainForm()->Close(); });
  });
  ::testing::internal::CaptureStderr();
  const int exitCode = shell::RunProgram(modules);
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  // Exit code 0: the failed report is written to standard error and the loop goes on until the
  // main form is closed.
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(stderrText.find("no box today"), std::string::npos) << stderrText;
  EXPECT_EQ(journal.steps, kWholeRun);
}

}  // namespace
