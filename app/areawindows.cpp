/*
 * Implements the frozen-screen selection windows. The base class copies the root into frozen_,
 * turns it into a QImage tagged with the device pixel ratio, covers the screen, grabs the pointer
 * and keyboard once shown, and turns native mouse events into root-pixel points for the subclass
 * handlers. Each subclass tracks press, drag and release and paints its band or outline over the
 * copy. On release it calls Finish, which cuts the picture through the subclass's Cut and closes
 * the dialog as accepted or rejected.
 */
#include "app/areawindows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/core/areacapture.h"
#include "app/core/screencapture.h"
#include "imaging/qt/dibqt.h"

namespace quorel {

namespace {

// The window asks for the pointer and keyboard grabs until the X server grants them (it refuses them
// while the window is not yet viewable or another client still holds a grab), every 20 ms for 2 s.
constexpr int kGrabRetryMs = 20;
// 100 tries at 20 ms each make the 2 seconds.
constexpr int kGrabTries = 100;

double ScreenRatio() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen the ratio is taken as 1.
  return screen ? screen->devicePixelRatio() : 1.0;
}

// Keeps root device pixels, for drawing after the painter has been scaled to one unit per device
// pixel.
QRectF DeviceRect(const platform::Rect& r) { return QRectF(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

TFrozenScreenWindow::TFrozenScreenWindow(platform::ScreenGrabber* screen, QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);

  const platform::Rect root = screen ? screen->ScreenRect() : platform::Rect{};
  // With no screen or a failed grab, frozen_ becomes a black true-color image of the root's size,
  // or stays empty when the root rectangle is empty.
  if (!screen || !GrabScreenRect(*screen, frozen_, root, false)) {
    frozen_.FreeImage();
    if (!root.IsEmpty()) {
      frozen_.NewImage(root.Width(), root.Height(), ifTrueColor, nullptr, 0, 0);
      std::fill(frozen_.Bits(), frozen_.Bits() + size_t(frozen_.RowStride()) * root.Height(), uint8_t(0));
    }
  }
  frozenImage_ = DibToQImage(frozen_);
  // The window covers the root from its origin; its size in Qt's units is the root's over the ratio.
  const double ratio = ScreenRatio();
  frozenImage_.setDevicePixelRatio(ratio);
  // For example, a 2560 x 1440 root at ratio 1.5 gives a 1707 x 960 window, since 2560 / 1.5 =
  // 1706.67 rounds up.
  setGeometry(0, 0, int(std::ceil(root.Width() / ratio)), int(std::ceil(root.Height() / ratio)));
}

TFrozenScreenWindow::~TFrozenScreenWindow() = default;

platform::Point TFrozenScreenWindow::ToRoot(const QPointF& global) const {
  // The window lies at the root's origin, where Qt's global units are device pixels over the ratio.
  const double ratio = devicePixelRatioF();
  // For example, global (100.5, 20) at ratio 2 gives root point (201, 40).
  return {int(std::lround(global.x() * ratio)), int(std::lround(global.y() * ratio))};
}

void TFrozenScreenWindow::Cancel() { Finish({}); }

void TFrozenScreenWindow::Finish(const platform::Rect& r) {
  // The earlier result is cleared first, so after Finish only the latest choice is left.
  chosen_.reset();
  picture_.FreeImage();
  if (!r.IsEmpty()) {
    Cut(r, picture_);
    chosen_ = r;
  }
  // An empty R leaves chosen_ empty, and the dialog ends as Rejected.
  done(chosen_ ? QDialog::Accepted : QDialog::Rejected);
}

void TFrozenScreenWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The image carries the ratio, so it is drawn at one image pixel per device pixel; scaling by
  // 1/ratio afterwards lets PaintShape work in device pixels.
  painter.drawImage(QPointF(0, 0), frozenImage_);
  const double ratio = devicePixelRatioF();
  painter.scale(1.0 / ratio, 1.0 / ratio);
  PaintShape(painter);
}

void TFrozenScreenWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) Cancel();
  else event->ignore();
}

bool TFrozenScreenWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the native window's events are handled here; everything else goes to QDialog.
  if (watched != windowHandle()) return QDialog::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  // Events that are not mouse events go on as usual.
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const platform::Point p = ToRoot(mouse->globalPosition());
  if (type == QEvent::MouseMove) FormMouseMove(p);
  else if (mouse->button() == Qt::LeftButton && type == QEvent::MouseButtonPress) FormMouseDown(p);
  else if (mouse->button() == Qt::LeftButton) FormMouseUp(p);
  // Every mouse event is consumed, including other buttons, so the widget never receives them.
  return true;
}

void TFrozenScreenWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The filter is installed once, even if the window is shown again.
  if (!mouseWatched_ && windowHandle()) {
    windowHandle()->installEventFilter(this);
    mouseWatched_ = true;
  }
  // Each show starts a fresh round of grab tries.
  grabTries_ = 0;
  TryGrabInput();
}

void TFrozenScreenWindow::hideEvent(QHideEvent* event) {
  if (grabbed_ && windowHandle()) {
    windowHandle()->setMouseGrabEnabled(false);
    windowHandle()->setKeyboardGrabEnabled(false);
  }
  grabbed_ = false;
  // Setting the tries to the limit makes any retry timer still pending return at once.
  grabTries_ = kGrabTries;  // no further tries
  QDialog::hideEvent(event);
}

void TFrozenScreenWindow::TryGrabInput() {
  if (!isVisible() || grabbed_ || grabTries_ >= kGrabTries) return;
  ++grabTries_;
  QWindow* window = windowHandle();
  activateWindow();
  const bool mouse = window && window->setMouseGrabEnabled(true);
  const bool keyboard = window && window->setKeyboardGrabEnabled(true);
  // Both grabs must succeed; a partial grab is released below before the retry, so neither is held
  // alone.
  grabbed_ = mouse && keyboard;
  if (grabbed_) return;
  if (window && mouse) window->setMouseGrabEnabled(false);
  if (window && keyboard) window->setKeyboardGrabEnabled(false);
  // The timer's context is this window, so the retry is dropped if the window is destroyed first.
  QTimer::singleShot(kGrabRetryMs, this, [this] { TryGrabInput(); });
}

TfrmBlank::TfrmBlank(platform::ScreenGrabber* screen, QWidget* parent) : TFrozenScreenWindow(screen, parent) {
  setObjectName(QStringLiteral("frmBlank"));
  setWindowTitle(QStringLiteral("Quorel Rectangle"));
}

void TfrmBlank::FormMouseDown(platform::Point p) {
  // Both corners start at the press point, so a release without movement gives an empty rectangle
  // and nothing is chosen.
  FOrigin = FCorner = p;
  FDragging = true;
  FRectShown = true;
  update();
}

void TfrmBlank::FormMouseMove(platform::Point p) {
  if (!FDragging) return;
  FCorner = p;
  update();
}

void TfrmBlank::FormMouseUp(platform::Point p) {
  if (!FDragging) return;  // a button pressed before the window showed
  FDragging = false;
  FCorner = p;
  Finish(NormalizeRect(FOrigin, FCorner));
}

void TfrmBlank::Cut(const platform::Rect& r, TDibGraphic& dest) const { CutScreenPicture(Frozen(), r, dest); }

void TfrmBlank::PaintShape(QPainter& painter) const {
  if (!FRectShown) return;
  const platform::Rect r = NormalizeRect(FOrigin, FCorner);
  if (r.IsEmpty()) return;
  // A dotted band that shows on any picture: black dots over a white line, on R's outer pixels.
  const QRectF band = DeviceRect(r).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRect(band);
  // The dotted black pen goes over the solid white line, so the gaps between the dots show white.
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.drawRect(band);
}

TfrmDrawCircle::TfrmDrawCircle(platform::ScreenGrabber* screen, QWidget* parent)
    : TFrozenScreenWindow(screen, parent) {
  setObjectName(QStringLiteral("frmDrawCircle"));
  setWindowTitle(QStringLiteral("Quorel Ellipse"));
}

void TfrmDrawCircle::FormMouseDown(platform::Point p) {
  Drawing = true;
  Origin = MovePt = p;
  update();
}

void TfrmDrawCircle::FormMouseMove(platform::Point p) {
  if (!Drawing) return;
  MovePt = p;
  update();
}

void TfrmDrawCircle::FormMouseUp(platform::Point p) {
  if (!Drawing) return;
  Drawing = false;
  MovePt = p;
  Finish(NormalizeRect(Origin, p));
}

void TfrmDrawCircle::Cut(const platform::Rect& r, TDibGraphic& dest) const {
  CutScreenPicture(Frozen(), r, dest);
  // The cut rectangle is then clipped to its ellipse.
  ClipToEllipse(dest, true);
}

void TfrmDrawCircle::PaintShape(QPainter& painter) const {
  // The outline shows only during a drag; FormMouseUp clears Drawing before Finish.
  if (!Drawing) return;
  const platform::Rect r = NormalizeRect(Origin, MovePt);
  if (r.IsEmpty()) return;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black, 1));
  // The outline is inset from R's edge so that it falls inside the chosen rectangle.
  painter.drawEllipse(DeviceRect(r).adjusted(1.5, 1.5, -1.5, -1.5));
}

}  // namespace quorel
