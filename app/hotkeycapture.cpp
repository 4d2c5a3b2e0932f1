#include "app/hotkeycapture.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <vector>

#include "app/capturesave.h"
#include "app/core/captureclock.h"
#include "app/core/capturelist.h"
#include "app/core/mainview.h"
#include "app/core/screencapture.h"
#include "app/core/settings.h"
#include "app/mainwindow.h"
#include "app/trayicon.h"
#include "framework/dialogs.h"
#include "framework/printgate.h"
#include "imaging/dibgraphic.h"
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

// The windows of the program that captures put out of the way. Minimising the main window minimises the
// program as a whole: the other windows stay away with it and come back with it, whichever way it comes
// back (the notification area, the taskbar, a second start). An application-modal window left away
// would keep every other window, the notification-area icon too, from taking any input: with one among
// them, every window comes back as soon as the capture ends. The windows come back from the bottom of
// the stack they made up, each above the one before, so that they stand as they stood (a maximised
// viewer stays over the main window); where the desktop cannot say, modal windows come first. The modal
// window on top then takes the focus.
class TPutAwayWindows : public QObject {
public:
  explicit TPutAwayWindows(TfrmMain& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

  // The main window's own, made the first time it is asked for.
  static TPutAwayWindows& Of(TfrmMain& window) {
    for (QObject* child : window.children())
      if (auto* putAway = dynamic_cast<TPutAwayWindows*>(child)) return *putAway;
    return *new TPutAwayWindows(window);
  }

  // Puts every window of the program that shows out of the way: minimised, or hidden where there is no
  // icon to come back from (tool windows such as the magnifier). The main window goes where a minimise
  // would take it: into the notification area it is hidden at once, not minimised for the tray icon to
  // hide it, since the window manager's report of a minimise the program asked for can come after the
  // window is hidden, and the window then came back from the icon minimised, straight into the
  // notification area again. The capture modes' own overlays, which the window manager does not manage,
  // are left to the modes that show them. True when any showed.
  bool PutAway() {
    bool anyShown = false;
    platform::DesktopWindows* desktop = window_.Desktop().windows;
    const std::vector<platform::WindowId> stack = desktop ? desktop->OwnStackingOrder() : std::vector<platform::WindowId>();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || w->isMinimized() || w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) continue;
      const Qt::WindowType type = w->windowType();
      if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) continue;
      anyShown = true;
      const Qt::WindowStates state = w->windowState();
      bool hidden = false;
      if (type == Qt::Tool) {
        w->hide();
        hidden = true;
      } else if (w == &window_ && window_.TrayIcon) {
        hidden = window_.TrayIcon->HideOwnerIntoTray();
      }
      const auto level = std::find(stack.begin(), stack.end(), platform::WindowId(w->winId()));
      if (!hidden) w->showMinimized();
      windows_.push_back({w, state, hidden, level == stack.end() ? -1 : static_cast<int>(level - stack.begin())});
    }
    return anyShown;
  }

  // At the end of a capture: everything comes back when a modal window is among what was put away, or
  // when the main window shows (it did not show when the capture began, or came back meanwhile).
  void CaptureEnded() {
    if (std::any_of(windows_.begin(), windows_.end(), IsModal) || MainShows()) Restore();
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && !windows_.empty() &&
        (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show))
      QTimer::singleShot(0, this, [this] {
        if (!captureRunning && MainShows()) Restore();
      });
    return false;
  }

private:
  struct TPutAway {
    QPointer<QWidget> widget;
    Qt::WindowStates state;  // before it was put away
    bool hidden = false;
    int level = -1;  // its place in the stack from the bottom, -1 when unknown
  };

  static bool IsModal(const TPutAway& p) { return p.widget && p.widget->isModal(); }
  bool MainShows() const { return window_.isVisible() && !window_.isMinimized(); }

  // Every window put away and still there is as it was, from the bottom of the stack up, each raised
  // above the ones before; the modal window is raised above the others at the end.
  void Restore() {
    std::vector<TPutAway> windows = std::move(windows_);
    windows_.clear();
    std::stable_partition(windows.begin(), windows.end(), IsModal);
    std::stable_sort(windows.begin(), windows.end(), [](const TPutAway& a, const TPutAway& b) { return a.level < b.level; });
    for (const TPutAway& p : windows) {
      QWidget* w = p.widget;
      if (!w || (w->isVisible() && !w->isMinimized())) continue;  // closed, or back already
      if (!p.hidden) w->setWindowState(p.state);
      w->show();
      w->raise();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->raise();
      modal->activateWindow();
    }
  }

  TfrmMain& window_;
  std::vector<TPutAway> windows_;
};

class TRunningCapture {
public:
  explicit TRunningCapture(TfrmMain& window) : window_(window) { captureRunning = true; }
  ~TRunningCapture() {
    captureRunning = false;
    TPutAwayWindows::Of(window_).CaptureEnded();
  }
  TRunningCapture(const TRunningCapture&) = delete;
  TRunningCapture& operator=(const TRunningCapture&) = delete;

private:
  TfrmMain& window_;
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

// Puts every window of the program out of the way and waits until they are off the screen, so that the
// grab sees what lies below.
void MinimizeOwnWindows(TfrmMain& window) {
  const bool anyShown = TPutAwayWindows::Of(window).PutAway();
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

// Print modes 0 and 1 after the grab: the print, the capture saved (Print and Capture) or taken out of
// the view (Print Only, unless its print failed), and the banner screen. A print that has to wait for
// another one prints a copy of the picture later, and the capture is saved or taken out of the view now.
// The scrolling capture prints after the closing steps: here it is only saved and the banner shown.
void PrintByMode(TfrmMain& window, TCaptureRun& run, int format) {
  const TCaptureHooks& hooks = window.CaptureHooks;
  const auto banner = [](TfrmMain& w) {
    if (w.CaptureHooks.bannerScreen) w.CaptureHooks.bannerScreen(w);
  };
  if (run.scrollCapture || !hooks.print) {
    if (run.printMode == 0) SaveCapture(window, format, true);
    if (hooks.print) banner(window);
    return;
  }
  const bool waits = AfterPrintWaits();
  if (waits && run.printMode == 0) SaveCapture(window, format, true);
  if (waits && run.printMode == 1) window.MainImage().Clear();
  const auto after = [&run, waits, format, banner](TfrmMain& w, bool printed) {
    if (!waits) {
      // At once: the run is still here.
      ProcessMessages();
      if (run.printMode == 0) SaveCapture(w, format, true);
      else if (printed) w.MainImage().Clear();
      else run.kept = true;
    }
    banner(w);
  };
  PrintTakenCapture(window, run, ViewPictureCopy(window), format, after);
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
    ConvertCaptureBySettings(window, rec);

    if (run.printMode == 0 || run.printMode == 1)
      PrintByMode(window, run, rec.CaptureFormat);
    else
      SaveCapture(window, rec.CaptureFormat, true);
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
  if ((printMode == 0 || printMode == 1) && run.scrollCapture && hooks.print) {
    ProcessMessages();
    TCaptureRun printing = run;
    printing.printMode = printMode;
    const bool waits = AfterPrintWaits();
    if (waits && printMode == 1) window.MainImage().Clear();
    const auto after = [waits, printMode](TfrmMain& w, bool printed) {
      if (!waits && printMode == 1 && printed) w.MainImage().Clear();
    };
    PrintTakenCapture(window, printing, ViewPictureCopy(window), GetSettingField(6), after);
  } else if (printMode == 1 && !run.kept) {
    window.MainImage().Clear();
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

void ConvertCaptureBySettings(TMainWindowServices& services, const TConfigRecord& rec,
                              const std::function<void(const TDibGraphic&)>& toClipboard) {
  const auto put = [&] { (toClipboard ? toClipboard : CopyToClipboard)(services.MainImage().Graphic()); };
  if (rec.Grayscale == 1) {
    ConvertCaptureToGray(services);
    ProcessMessages();
    put();
  }
  if (rec.Negative == 1) {
    NegateCapture(services);
    ProcessMessages();
    put();
  }
}

bool CaptureRunning() { return captureRunning; }

std::shared_ptr<const TDibGraphic> ViewPictureCopy(TMainWindowServices& services) {
  auto copy = std::make_shared<TDibGraphic>();
  copy->Assign(&services.MainImage().Graphic());
  return copy;
}

bool PrintTakenCapture(TfrmMain& window, const TCaptureRun& run, std::shared_ptr<const TDibGraphic> picture,
                       int format, std::function<void(TfrmMain& window, bool printed)> then) {
  const QPointer<TfrmMain> target(&window);
  return AfterPrint([target, run, picture = std::move(picture), format, then = std::move(then)] {
    if (!target || !target->CaptureHooks.print) return;
    TfrmMain& w = *target;
    const bool printed = w.CaptureHooks.print(w, *picture, run);
    if (!printed && run.printMode == 1 && !picture->Empty()) {
      TImageScrollBox& view = w.MainImage();
      view.Graphic().Assign(picture.get());
      view.Redraw(true);
      SaveCapture(w, format, true);
      TCaptureList& list = w.CaptureList();
      list.SelectOnly(list.Count() - 1);
      w.ShowStatusLine(list.Entry(list.Count() - 1).path);
    }
    if (then) then(w, printed);
  });
}

void TfrmMain::WMHotKey(int id) {
  MarkCaptureStage("hotkey");
  if (captureRunning) return;
  TRunningCapture running(*this);
  TCaptureRun run;
  if ((id == kHotkeyPrintScreen || id == kHotkeyCombination) && !RunCapture(*this, run)) return;
  CloseCapture(*this, run);
}

}  // namespace quorel
