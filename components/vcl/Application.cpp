/*
 * Keeps the current application object in a global that each new TApplication replaces and its
 * destructor restores, and derives the title from the executable name. Event handlers and queued
 * tasks run through Dispatch, which turns an escaping error into the default error report: a
 * support line when there is detail, then a stop box.
 */
#include "vcl/Application.h"

#include <algorithm>
#include <cctype>

#include "rtl/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/MessageBoxes.h"
#include "vcl/Peers.h"

namespace vcl {

TApplication* Application = nullptr;

std::string ApplicationTitle(const std::string& exeName) {
  std::string title = rtl::ExtractFileName(exeName);
  // With no "." the whole name stays; "REPORT.EXE" gives "REPORT", and the loop below makes it
  // "Report".
  title = title.substr(0, title.find('.'));
  for (std::size_t i = 1; i < title.size(); ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (c < 0x80) title[i] = static_cast<char>(std::tolower(c));
  }
  return title;
}

std::string ErrorReportText(const std::string& message) {
  // Example: "Disk full" becomes "Disk full."; "Stop!" stays as it is, since "!" has a lower code
  // than ".".
  if (message.empty() || static_cast<unsigned char>(message.back()) <= '.') return message;
  return message + ".";
}

TApplication::TApplication(std::string exeName)
    : exeName_(std::move(exeName)), title_(ApplicationTitle(exeName_)), previous_(Application) {
  Application = this;
}

TApplication::~TApplication() {
  // Only the current application hands back its predecessor, so one destroyed out of order leaves
  // the global as it is.
  if (Application == this) Application = previous_;
}

void TApplication::Run(TForm& mainForm) {
  mainForm_ = &mainForm;
  backend::RunMessageLoop(mainForm.Peer());
  mainForm_ = nullptr;
}

void TApplication::ProcessMessages() { backend::ProcessMessages(); }

void TApplication::SetIcon(const unsigned char* ico, std::size_t size) {
  backend::SetApplicationIcon(ico, size);
}

void TApplication::Queue(std::function<void()> task) {
  // The task reaches Dispatch through the global Application as it stands when the task runs, so
  // its errors go to the default error report.
  backend::Queue([task = std::move(task)] { Application->Dispatch(task); });
}

void TApplication::EndModal(TForm& form) {
  const auto it = std::find(modal_.begin(), modal_.end(), &form);
  // A form not on the modal stack is ignored.
  if (it != modal_.end()) modal_.erase(it);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption,
                             unsigned flags) {
  return CurrentMessageBoxes().MessageBox(BoxOwner::ActiveWindow, text, caption, flags);
}

void TApplication::ShowException(const std::exception& error) {
  // The box shows the error's own text; the cause goes to support.
  const auto* detailed = dynamic_cast<const rtl::Exception*>(&error);
  if (detailed != nullptr && !detailed->Detail().empty()) {
    rtl::ReportToSupport(title_ + ": " + error.what() + ": " + detailed->Detail());
  }
  MessageBox(ErrorReportText(error.what()), title_, MB_OK | MB_ICONSTOP);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    // Anything not derived from std::exception is reported as "Unknown error".
    ShowException(rtl::Exception("Unknown error"));
  }
}

void ShowMessage(const std::string& text) {
  // Without an application object the caption is empty.
  CurrentMessageBoxes().ShowMessage(text, Application ? Application->Title() : std::string());
}

}  // namespace vcl
