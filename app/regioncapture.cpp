#include "app/regioncapture.h"

#include <QPainter>
#include <cmath>

#include "app/core/screencapture.h"
#include "app/core/settings.h"
#include "app/hotkeycapture.h"
#include "app/mainwindow.h"
#include "imaging/qt/dibqt.h"
#include "imaging/transforms.h"

namespace quorel {

namespace {
constexpr int kRegionTickMs = 700;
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

void TRegionHighlight::ShowOver(const platform::Rect& r, const TDibGraphic& picture) {
  area_ = r;
  image_ = DibToQImage(picture);
  const double ratio = devicePixelRatioF();
  image_.setDevicePixelRatio(ratio);
  // Qt places windows in device-independent units: the rectangle over the ratio.
  const int left = int(std::floor(r.left / ratio));
  const int top = int(std::floor(r.top / ratio));
  setGeometry(left, top, int(std::ceil(r.right / ratio)) - left, int(std::ceil(r.bottom / ratio)) - top);
  show();
  raise();
  update();
}

void TRegionHighlight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(QPointF(0, 0), image_);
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
    TDibGraphic picture;
    if (client && GrabScreenRect(*desktop.screen, picture, *client, false)) {
      TNegativeTransform negative;
      negative.Apply(picture);
      highlight_->ShowOver(*client, picture);
    }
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
