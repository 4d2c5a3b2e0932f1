#pragma once
// The plain steps of a hotkey capture that need the desktop but no window: which rectangle a capture
// mode copies, the copy itself into a picture, and the address of the browser page the capture comes
// from. Plain C++ over the platform interfaces, so that tests drive them with the scripted desktop.
#include <string>

#include "imaging/dibgraphic.h"
#include "platform/desktopwindows.h"
#include "platform/screengrabber.h"
#include "platform/watches.h"

namespace quorel {

// The capture modes of the settings record's CaptureMode.
enum TCaptureMode : int {
  cmFullScreen = 0,
  cmActiveWindow = 1,
  cmClientArea = 2,
  cmMouseRegion = 3,
  cmRectangle = 4,
  cmRectangleRepeat = 5,
  cmCircle = 6,
  cmCircleRepeat = 7,
  cmConsoleFirst = 8,  // 8, 9 and 10 capture console windows through the clipboard
  cmConsoleLast = 10,
  cmZoom = 11,
  cmScrolling = 12,
};

// The screen rectangles of the plain grabs, in root coordinates. A window that is gone, or no active
// window at all, gives the full screen.
platform::Rect FullScreenRect(platform::ScreenGrabber& screen);
// "Active Window": the window with its frame; "Active Window Client Area": its client area.
platform::Rect WindowCaptureRect(platform::ScreenGrabber& screen, platform::DesktopWindows& windows,
                                 platform::WindowId window, bool clientArea);
// The region mode's rectangle: the client area of the window under the pointer (the full screen over
// the bare desktop).
platform::Rect WindowUnderPointerRect(platform::ScreenGrabber& screen, platform::DesktopWindows& windows);

// Copies R of the screen into Dest, which becomes a true-colour picture of R's size (parts of R off the
// screen are black); WithCursor draws the mouse pointer in. False, with Dest left empty, when R is
// empty or the screen could not be read.
bool GrabScreenRect(platform::ScreenGrabber& screen, TDibGraphic& dest, const platform::Rect& r, bool withCursor);

// The longest address a browser hands over (the rest is cut).
inline constexpr size_t kMaxBrowserAddress = 511;
// An address this long or longer is a long address (it does not fit the link viewer's field).
inline constexpr size_t kLongBrowserAddress = 256;

// The browser page of a capture: its address ("" when the window is no browser or says nothing), whether
// the address is long, and the browser kind (0 none, 1 Internet Explorer, 2 Netscape).
struct TBrowserPage {
  std::string url;
  bool longUrl = false;
  int kind = 0;
};

// Asks the browser behind Window for its page by the window's class: a class holding "afx:400000" whose
// title holds "netscape" asks the service "Netscape", a class holding "ieframe" asks "IExplore" (both
// compared in lower case). The reply is cut at kMaxBrowserAddress bytes (never inside a character),
// its quotes stripped when it is longer than 5 bytes, and trimmed of blanks; LongUrl counts the reply
// before trimming. Browser may be null (no browser service).
TBrowserPage GetBrowserPage(platform::DesktopWindows& windows, platform::BrowserAddress* browser,
                            platform::WindowId window);

// A browser reply's first quoted field: the first double quote becomes a blank and the next one ends
// the text; a reply without quotes stays as it is.
std::string StripQuotes(const std::string& reply);

}  // namespace quorel
