// The Qt Widgets back end: each form is a QMainWindow or a QDialog, each
// control the matching widget, and the message loop is Qt's.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMargins>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Peers.h"
#include "QtGeometry.h"

namespace vcl {
namespace {

// The system's window-frame colour. Windows keeps one (black unless the user
// changed it); X11 desktops and Qt's palette have no such role, so elsewhere
// the labels get Windows' default.
QColor WindowFrameColour() {
#ifdef _WIN32
  const COLORREF colour = GetSysColor(COLOR_WINDOWFRAME);
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
#else
  return QColor(0, 0, 0);
#endif
}

// Reports an error that reached the edge of Qt's event delivery.
void ReportEscaped(const std::exception& error) {
  try {
    if (Application) {
      Application->ShowException(error);
      return;
    }
  } catch (const std::exception& failed) {
    rtl::ReportToSupport(std::string("Tarvex: the error report failed: ") + failed.what());
  } catch (...) {
    rtl::ReportToSupport("Tarvex: the error report failed");
  }
  rtl::ReportToSupport(std::string("Tarvex: ") + error.what());
}

// Qt's frames are not made to be unwound through: an error escaping an event
// handler stops where Qt delivers the event and goes to the application's
// error report, as on Windows at the window procedure. The event counts as
// unhandled, and the event loop carries on.
class EdgeApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      ReportEscaped(error);
    } catch (...) {
      ReportEscaped(rtl::Exception("Unknown error"));
    }
    return false;
  }
};

std::unique_ptr<QApplication> qtApplication;

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TWidgetLibrary::TWidgetLibrary(int& argc, char** argv) {
  qtApplication = std::make_unique<EdgeApplication>(argc, argv);
  QApplication::setApplicationName(ToQt(ApplicationTitle(rtl::ExeName())));
}

TWidgetLibrary::~TWidgetLibrary() { qtApplication.reset(); }

}  // namespace vcl

namespace vcl::backend {
namespace {

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// The form's colour and font: the system's button face, and the 8-point dialog
// font (11 pixels high at 96 dpi).
void ApplyFormLook(QWidget& form) {
  QPalette palette = form.palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  form.setPalette(palette);
  form.setAutoFillBackground(true);
  QFont font = form.font();
  font.setPixelSize(11);
  form.setFont(font);
}

class QtControlPeer final : public ControlPeer {
 public:
  explicit QtControlPeer(QWidget* widget) : widget_(widget) {}

  std::string Text() const override {
    if (auto* label = qobject_cast<QLabel*>(widget_)) return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) return edit->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget_)) return button->text().toStdString();
    return {};
  }
  void SetText(const std::string& text) override {
    if (auto* label = qobject_cast<QLabel*>(widget_)) label->setText(ToQt(text));
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) edit->setText(ToQt(text));
    if (auto* button = qobject_cast<QAbstractButton*>(widget_)) button->setText(ToQt(text));
  }
  TRect Bounds() const override {
    const QRect r = widget_->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
  }
  bool Checked() const override {
    auto* button = qobject_cast<QAbstractButton*>(widget_);
    return button && button->isChecked();
  }
  void SetChecked(bool checked) override {
    if (auto* box = qobject_cast<QCheckBox*>(widget_)) box->setChecked(checked);
  }
  // The window's focus widget, also while the window is not the active one.
  bool Focused() const override { return widget_->window()->focusWidget() == widget_; }
  void SetFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
  void Click() override {
    if (auto* button = qobject_cast<QAbstractButton*>(widget_)) button->click();
  }
  void UseWindowFrameColour() override {
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::WindowText, WindowFrameColour());
    widget_->setPalette(palette);
  }

 private:
  QPointer<QWidget> widget_;  // owned by its form's widget
};

QWidget* MakeWidget(const ControlParams& params, QWidget* parent) {
  switch (params.kind) {
    case ControlKind::Label:
      return new QLabel(ToQt(params.text), parent);
    case ControlKind::Edit:
      return new QLineEdit(ToQt(params.text), parent);
    case ControlKind::Button: {
      auto* button = new QPushButton(ToQt(params.text), parent);
      button->setAutoDefault(false);
      button->setDefault(false);
      return button;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(ToQt(params.text), parent);
  }
  return nullptr;
}

class QtMenuItemPeer final : public MenuItemPeer {
 public:
  explicit QtMenuItemPeer(QAction* action) : action_(action) {}
  std::string Caption() const override { return action_->text().toStdString(); }
  void Click() override { action_->trigger(); }

 private:
  QPointer<QAction> action_;
};

// A dialog form with neither a default nor a cancel button: Enter presses a
// button only while that button has the focus, and Esc presses nothing. Qt's
// dialogs do the opposite unless told otherwise.
class FormDialog final : public QDialog {
 public:
  FormDialog(QWidget* owner, std::function<void()> onClose)
      : QDialog(owner), onClose_(std::move(onClose)) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        event->accept();
        return;
      case Qt::Key_Escape:
        event->accept();
        return;
      default:
        QDialog::keyPressEvent(event);
    }
  }
  void closeEvent(QCloseEvent* event) override {
    onClose_();
    QDialog::closeEvent(event);
  }

 private:
  std::function<void()> onClose_;
};

class MainWindow final : public QMainWindow {
 public:
  explicit MainWindow(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

  // The area under the menu bar, made when the first control goes there so
  // that a window with a menu alone holds nothing else.
  QWidget* Client() {
    if (!centralWidget()) setCentralWidget(new QWidget(this));
    return centralWidget();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    onClose_();
    QMainWindow::closeEvent(event);
  }

 private:
  std::function<void()> onClose_;
};

class QtFormPeer final : public FormPeer {
 public:
  QtFormPeer(const FormParams& params, QtFormPeer* owner, std::function<void()> onClose) {
    if (WindowRefused(params.name)) throw std::runtime_error("Cannot create the window " + params.name);
    if (params.dialog) {
      dialog_ = new FormDialog(owner ? owner->widget_.data() : nullptr, std::move(onClose));
      widget_ = dialog_;
    } else {
      main_ = new MainWindow(std::move(onClose));
      widget_ = main_;
    }
    widget_->setObjectName(ToQt(params.name));
    widget_->setWindowTitle(ToQt(params.caption));
    ApplyFormLook(*widget_);
    qt::SetOuterGeometry(*widget_, params.width, params.height, params.placement);
  }

  ~QtFormPeer() override { delete widget_.data(); }

  std::unique_ptr<ControlPeer> AddControl(const ControlParams& params,
                                          std::function<void()> onClick) override {
    QWidget* client = main_ ? main_->Client() : dialog_;
    QWidget* widget = MakeWidget(params, client);
    widget->setObjectName(ToQt(params.name));
    widget->setGeometry(params.bounds.Left, params.bounds.Top, params.bounds.Width, params.bounds.Height);
    if (onClick) {
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [onClick = std::move(onClick)] { Application->Dispatch(onClick); });
      }
    }
    // The first control that takes the focus has it when the form opens.
    if (widget->focusPolicy() != Qt::NoFocus && !client->focusWidget()) widget->setFocus();
    return std::make_unique<QtControlPeer>(widget);
  }

  void AddMainMenu(const std::string& name) override {
    if (main_) main_->menuBar()->setObjectName(ToQt(name));
  }

  std::unique_ptr<MenuItemPeer> AddMenuItem(const std::string& name, const std::string& caption,
                                            std::function<void()> onClick) override {
    QAction* action = main_->menuBar()->addAction(ToQt(caption));
    action->setObjectName(ToQt(name));
    QObject::connect(action, &QAction::triggered, action,
                     [onClick = std::move(onClick)] { Application->Dispatch(onClick); });
    return std::make_unique<QtMenuItemPeer>(action);
  }

  std::string Caption() const override { return widget_->windowTitle().toStdString(); }
  TRect OuterBounds() const override {
    const QRect r = widget_->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
  }
  void MoveTo(int left, int top) override { widget_->move(left, top); }
  bool Visible() const override { return widget_->isVisible(); }
  bool Enabled() const override {
    const QWidget* modal = QApplication::activeModalWidget();
    return widget_->isEnabled() && (!modal || modal == widget_);
  }

  void Show() override {
    widget_->show();
    widget_->activateWindow();
  }
  void ShowModal() override {
    if (dialog_) dialog_->exec();
  }
  void EndModal() override {
    if (dialog_) {
      dialog_->done(QDialog::Accepted);
    } else {
      widget_->hide();
    }
  }
  void Close() override { widget_->close(); }

  void TypeKey(TKey key) override {
    QWidget* target = widget_->focusWidget() ? widget_->focusWidget() : widget_.data();
    const auto [code, modifiers] = QtKey(key);
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
  }

 private:
  static std::pair<int, Qt::KeyboardModifiers> QtKey(TKey key) {
    switch (key) {
      case TKey::Tab: return {Qt::Key_Tab, Qt::NoModifier};
      case TKey::ShiftTab: return {Qt::Key_Backtab, Qt::ShiftModifier};
      case TKey::Enter: return {Qt::Key_Return, Qt::NoModifier};
      case TKey::Escape: return {Qt::Key_Escape, Qt::NoModifier};
    }
    return {0, Qt::NoModifier};
  }

  QPointer<QWidget> widget_;
  FormDialog* dialog_ = nullptr;
  MainWindow* main_ = nullptr;
};

}  // namespace

std::unique_ptr<FormPeer> NewFormPeer(const FormParams& params, FormPeer* owner,
                                      std::function<void()> onClose) {
  return std::make_unique<QtFormPeer>(params, static_cast<QtFormPeer*>(owner), std::move(onClose));
}

void RunMessageLoop(FormPeer& mainForm) {
  mainForm.Show();
  QApplication::exec();
}

void ProcessMessages() { QApplication::processEvents(); }

// Every size the file holds, so that the frame and the taskbar each pick theirs.
void SetApplicationIcon(const unsigned char* ico, std::size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(ico), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  for (int i = 0; i < reader.imageCount(); ++i) {
    const QImage image = reader.jumpToImage(i) ? reader.read() : QImage();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void Queue(std::function<void()> task) { QTimer::singleShot(0, qApp, std::move(task)); }

}  // namespace vcl::backend
