/*
 * Works out the screen rectangle each plain capture mode copies, copies such a rectangle into a
 * true-colour picture, and asks a browser for the address of the page a capture comes from.
 * WindowUnderPointerRect goes through WindowCaptureRect, which falls back to FullScreenRect when
 * there is no window or no rectangle for it. GetBrowserPage passes replies longer than 5 bytes
 * through StripQuotes.
 */
#include "app/core/screencapture.h"

#include <optional>

#include "imaging/registry.h"

namespace quorel {


platform::Rect FullScreenRect(platform::ScreenGrabber& screen) { return screen.ScreenRect(); }

platform::Rect WindowCaptureRect(platform::ScreenGrabber& screen, platform::DesktopWindows& windows, platform::WindowId window,
                       bool clientArea) {
  if (window == platform::kNoWindow) return FullScreenRect(screen);
  const std::optional<platform::Rect> r = clientArea ? windows.ClientRect(window) : windows.FrameRect(window);
  return r ? *r : FullScreenRect(screen);
}

platform::Rect WindowUnderPointerRect(platform::ScreenGrabber& screen, platform::DesktopWindows& windows) {
  return WindowCaptureRect(screen, windows, windows.WindowAt(windows.Pointer()), true);
}

bool GrabScreenRect(platform::ScreenGrabber& screen, TDibGraphic& dest, const platform::Rect& r, bool withCursor) {
  dest.FreeImage();
  if (r.IsEmpty()) return false;
  // The picture is made first so that the grab's target points into its rows; a failed grab below
  // frees it again, leaving Dest empty.
  dest.NewImage(r.Width(), r.Height(), ifTrueColor, nullptr, 0, 0);
  // The picture's rows lie bottom-up: the grab writes from the top row downwards with a negative stride.
  const platform::PixelTarget target{dest.ScanLine(0), -static_cast<std::ptrdiff_t>(dest.RowStride()), r.Width(),
                                     r.Height()};
  if (screen.Grab(r, withCursor, target)) return true;
  dest.FreeImage();
  return false;
}

std::string StripQuotes(const std::string& reply) {
  const size_t open = reply.find('"');
  if (open == std::string::npos) return reply;
  // For example ab"cd"ef gives "ab cd"; with no closing quote, everything after the first quote is
  // kept.
  std::string text = reply.substr(0, open) + " ";
  const size_t close = reply.find('"', open + 1);
  text += reply.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  return text;
}

TBrowserPage GetBrowserPage(platform::DesktopWindows& windows, platform::BrowserAddress* browser,
                            platform::WindowId window) {
  TBrowserPage page;
  if (!browser || window == platform::kNoWindow) return page;
  const std::string className = LowerCase(windows.ClassName(window));
  std::string reply;
  // An afx class whose title lacks netscape asks nothing, so the page keeps kind 0 and an empty
  // address.
  if (className.find("afx:400000") != std::string::npos) {
    if (LowerCase(windows.Title(window)).find("netscape") != std::string::npos) {
      reply = browser->CurrentAddress("Netscape");
      page.kind = 2;
    }
  } else if (className.find("ieframe") != std::string::npos) {
    reply = browser->CurrentAddress("IExplore");
    page.kind = 1;
  }
  if (reply.size() > kMaxBrowserAddress) {
    // If byte 511 continues a multi-byte character, the cut moves back to that character's first
    // byte, dropping it whole.
    size_t cut = kMaxBrowserAddress;
    while (cut > 0 && (static_cast<unsigned char>(reply[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    reply.resize(cut);
  }
  if (reply.size() > 5) reply = StripQuotes(reply);
  page.longUrl = reply.size() >= kLongBrowserAddress;
  const size_t first = reply.find_first_not_of(' ');
  // An empty or all-blank reply gives an empty address.
  page.url = first == std::string::npos ? std::string() : reply.substr(first, reply.find_last_not_of(' ') - first + 1);
  return page;
}

}  // namespace quorel
