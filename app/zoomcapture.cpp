/*
 * Runs a magnifier tool window and the capture mode that uses it. The window follows the pointer
 * through the desktop pointer hook, grabs a screen rectangle around it sized by the zoom factor,
 * stretches it to a fixed image and shows it. TZoomCapture drives a two-call cycle: the first
 * CaptureMode opens the magnifier and returns false, the second takes the shown image, closes and
 * frees the window and hands the picture to the main window. The factor is read from a file when
 * the window is built and written when it is destroyed.
 */
#include "app/zoomcapture.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/areacapture.h"
#include "app/core/areacapture.h"
#include "app/core/choicefiles.h"
#include "app/core/screencapture.h"
#include "app/hotkeycapture.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"
#include "framework/guard.h"
#include "framework/qt/windowplace.h"
#include "framework/workfolder.h"
#include "imaging/qt/dibqt.h"

namespace quorel {

namespace {

// Height of the strip holding the factor buttons, above the image.
constexpr int kZoomPanelHeight = 41;

// The factor file's path; an unusable work folder reads as no file.
std::string ZoomModeFile() {
  try {
    return WorkFolderPath(kZoomModeFile);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

TfrmZoom::TfrmZoom(const platform::DesktopServices& desktop, std::function<void()> onCloseRefused)
    : desktop_(desktop), onCloseRefused_(std::move(onCloseRefused)) {
  setObjectName(QStringLiteral("frmZoom"));
  setWindowTitle(QStringLiteral("Zoom Capture"));
  // A tool window above the others with a title but no close button; it does not take the focus from
  // the window the user works in.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setAttribute(Qt::WA_ShowWithoutActivating);

  ZoomPanel = new QWidget(this);
  ZoomPanel->setObjectName(QStringLiteral("ZoomPanel"));
  ZoomPanel->setFixedHeight(kZoomPanelHeight);
  TwoX = new QRadioButton(QStringLiteral("2X"), ZoomPanel);
  TwoX->setObjectName(QStringLiteral("TwoX"));
  FourX = new QRadioButton(QStringLiteral("4X"), ZoomPanel);
  FourX->setObjectName(QStringLiteral("FourX"));
  EightX = new QRadioButton(QStringLiteral("8X"), ZoomPanel);
  EightX->setObjectName(QStringLiteral("EightX"));
  auto* buttons = new QHBoxLayout(ZoomPanel);
  for (QRadioButton* b : {TwoX, FourX, EightX}) buttons->addWidget(b);
  buttons->addStretch();

  ZoomImage = new QLabel(this);
  ZoomImage->setObjectName(QStringLiteral("ZoomImage"));
  ZoomImage->setFixedSize(kZoomImageWidth, kZoomImageHeight);
  // The pixmap is scaled to the label's fixed size.
  ZoomImage->setScaledContents(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ZoomPanel);
  layout->addWidget(ZoomImage);
  // The window keeps exactly the size of panel plus image.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(TwoX, &QRadioButton::clicked, this, &TfrmZoom::TwoXClick);
  connect(FourX, &QRadioButton::clicked, this, &TfrmZoom::FourXClick);
  connect(EightX, &QRadioButton::clicked, this, &TfrmZoom::EightXClick);

  FZoomFactor = ReadZoomFactor(ZoomModeFile());
  (FZoomFactor == 8 ? EightX : FZoomFactor == 4 ? FourX : TwoX)->setChecked(true);
  // Until the pointer moves, the image is a stretch of an empty graphic.
  StretchNearest(TDibGraphic(), kZoomImageWidth, kZoomImageHeight, zoomed_);
  ShowZoomed();

  adjustSize();

  // Each pointer report runs WMMouseHook under RunGuarded; without a pointer service or when Start
  // fails, no hook runs and the title says so.
  hookInstalled_ = desktop_.pointer && desktop_.pointer->Start([this](platform::Point p) { RunGuarded([this, p] { WMMouseHook(p); }); });
  setWindowTitle(QString::fromLatin1(hookInstalled_ ? "Hook installed" : "ERROR can't install hook"));
}

TfrmZoom::~TfrmZoom() {
  if (hookInstalled_) {
    // Stop is called only when Start succeeded.
    const bool removed = desktop_.pointer->Stop();
    setWindowTitle(QString::fromLatin1(removed ? "Hook removed" : "ERROR can't remove hook"));
  }
  // The saved factor comes from the checked button; a failing work folder shows a message box
  // instead of throwing from the destructor.
  const int factor = EightX->isChecked() ? 8 : FourX->isChecked() ? 4 : 2;
  try {
    WriteZoomFactor(WorkFolderPath(kZoomModeFile), factor);
  } catch (const std::exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
  }
}

void TfrmZoom::TwoXClick() { FZoomFactor = 2; }
void TfrmZoom::FourXClick() { FZoomFactor = 4; }
void TfrmZoom::EightXClick() { FZoomFactor = 8; }

platform::Rect TfrmZoom::FrameOnScreen() const {
  const QRect frame = frameGeometry();
  const double ratio = devicePixelRatioF();
  // Logical frame to device pixels, rounding outward: left 10, width 101 at ratio 1.5 gives left
  // 15 and right ceil(166.5) = 167.
  return {int(std::floor(frame.left() * ratio)), int(std::floor(frame.top() * ratio)),
          int(std::ceil((frame.left() + frame.width()) * ratio)), int(std::ceil((frame.top() + frame.height()) * ratio))};
}

void TfrmZoom::WMMouseHook(platform::Point p) {
  setWindowTitle(QStringLiteral("%1,%2").arg(p.x).arg(p.y));
  // A point that PointerOnMagnifier places on the window's frame leaves the picture and FLastPoint
  // as they are.
  if (PointerOnMagnifier(p, FrameOnScreen())) return;
  if (p == FLastPoint) return;
  FLastPoint = p;
  if (!desktop_.screen) return;
  TDibGraphic grabbed;
  // The grab size comes from ZoomGrabRect for the current factor, so a larger factor grabs a
  // smaller area around the pointer.
  GrabScreenRect(*desktop_.screen, grabbed, ZoomGrabRect(p, kZoomImageWidth, kZoomImageHeight, FZoomFactor), false);
  StretchNearest(grabbed, kZoomImageWidth, kZoomImageHeight, zoomed_);
  ShowZoomed();
}

void TfrmZoom::ShowZoomed() { ZoomImage->setPixmap(QPixmap::fromImage(DibToQImage(zoomed_))); }

void TfrmZoom::CapturePicture(TDibGraphic& dest) const { dest.Assign(&zoomed_); }

void TfrmZoom::closeEvent(QCloseEvent* event) {
  // Only a close after AllowClose goes through; any other close is refused and reported through
  // the callback, which the mode wires to the main window's magnifier-close hotkey.
  if (closeAllowed_) {
    event->accept();
    return;
  }
  event->ignore();
  if (onCloseRefused_) onCloseRefused_();
}

TZoomCapture::TZoomCapture(TfrmMain& window) : QObject(&window), window_(window) {}

TZoomCapture::~TZoomCapture() = default;

bool TZoomCapture::CaptureMode(TCaptureRun& run) {
  if (!zoom_) {
    zoom_ = std::make_unique<TfrmZoom>(window_.Desktop(), [this] { window_.WMHotKey(kHotkeyMagnifierClose); });
    CentreOnScreenOf(*zoom_, &window_);
    zoom_->show();
    FZoomStep = 1;
    // The magnifier shows without activating, so the window that had the focus when the capture
    // began gets it back.
    if (platform::DesktopWindows* windows = window_.Desktop().windows; windows && run.foreground != platform::kNoWindow)
      windows->Activate(run.foreground);
    return false;
  }
  TDibGraphic picture;
  zoom_->CapturePicture(picture);
  // AllowClose comes first; otherwise closeEvent would refuse and raise the close hotkey again.
  zoom_->AllowClose();
  zoom_->close();
  // Freeing the window stops the hook and writes the factor file.
  zoom_.reset();
  FZoomStep = 0;
  ShowCapturePicture(window_, picture);
  return true;
}

TZoomCapture* InstallZoomCapture(TfrmMain& window) {
  auto* zoom = new TZoomCapture(window);
  // The mode is registered under cmZoom; the TZoomCapture is a child of the window and freed with
  // it.
  window.CaptureHooks.modes[cmZoom] = [zoom](TfrmMain&, TCaptureRun& run) { return zoom->CaptureMode(run); };
  return zoom;
}

}  // namespace quorel
