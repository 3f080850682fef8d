// The message boxes of the Qt back end.

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QString>

#include "vcl/MessageBoxes.h"
#include "QtGeometry.h"

namespace vcl {
namespace {

// Any value of the icon bits other than the four listed gives no icon.
QMessageBox::Icon IconFor(unsigned flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// One OK button that Enter and Esc both press.
void AddOkButton(QMessageBox& box) {
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
}

class QtMessageBoxes final : public MessageBoxes {
 public:
  int MessageBox(BoxOwner owner, const std::string& text, const std::string& caption,
                 unsigned flags) override {
    // With any other owner the box has no parent widget.
    QMessageBox box(owner == BoxOwner::ActiveWindow ? QApplication::activeWindow() : nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(IconFor(flags));
    AddOkButton(box);
    box.exec();
    // The box has only an OK button, so the result is IDOK whatever button bits the flags hold.
    return IDOK;
  }

  void ShowMessage(const std::string& text, const std::string& caption) override {
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::NoIcon);
    AddOkButton(box);
    // Long texts wrap at half the screen's width rather than stretching the box.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // With a 1920-pixel-wide available area, the label is at most 960 pixels wide.
      box.setStyleSheet(QStringLiteral("QLabel{max-width: %1px;}")
                            .arg(screen->availableGeometry().width() / 2));
    }
    // The centring takes effect when exec shows the box.
    qt::CentreOnScreen(box);
    box.exec();
  }
};

}  // namespace

namespace backend {

// One instance, made on the first call and kept until the program ends.
MessageBoxes& SystemMessageBoxes() {
  static QtMessageBoxes boxes;
  return boxes;
}

}  // namespace backend
}  // namespace vcl
