#pragma once
// The desktop's windows through EWMH: the active window from _NET_ACTIVE_WINDOW, frames from
// _NET_FRAME_EXTENTS, activation by a _NET_ACTIVE_WINDOW request (as a pager would ask). Without a
// window manager that speaks EWMH, the focus window (walked up to its top-level window) is the active
// one, a frame is the client area, and activating raises the window and gives it the focus.
//
// A client window is the one that carries WM_STATE (set by the window manager), or, with no window
// manager, the top-level window itself. Our own windows are those whose _NET_WM_PID is this process.
#include <vector>

#include "platform/desktopwindows.h"
#include "platform/x11/x11session.h"

namespace quorel::platform {

class X11DesktopWindows : public DesktopWindows {
public:
  explicit X11DesktopWindows(X11Session& session) : session_(session) {}

  WindowId ActiveWindow() override;
  std::string ClassName(WindowId window) override;
  std::string Title(WindowId window) override;
  std::optional<Rect> FrameRect(WindowId window) override;
  std::optional<Rect> ClientRect(WindowId window) override;
  Point Pointer() override;
  WindowId WindowAt(Point point) override;
  bool Activate(WindowId window) override;
  // Flushes the program's own (Qt's) connection first, so that a minimise just asked for reaches the
  // server, then polls the map state of our top-level windows every 10 ms.
  void WaitOwnWindowsGone() override;
  // The root's children come in stacking order: the frames (or, without a window manager, the windows
  // themselves) that show, each taken to its client.
  std::vector<WindowId> OwnStackingOrder() override;

private:
  bool HasEwmhWindowManager();
  xcb_window_t ClientOf(xcb_window_t topLevel);
  bool HasWmState(xcb_window_t window);
  xcb_window_t TopLevelOf(xcb_window_t window);
  bool IsOwn(xcb_window_t client);
  bool AnyOwnWindowShows();
  // The root's children that are mapped and viewable, from the bottom of the stack up.
  std::vector<xcb_window_t> ShownTopLevels();

  X11Session& session_;
};

}  // namespace quorel::platform
