#pragma once
// Capture mode 3, "Mouse Selected Region": the first press of a capture hotkey starts highlighting the
// window under the pointer, checked every 700 ms; the second press captures the client area of the
// window then under the pointer.
//
// The highlight is a window of the program's own laid over the client area of the window below the
// pointer: it stays on top, lets every mouse event through, takes no focus, and shows the colour negative
// of that area as it was copied when the pointer came onto the window. A tick over the same window as
// before changes nothing; a tick over another window takes the highlight off (and off the screen) before
// it copies the new area; over the bare desktop nothing is highlighted. A tick that finds another capture
// mode chosen ends the highlighting. GUI thread only.
#include <QObject>
#include <QWidget>
#include <memory>

#include "framework/timer.h"
#include "platform/desktopwindows.h"
#include "platform/screengrabber.h"

namespace quorel {

class TfrmMain;
struct TCaptureRun;

// The highlight window: the negative picture over its rectangle.
class TRegionHighlight : public QWidget {
  Q_OBJECT
public:
  TRegionHighlight();
  // Shows the negative of the screen's area R (root device pixels) exactly over it; false, showing
  // nothing new, when the screen cannot be read.
  bool ShowOver(const platform::Rect& r, platform::ScreenGrabber& screen);
  const platform::Rect& Area() const { return area_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage around_;  // the screen under the whole window
  QImage image_;   // the negative of the area, drawn at Offset
  QPointF offset_;
  platform::Rect area_;
};

class TRegionCapture : public QObject {
  Q_OBJECT
public:
  // Belongs to Window (freed with it).
  explicit TRegionCapture(TfrmMain& window);
  ~TRegionCapture() override;

  // Mode 3 of a hotkey capture: the first press starts the highlight and answers false; the second
  // captures the client area under the pointer into the main view (true when captured).
  bool CaptureMode(TCaptureRun& run);
  // One tick of RegionTimer.
  void RegionTimerTimer();

  std::unique_ptr<TTimer> RegionTimer;  // 700 ms while highlighting
  platform::WindowId RegionWindow = platform::kNoWindow;
  bool FRegionTickBusy = false;
  TRegionHighlight& Highlight() { return *highlight_; }

private:
  // Takes the highlight off the screen and waits until the windows below have repainted.
  void HideHighlight();

  TfrmMain& window_;
  std::unique_ptr<TRegionHighlight> highlight_;
};

// Creates the window's region capture and installs mode 3 into its capture road.
TRegionCapture* InstallRegionCapture(TfrmMain& window);

}  // namespace quorel
