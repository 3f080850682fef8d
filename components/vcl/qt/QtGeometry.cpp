/*
 * Gives a top-level widget an outer size, frame included, and centres that frame in an area chosen
 * by the placement. Each call attaches a helper object that the widget owns and that watches the
 * widget's events. On each show, on later move, resize, expose and activation events, and on three
 * timed retries after the show, the helper reads the window's frame margins and works out the
 * geometry again. It acts only when the margins differ from the last ones it used, and its event
 * filter stops reacting after six corrections.
 */
#include "QtGeometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <optional>

namespace vcl::qt {
namespace {

// Gives a top-level window its outer size and place when it is first shown. A
// window manager frames the window a little after it is shown, and only then
// are the frame's extents known, so the geometry is worked out again whenever
// they change.
class OuterGeometry final : public QObject {
 public:
  OuterGeometry(QWidget& form, std::optional<QSize> outer, Placement placement)
      : QObject(&form), form_(form), outer_(outer), placement_(placement) {
    // Before the frame is known the whole outer size goes to the client area; Apply takes the
    // frame off once the margins are known.
    if (outer_) form.resize(*outer_);
    form.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &form_ && corrections_ < kMaxCorrections) {
      switch (event->type()) {
        case QEvent::Show:
          // Forgets the last margins so that each show places the window again, even if the
          // margins have not changed.
          applied_.reset();
          Apply();
          // The frame can arrive a little after the show, so later calls catch margins that appear
          // without an event of their own.
          for (int delay : {50, 200, 600}) QTimer::singleShot(delay, this, [this] { Apply(); });
          break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::ActivationChange:
          Apply();
          break;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static constexpr int kMaxCorrections = 6;

  QMargins FrameMargins() const {
    if (const QWindow* window = form_.windowHandle()) return window->frameMargins();
    return {};
  }

  QRect Area() const {
    if (placement_ == Placement::OwnerCentre && form_.parentWidget()) {
      return form_.parentWidget()->window()->frameGeometry();
    }
    const QScreen* screen = form_.screen() ? form_.screen() : QGuiApplication::primaryScreen();
    if (!screen) return {};
    return placement_ == Placement::ScreenCentre ? screen->geometry() : screen->virtualGeometry();
  }

  void Apply() {
    if (!form_.isVisible()) return;
    const QMargins margins = FrameMargins();
    // Returns on unchanged margins, so the Move and Resize events that setGeometry itself raises
    // do not trigger another correction.
    if (applied_ && *applied_ == margins) return;
    applied_ = margins;
    ++corrections_;
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    // With outer 400x300 and margins 8, 31, 8, 8, the frame is 16x39 and the client 384x261.
    const QSize client = outer_ ? *outer_ - frame : form_.size();
    const QSize outer = client + frame;
    const QRect area = Area();
    // A null area means no owner and no screen, so only the size is set.
    if (area.isNull()) {
      form_.resize(client);
      return;
    }
    // With area 0,0 1920x1080 and outer 400x300, the frame goes to (760, 390).
    const QPoint frameTopLeft(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2);
    // setGeometry places the client area, so the frame's top-left is shifted by the left and top
    // margins.
    form_.setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), client));
  }

  QWidget& form_;
  std::optional<QSize> outer_;
  Placement placement_;
  std::optional<QMargins> applied_;
  int corrections_ = 0;
};

}  // namespace

void SetOuterGeometry(QWidget& form, int width, int height, Placement placement) {
  new OuterGeometry(form, QSize(width, height), placement);
}

void CentreOnScreen(QWidget& window) {
  new OuterGeometry(window, std::nullopt, Placement::ScreenCentre);
}

}  // namespace vcl::qt
