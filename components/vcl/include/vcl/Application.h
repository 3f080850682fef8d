#pragma once

// The application object: the program's title, its message boxes, the default
// error report and the message loop. It is the one place that catches an error
// escaping an event handler: every handler the forms connect runs through
// Dispatch, and the back ends' window procedures catch at their edge too.

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TForm;

// The executable's file name without its directory, cut at its first ".", with
// every character after the first in lower case.
std::string ApplicationTitle(const std::string& exeName);

// The text of the default error report: a full stop is added unless the text is
// empty or its last character's code is 46 (the full stop) or lower.
std::string ErrorReportText(const std::string& message);

// The widget library: created first, before the application object, and gone
// last. With Qt it is the QApplication; on Windows it registers the window
// classes and sets up the common controls.
class TWidgetLibrary {
 public:
  TWidgetLibrary(int& argc, char** argv);
  ~TWidgetLibrary();
  TWidgetLibrary(const TWidgetLibrary&) = delete;
  TWidgetLibrary& operator=(const TWidgetLibrary&) = delete;
};

class TApplication {
 public:
  explicit TApplication(std::string exeName);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  const std::string& ExeName() const { return exeName_; }
  const std::string& Title() const { return title_; }

  // The icon of every form's frame and taskbar entry, from the bytes of a
  // Windows .ico file. On Windows the forms take the program's own icon
  // resource instead, and this does nothing.
  void SetIcon(const unsigned char* ico, std::size_t size);

  // Prepares the application for its main form; the program adds nothing.
  void Initialize() { initialized_ = true; }
  bool Initialized() const { return initialized_; }

  // Shows `mainForm`, then dispatches events until it is closed.
  void Run(TForm& mainForm);
  TForm* MainForm() const { return mainForm_; }

  // Dispatches the events waiting now, and returns.
  void ProcessMessages();

  // Runs `task` from the message loop once the current event is handled,
  // inside whichever modal loop is running then.
  void Queue(std::function<void()> task);

  // A modal message box owned by the application's active window.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

  // The default error report for `error`.
  void ShowException(const std::exception& error);

  // Runs an event handler; an error escaping it goes to the default error report
  // and the caller's event loop carries on.
  void Dispatch(const std::function<void()>& handler);

  // The form whose modal run is innermost, or nullptr.
  TForm* ModalForm() const { return modal_.empty() ? nullptr : modal_.back(); }
  void BeginModal(TForm& form) { modal_.push_back(&form); }
  void EndModal(TForm& form);

 private:
  std::string exeName_;
  std::string title_;
  bool initialized_ = false;
  TForm* mainForm_ = nullptr;
  std::vector<TForm*> modal_;
  TApplication* previous_;  // a test may stand one application in for another
};

// The one application object, created with the platform before the program's
// own modules start.
extern TApplication* Application;

// The plain message dialog, captioned with the application title.
void ShowMessage(const std::string& text);

}  // namespace vcl
