#include "app/areacapture.h"

#include <QProgressBar>
#include <exception>
#include <memory>

#include "app/areawindows.h"
#include "app/core/areacapture.h"
#include "app/core/choicefiles.h"
#include "app/core/screencapture.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "framework/workfolder.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/imagescrollbox.h"

namespace quorel {

namespace {

// Cuts the 1-pixel border off the view's picture when it is wider and higher than Limit pixels, and
// hands the clipboard the result.
void CropBorderAbove(TfrmMain& window, int limit) {
  const TDibGraphic& picture = window.MainImage().Graphic();
  if (picture.Width() <= limit || picture.Height() <= limit) return;
  CropCaptureBorder(window);
  ProcessMessages();
  CopyToClipboard(window.MainImage().Graphic());
}

// The border a rectangle window's band lies on, and the smallest picture the repeat modes still crop
// (a 2-pixel picture would crop to nothing).
constexpr int kCropAboveRectangle = 4;
constexpr int kCropAboveRepeat = 2;

}  // namespace

void ShowCapturePicture(TfrmMain& window, const TDibGraphic& picture) {
  TImageScrollBox& view = window.MainImage();
  window.ScratchGraphic().FreeImage();  // a picture left for "View 100%" belongs to the capture before
  view.SetGraphic(&picture);
  view.SetZoomPercent(100);
  CopyToClipboard(view.Graphic());
}

bool ChooseCaptureArea(TfrmMain& window, TAreaShape shape, TDibGraphic& picture) {
  std::unique_ptr<TFrozenScreenWindow> area;
  if (shape == TAreaShape::Rectangle) area = std::make_unique<TfrmBlank>(window.Desktop().screen);
  else area = std::make_unique<TfrmDrawCircle>(window.Desktop().screen);
  ExecModal(*area);
  const std::optional<platform::Rect> chosen = area->Chosen();
  if (!chosen) return false;
  picture.Assign(&area->Picture());
  area.reset();
  try {
    WriteRepeatRect(WorkFolderPath(kRepeatFile), *chosen);
  } catch (const std::exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
  }
  return !picture.Empty();
}

std::optional<platform::Rect> StoredCaptureRect(TfrmMain& window) {
  platform::ScreenGrabber* screen = window.Desktop().screen;
  if (!screen) return std::nullopt;
  try {
    return ReadRepeatRect(WorkFolderPath(kRepeatFile), screen->ScreenRect());
  } catch (const std::exception&) {
    return std::nullopt;  // no usable work folder: no kept rectangle
  }
}

bool RectangleCaptureMode(TfrmMain& window, TCaptureRun&) {
  TDibGraphic picture;
  if (!ChooseCaptureArea(window, TAreaShape::Rectangle, picture)) return false;
  ShowCapturePicture(window, picture);
  CropBorderAbove(window, kCropAboveRectangle);
  window.ProgressBar->setValue(0);
  return true;
}

bool RectangleRepeatCaptureMode(TfrmMain& window, TCaptureRun&) {
  if (const std::optional<platform::Rect> stored = StoredCaptureRect(window)) {
    if (!ShowScreenRect(window, window.Desktop(), *stored, false)) return false;
  } else {
    // Without a kept rectangle the mode needs the user, whom timer capture does not wait for.
    if (window.TimerCaptureActive) return false;
    TDibGraphic picture;
    if (!ChooseCaptureArea(window, TAreaShape::Rectangle, picture)) return false;
    ShowCapturePicture(window, picture);
  }
  CropBorderAbove(window, kCropAboveRepeat);
  return true;
}

bool CircleCaptureMode(TfrmMain& window, TCaptureRun&) {
  TDibGraphic picture;
  if (!ChooseCaptureArea(window, TAreaShape::Ellipse, picture)) return false;
  ShowCapturePicture(window, picture);
  return true;
}

bool CircleRepeatCaptureMode(TfrmMain& window, TCaptureRun&) {
  TDibGraphic picture;
  if (const std::optional<platform::Rect> stored = StoredCaptureRect(window)) {
    if (!GrabScreenRect(*window.Desktop().screen, picture, *stored, false)) return false;
    ClipToEllipse(picture, false);
  } else if (!ChooseCaptureArea(window, TAreaShape::Ellipse, picture)) {
    return false;
  }
  ShowCapturePicture(window, picture);
  ProcessMessages();
  CropBorderAbove(window, kCropAboveRepeat);
  return true;
}

void InstallAreaCapture(TfrmMain& window) {
  window.CaptureHooks.modes[cmRectangle] = RectangleCaptureMode;
  window.CaptureHooks.modes[cmRectangleRepeat] = RectangleRepeatCaptureMode;
  window.CaptureHooks.modes[cmCircle] = CircleCaptureMode;
  window.CaptureHooks.modes[cmCircleRepeat] = CircleRepeatCaptureMode;
}

}  // namespace quorel
