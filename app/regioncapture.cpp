#include "app/regioncapture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "app/core/screencapture.h"
#include "app/core/settings.h"
#include "app/hotkeycapture.h"
#include "app/mainwindow.h"
#include "imaging/qt/dibqt.h"

namespace quorel {

namespace {
constexpr int kRegionTickMs = 700;

// The monitor whose device pixels hold the root's point (X, Y); the primary one when none does.
QScreen* MonitorAt(int x, int y) {
  for (QScreen* monitor : QGuiApplication::screens()) {
    const QRect units = monitor->geometry();
    const double ratio = monitor->devicePixelRatio();
    const QSize size(int(std::lround(units.width() * ratio)), int(std::lround(units.height() * ratio)));
    const QRect device(units.topLeft(), size);
    if (device.contains(x, y)) return monitor;
  }
  return QGuiApplication::primaryScreen();
}
}  // namespace

TRegionHighlight::TRegionHighlight() {
  setObjectName(QStringLiteral("RegionHighlight"));
  setWindowTitle(QStringLiteral("Quorel Region"));
  // A window the window manager does not manage: a capture's putting away of the program's windows
  // passes it by, and the mode hides it itself before it grabs.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                 Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TRegionHighlight::ShowOver(const platform::Rect& r, platform::ScreenGrabber& screen) {
  // Qt places windows in its own units: device pixels over the monitor's ratio, counted from the
  // monitor's origin (the same point in both). The window covers the area from the last whole unit at or
  // before it to the first at or after it, so at a ratio above 1 it may reach a pixel or so past the
  // area; that margin shows the screen as it is, and the negative lies exactly over the area.
  QScreen* monitor = MonitorAt(r.left, r.top);
  const double ratio = monitor ? monitor->devicePixelRatio() : 1.0;
  const QPoint origin = monitor ? monitor->geometry().topLeft() : QPoint();
  const auto unitAt = [&](int device, int from, bool up) {
    const double units = (device - from) / ratio;
    return from + int(up ? std::ceil(units) : std::floor(units));
  };
  const auto deviceAt = [&](int unit, int from) { return from + int(std::lround((unit - from) * ratio)); };
  const QRect window(QPoint(unitAt(r.left, origin.x(), false), unitAt(r.top, origin.y(), false)),
                     QPoint(unitAt(r.right, origin.x(), true) - 1, unitAt(r.bottom, origin.y(), true) - 1));
  const platform::Rect cover{deviceAt(window.left(), origin.x()), deviceAt(window.top(), origin.y()),
                             deviceAt(window.right() + 1, origin.x()), deviceAt(window.bottom() + 1, origin.y())};
  TDibGraphic grabbed;
  if (!GrabScreenRect(screen, grabbed, cover, false)) return false;
  area_ = r;
  around_ = DibToQImage(grabbed).convertToFormat(QImage::Format_RGB32);
  image_ = around_.copy(r.left - cover.left, r.top - cover.top, r.Width(), r.Height());
  image_.invertPixels();
  around_.setDevicePixelRatio(ratio);
  image_.setDevicePixelRatio(ratio);
  offset_ = QPointF(r.left - cover.left, r.top - cover.top) / ratio;
  setScreen(monitor);
  setGeometry(window);
  show();
  raise();
  update();
  return true;
}

void TRegionHighlight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(QPointF(0, 0), around_);
  painter.drawImage(offset_, image_);
}

TRegionCapture::TRegionCapture(TfrmMain& window)
    : QObject(&window), RegionTimer(CreateTimer()), window_(window), highlight_(std::make_unique<TRegionHighlight>()) {
  RegionTimer->SetInterval(kRegionTickMs);
  RegionTimer->OnTimer = [this] { RegionTimerTimer(); };
}

TRegionCapture::~TRegionCapture() { RegionTimer->SetEnabled(false); }

void TRegionCapture::HideHighlight() {
  if (!highlight_->isVisible()) return;
  highlight_->hide();
  if (platform::DesktopWindows* windows = window_.Desktop().windows) windows->WaitOwnWindowsGone();
}

bool TRegionCapture::CaptureMode(TCaptureRun& run) {
  if (!RegionTimer->Enabled() && !FRegionTickBusy) {
    RegionWindow = platform::kNoWindow;
    RegionTimer->SetEnabled(true);
    return false;
  }
  RegionTimer->SetEnabled(false);
  HideHighlight();
  FRegionTickBusy = false;
  RegionWindow = platform::kNoWindow;
  return CaptureWindow(window_, window_.Desktop(), run.foreground, true);
}

void TRegionCapture::RegionTimerTimer() {
  RegionTimer->SetEnabled(false);
  const platform::DesktopServices& desktop = window_.Desktop();
  if (GetSettingField(1) != cmMouseRegion || !desktop.windows || !desktop.screen) {
    HideHighlight();
    RegionWindow = platform::kNoWindow;
    return;
  }
  FRegionTickBusy = true;
  const platform::WindowId under = desktop.windows->WindowAt(desktop.windows->Pointer());
  if (under != RegionWindow) {
    HideHighlight();
    RegionWindow = under;
    const std::optional<platform::Rect> client =
        under == platform::kNoWindow ? std::nullopt : desktop.windows->ClientRect(under);
    if (client) highlight_->ShowOver(*client, *desktop.screen);
  }
  // A second press while this tick ran has captured and stopped the highlighting already.
  if (FRegionTickBusy) {
    FRegionTickBusy = false;
    RegionTimer->SetEnabled(true);
  }
}

TRegionCapture* InstallRegionCapture(TfrmMain& window) {
  auto* region = new TRegionCapture(window);
  window.CaptureHooks.modes[cmMouseRegion] = [region](TfrmMain&, TCaptureRun& run) { return region->CaptureMode(run); };
  return region;
}

}  // namespace quorel
