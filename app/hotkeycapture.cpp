#include "app/hotkeycapture.h"

#include <QApplication>
#include <QComboBox>
#include <QWidget>
#include <exception>

#include "app/capturesave.h"
#include "app/core/captureclock.h"
#include "app/core/capturelist.h"
#include "app/core/mainview.h"
#include "app/core/screencapture.h"
#include "app/core/settings.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/transforms.h"

namespace quorel {

namespace {

const char* const kManyCapturesWarning =
    "You have 200 or more images in memory. We recommend you do the following:\n"
    "1. Save your images.\n"
    "2. Shut down Quorel and start a new session.\n"
    "This allows other programs to share resources.";

// A capture runs inside the hotkey handler while events are processed; a press that arrives before the
// hotkeys are released (or any other way in) must not start a second capture inside the first.
bool captureRunning = false;

class TRunningCapture {
public:
  TRunningCapture() { captureRunning = true; }
  ~TRunningCapture() { captureRunning = false; }
  TRunningCapture(const TRunningCapture&) = delete;
  TRunningCapture& operator=(const TRunningCapture&) = delete;
};

bool WithCursor() { return GetSettingField(9) == 1; }

void ApplyToView(TMainWindowServices& services, TImageTransform& transform) {
  TImageScrollBox& view = services.MainImage();
  if (view.Graphic().Empty()) return;
  transform.OnProgress = [&services](TImageTransform* sender, uint8_t percent) {
    services.TransformProgress(sender, percent);
  };
  transform.Apply(view.Graphic());
  view.Redraw(true);
}

// The modes whose windows need the user: a press while timer capture is on is ignored.
bool NeedsTheUser(int mode) {
  return mode == cmMouseRegion || mode == cmRectangle || mode == cmCircle || mode == cmCircleRepeat ||
         mode == cmZoom || mode == cmScrolling;
}

// Minimises every window of the program that shows and waits until they are off the screen, so that
// the grab sees what lies below. The tray icon takes the minimised main window into the notification
// area when the settings ask for it and a notification area is there (in the events processed here).
void MinimizeOwnWindows(TfrmMain& window) {
  bool anyShown = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->isMinimized()) continue;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog) continue;
    anyShown = true;
    w->showMinimized();
  }
  ProcessMessages();
  if (anyShown && window.Desktop().windows) window.Desktop().windows->WaitOwnWindowsGone();
}

bool GrabByMode(TfrmMain& window, TCaptureRun& run, int mode) {
  const platform::DesktopServices& desktop = window.Desktop();
  switch (mode) {
    case cmFullScreen: return CaptureFullScreen(window, desktop);
    case cmActiveWindow: return CaptureWindow(window, desktop, run.foreground, false);
    case cmClientArea: return CaptureClientArea(window, desktop, run.foreground);
    default: break;
  }
  if (window.TimerCaptureActive && NeedsTheUser(mode)) return false;
  if (mode == cmScrolling) run.scrollCapture = true;
  const auto hook = window.CaptureHooks.modes.find(mode);
  if (hook == window.CaptureHooks.modes.end() || !hook->second) return false;
  return hook->second(window, run);
}

// Steps 1 to 12 of a capture: false when the capture ended early (a console mode, nothing grabbed, a
// failure), which skips the closing steps.
bool RunCapture(TfrmMain& window, TCaptureRun& run) {
  const int mode = ReadSettings().CaptureMode;
  if (mode >= cmConsoleFirst && mode <= cmConsoleLast) return false;  // console captures come by the clipboard

  if (window.CaptureList().Count() >= kManyCaptures)
    MessageDlg(kManyCapturesWarning, "Warning", TMsgDlgType::mtWarning, mbOK);

  MinimizeOwnWindows(window);
  const platform::DesktopServices& desktop = window.Desktop();
  run.foreground = desktop.windows ? desktop.windows->ActiveWindow() : platform::kNoWindow;
  ProcessMessages();
  window.UnregisterCaptureHotkeys();

  // From here on every way out registers the hotkeys again: a failure must not leave the program deaf.
  try {
    TBrowserPage page;
    if (desktop.windows) page = GetBrowserPage(*desktop.windows, desktop.browser, run.foreground);
    window.FCurrentUrl = page.url;
    window.FLongUrl = page.longUrl;
    run.browserKind = page.kind;

    if (!GrabByMode(window, run, GetSettingField(1))) {
      window.RegisterCaptureHotkeys();
      return false;
    }
    QApplication::beep();

    ProcessMessages();
    const TConfigRecord rec = ReadSettings();
    run.fitToPage = rec.PrintSize != 1;
    run.printMode = rec.PrintMode;
    TImageScrollBox& view = window.MainImage();
    ConvertCaptureBySettings(window, rec);

    const TCaptureHooks& hooks = window.CaptureHooks;
    switch (run.printMode) {
      case 0:
        if (!run.scrollCapture && hooks.print) hooks.print(window, run);
        ProcessMessages();
        SaveCapture(window, rec.CaptureFormat, true);
        if (hooks.print && hooks.bannerScreen) hooks.bannerScreen(window);
        break;
      case 1:
        if (!run.scrollCapture && hooks.print) hooks.print(window, run);
        ProcessMessages();
        if (!run.scrollCapture) view.Clear();
        if (hooks.print && hooks.bannerScreen) hooks.bannerScreen(window);
        break;
      default: SaveCapture(window, rec.CaptureFormat, true); break;
    }
  } catch (const std::exception& e) {
    window.RegisterCaptureHotkeys();
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return false;
  }

  ProcessMessages();
  window.RegisterCaptureHotkeys();
  TCaptureList& list = window.CaptureList();
  if (run.printMode != 1 && !list.Empty()) {
    list.SelectOnly(list.Count() - 1);
    window.ShowStatusLine(list.Entry(list.Count() - 1).path);
  }
  ProcessMessages();
  if (run.foreground != platform::kNoWindow && desktop.windows) desktop.windows->Activate(run.foreground);
  return true;
}

// The closing steps, which every hotkey runs (the magnifier's Alt+F4 only these).
void CloseCapture(TfrmMain& window, const TCaptureRun& run) {
  window.cboViewPercent->setCurrentIndex(kZoomView100);
  window.MainImage().SetZoomPercent(100);
  const int printMode = GetSettingField(2);
  const TCaptureHooks& hooks = window.CaptureHooks;
  if (printMode == 0 || printMode == 1) {
    if (run.scrollCapture && hooks.print) {
      ProcessMessages();
      hooks.print(window, run);
    }
    if (printMode == 1) window.MainImage().Clear();
  }
  if (window.ThumbViewerOpen() && hooks.rebuildThumbViewer) {
    ProcessMessages();
    hooks.rebuildThumbViewer(window);
  }
}

}  // namespace

bool ShowScreenRect(TMainWindowServices& services, const platform::DesktopServices& desktop, const platform::Rect& r,
                    bool withCursor) {
  if (!desktop.screen) return false;
  TImageScrollBox& view = services.MainImage();
  // The grab goes straight into the view's picture; a failed one shows the selected capture again.
  view.Clear();
  MarkCaptureStage("grab");
  const bool grabbed = GrabScreenRect(*desktop.screen, view.Graphic(), r, withCursor);
  MarkCaptureStage("grabbed");
  if (!grabbed) {
    services.lvPicNamesClick();
    return false;
  }
  services.ScratchGraphic().FreeImage();  // a picture left for "View 100%" belongs to the last view
  view.Redraw(true);
  view.SetZoomPercent(100);
  CopyToClipboard(view.Graphic());
  return true;
}

bool CaptureFullScreen(TMainWindowServices& services, const platform::DesktopServices& desktop) {
  if (!desktop.screen) return false;
  return ShowScreenRect(services, desktop, FullScreenRect(*desktop.screen), WithCursor());
}

bool CaptureWindow(TMainWindowServices& services, const platform::DesktopServices& desktop,
                   platform::WindowId foreground, bool underMouse) {
  if (!desktop.screen) return false;
  if (!desktop.windows) return CaptureFullScreen(services, desktop);
  const platform::Rect r = underMouse ? WindowUnderPointerRect(*desktop.screen, *desktop.windows)
                                      : WindowCaptureRect(*desktop.screen, *desktop.windows, foreground, false);
  return ShowScreenRect(services, desktop, r, WithCursor());
}

bool CaptureClientArea(TMainWindowServices& services, const platform::DesktopServices& desktop,
                       platform::WindowId foreground) {
  if (!desktop.screen) return false;
  if (!desktop.windows) return CaptureFullScreen(services, desktop);
  return ShowScreenRect(services, desktop, WindowCaptureRect(*desktop.screen, *desktop.windows, foreground, true),
                        WithCursor());
}

void CropCaptureBorder(TMainWindowServices& services) {
  TCropTransform crop;
  crop.TopMargin = crop.LeftMargin = crop.BottomMargin = crop.RightMargin = 1;
  ApplyToView(services, crop);
}

void ConvertCaptureToGray(TMainWindowServices& services) {
  TConvertToGrayTransform gray;
  ApplyToView(services, gray);
}

void NegateCapture(TMainWindowServices& services) {
  TNegativeTransform negative;
  ApplyToView(services, negative);
}

void ConvertCaptureBySettings(TMainWindowServices& services, const TConfigRecord& rec) {
  if (rec.Grayscale == 1) {
    ConvertCaptureToGray(services);
    ProcessMessages();
    CopyToClipboard(services.MainImage().Graphic());
  }
  if (rec.Negative == 1) {
    NegateCapture(services);
    ProcessMessages();
    CopyToClipboard(services.MainImage().Graphic());
  }
}

bool CaptureRunning() { return captureRunning; }

void TfrmMain::WMHotKey(int id) {
  MarkCaptureStage("hotkey");
  if (captureRunning) return;
  TRunningCapture running;
  TCaptureRun run;
  if ((id == kHotkeyPrintScreen || id == kHotkeyCombination) && !RunCapture(*this, run)) return;
  CloseCapture(*this, run);
}

}  // namespace quorel
