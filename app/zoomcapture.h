#pragma once
// Capture mode 11, "Zoom Capture": the first press of a capture hotkey opens the magnifier TfrmZoom, a
// small stay-on-top tool window that follows the pointer over the whole desktop and shows the area from
// the pointer right and down enlarged 2, 4 or 8 times; the second press captures what it shows, at its
// full size, and closes it. The factor chosen survives in "zoommode.dat".
//
// The pointer is followed through the desktop's pointer watch. Its window caption tells the watch's
// state: "Hook installed" or "ERROR can't install hook", then the pointer's "x,y" at each move, and
// "Hook removed" when it closes. A pointer on the magnifier itself changes nothing.
//
// The magnifier has no close button and refuses every close request (the window manager's, Alt+F4):
// only the capture closes it. A refused close runs the capture's closing steps, as the magnifier's
// Alt+F4 hotkey always did. GUI thread only.
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

#include "imaging/dibgraphic.h"
#include "platform/desktop.h"

class QLabel;
class QRadioButton;

namespace quorel {

class TfrmMain;
struct TCaptureRun;

class TfrmZoom : public QWidget {
  Q_OBJECT
public:
  // FormCreate: reads the factor from "zoommode.dat" and starts following the pointer. OnCloseRefused
  // runs for each close request refused.
  TfrmZoom(const platform::DesktopServices& desktop, std::function<void()> onCloseRefused);
  // FormDestroy: stops following the pointer and writes the factor to "zoommode.dat" (an "Error" box
  // when it cannot).
  ~TfrmZoom() override;

  void TwoXClick();
  void FourXClick();
  void EightXClick();
  // A pointer movement to P (root device pixels), as the pointer watch tells it.
  void WMMouseHook(platform::Point p);
  // The capture: the enlarged picture at its full size.
  void CapturePicture(TDibGraphic& dest) const;
  // Lets the next close request through (the capture closes the window).
  void AllowClose() { closeAllowed_ = true; }

  QWidget* ZoomPanel = nullptr;
  QRadioButton* TwoX = nullptr;
  QRadioButton* FourX = nullptr;
  QRadioButton* EightX = nullptr;
  QLabel* ZoomImage = nullptr;
  platform::Point FLastPoint{-1, -1};
  int FZoomFactor = 2;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  // The magnifier's frame on the screen, in root device pixels.
  platform::Rect FrameOnScreen() const;
  void ShowZoomed();

  platform::DesktopServices desktop_;
  std::function<void()> onCloseRefused_;
  TDibGraphic zoomed_;
  bool hookInstalled_ = false;
  bool closeAllowed_ = false;
};

class TZoomCapture : public QObject {
  Q_OBJECT
public:
  // Belongs to Window (freed with it, the magnifier with it).
  explicit TZoomCapture(TfrmMain& window);
  ~TZoomCapture() override;

  // Mode 11 of a hotkey capture: the first press opens the magnifier, gives the window the user worked in
  // its focus back and answers false; the second captures into the main view and answers true.
  bool CaptureMode(TCaptureRun& run);

  TfrmZoom* Magnifier() { return zoom_.get(); }
  int FZoomStep = 0;  // 1 while the magnifier is open

private:
  TfrmMain& window_;
  std::unique_ptr<TfrmZoom> zoom_;
};

// Creates the window's magnifier capture and installs mode 11 into its capture road.
TZoomCapture* InstallZoomCapture(TfrmMain& window);

}  // namespace quorel
