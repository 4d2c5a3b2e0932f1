#pragma once
// The top-level windows of the desktop as the capture modes need them: which one is active, its class
// and title, its outer frame and client area, the window under a point, and bringing one to the front.
// Rectangles are in root coordinates. "Our own" windows are the top-level windows of this process;
// WindowAt never returns one. GUI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace quorel::platform {

// A top-level (client) window of the desktop; 0 is none.
using WindowId = std::uint64_t;
constexpr WindowId kNoWindow = 0;

class DesktopWindows {
public:
  virtual ~DesktopWindows() = default;

  // The window the user works in, kNoWindow when none is.
  virtual WindowId ActiveWindow() = 0;
  // The window's class name ("" when it has none or is gone).
  virtual std::string ClassName(WindowId window) = 0;
  // The window's title in UTF-8 ("" when it has none or is gone).
  virtual std::string Title(WindowId window) = 0;
  // The window with its frame (title bar, borders): nothing when the window is gone.
  virtual std::optional<Rect> FrameRect(WindowId window) = 0;
  // The window's client area: nothing when the window is gone.
  virtual std::optional<Rect> ClientRect(WindowId window) = 0;
  // The mouse pointer.
  virtual Point Pointer() = 0;
  // The topmost window under Point that is not ours; kNoWindow over the bare desktop.
  virtual WindowId WindowAt(Point point) = 0;
  // Asks the desktop to bring Window to the front and give it the focus; false when the window is gone.
  // The change may take effect a little later.
  virtual bool Activate(WindowId window) = 0;
  // Returns once none of our own top-level windows shows any more and the windows below have had time
  // to repaint; at once when none shows, after one second at most.
  virtual void WaitOwnWindowsGone() = 0;
  // Our own top-level windows that show, from the bottom of the desktop's stack to its top; empty when
  // none shows or the desktop cannot say.
  virtual std::vector<WindowId> OwnStackingOrder() = 0;
};

}  // namespace quorel::platform
