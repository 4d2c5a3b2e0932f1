#pragma once
// The road of one hotkey capture. A capture hotkey (Print Screen, id 101, or the configured combination,
// id 102) reaches TfrmMain::WMHotKey, which reads the settings afresh, minimises the program's windows,
// remembers the window the user works in, releases the capture hotkeys for the length of the capture,
// reads the address of a browser page in front, grabs by the capture mode straight into the main view
// (and onto the clipboard), applies grey and negative, prints and/or saves by the print mode, registers
// the hotkeys again, selects the new row and gives the remembered window back its focus.
//
// This unit builds the plain grabs (full screen, active window, client area, the window under the
// pointer) and the transforms of a capture. The interactive capture modes, printing, the banner screen
// after a print and the thumbnails viewer's rebuild are steps other modules put into the road through
// TCaptureHooks; a mode nobody installed ends as a cancelled capture. GUI thread only.
#include <functional>
#include <map>
#include <memory>

#include "platform/desktop.h"

namespace quorel {

class TDibGraphic;
class TfrmMain;
class TMainWindowServices;
struct TConfigRecord;

// The capture hotkeys' ids, and the magnifier's Alt+F4, which runs only the closing steps.
inline constexpr int kHotkeyPrintScreen = 101;
inline constexpr int kHotkeyCombination = 102;
inline constexpr int kHotkeyMagnifierClose = 106;

// A capture list of this many entries or more gets a warning before each capture.
inline constexpr int kManyCaptures = 200;

// What one capture carries from step to step.
struct TCaptureRun {
  platform::WindowId foreground = platform::kNoWindow;  // the window the user worked in
  int browserKind = 0;         // 0 none, 1 Internet Explorer, 2 Netscape
  bool scrollCapture = false;  // the scrolling capture: printed in strips after the closing steps
  bool fitToPage = true;       // print fit: to the page, or at the picture's resolution (PrintSize 1)
  int printMode = 2;           // 0 print and capture, 1 print only, 2 capture only
  bool kept = false;           // print only: the print failed and the capture went into the list
};

// The steps that other modules add to the road; each may be left empty.
struct TCaptureHooks {
  // The interactive capture modes (3 to 7, 11 and 12) by mode: each puts its picture into the main view
  // (and onto the clipboard) and answers true, or answers false when nothing was captured. The modes
  // 3, 4, 6, 7, 11 and 12 are not called while timer capture is on.
  std::map<int, std::function<bool(TfrmMain& window, TCaptureRun& run)>> modes;
  // Prints a capture's picture (print modes 0 and 1; the scrolling capture in strips) and answers
  // true when it printed, false after its failure was said. Without it print mode 0 only saves and print
  // mode 1 only clears the view.
  std::function<bool(TfrmMain& window, const TDibGraphic& picture, const TCaptureRun& run)> print;
  // The banner screen shown after a print.
  std::function<void(TfrmMain& window)> bannerScreen;
  // Builds the open thumbnails viewer's grid again after a capture.
  std::function<void(TfrmMain& window)> rebuildThumbViewer;
};

// True while a hotkey capture runs (its hotkeys are then released).
bool CaptureRunning();

// The print of a capture in print mode 0 or 1 (Run's), through the print hook, on Picture (a copy of the
// capture: the view may show another one before the print runs). It runs at once, or while another print
// runs once that print has ended (framework/printgate.h). In Print Only a capture whose print failed is
// kept as Print and Capture keeps it: into the view, saved in Format, listed and selected. Then runs
// after the print (the banner screen), told whether it printed. True when the print ran at once.
bool PrintTakenCapture(TfrmMain& window, const TCaptureRun& run, std::shared_ptr<const TDibGraphic> picture,
                       int format, std::function<void(TfrmMain& window, bool printed)> then);
// A copy of the main view's picture for PrintTakenCapture.
std::shared_ptr<const TDibGraphic> ViewPictureCopy(TMainWindowServices& services);

// The plain grabs: each copies its rectangle of the screen into the main view at 100 % and onto the
// clipboard, with the mouse pointer when the settings ask for it, and answers false (the view showing
// the selected capture again) when the screen could not be read. Foreground is the window the user
// worked in; no window, or a window that is gone, gives the full screen.
bool CaptureFullScreen(TMainWindowServices& services, const platform::DesktopServices& desktop);
// "Active Window" (frame included), or with UnderMouse the client area of the window under the pointer.
bool CaptureWindow(TMainWindowServices& services, const platform::DesktopServices& desktop,
                   platform::WindowId foreground, bool underMouse);
bool CaptureClientArea(TMainWindowServices& services, const platform::DesktopServices& desktop,
                       platform::WindowId foreground);
// Copies R of the screen into the main view at 100 % and onto the clipboard (false as above).
bool ShowScreenRect(TMainWindowServices& services, const platform::DesktopServices& desktop,
                    const platform::Rect& r, bool withCursor);

// The transforms of a capture on the main view's picture, each reporting progress and redrawing.
// CropCaptureBorder cuts one pixel off every edge.
void CropCaptureBorder(TMainWindowServices& services);
void ConvertCaptureToGray(TMainWindowServices& services);
void NegateCapture(TMainWindowServices& services);
// Grey, then negative, as the record asks (Grayscale, Negative), each followed by the clipboard
// receiving the view's picture through ToClipboard (CopyToClipboard unless given).
void ConvertCaptureBySettings(TMainWindowServices& services, const TConfigRecord& rec,
                              const std::function<void(const TDibGraphic&)>& toClipboard = {});

}  // namespace quorel
