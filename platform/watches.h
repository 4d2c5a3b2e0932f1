#pragma once
// Watches on the clipboard and on the mouse pointer, and the browser-address request. Each calls back
// on the GUI thread; a stopped watch calls nothing.
#include <functional>
#include <string>

#include "platform/desktopwindows.h"
#include "platform/geometry.h"

namespace quorel::platform {

// Who holds the clipboard: the window that owns it (kNoWindow when it is empty), and whether that window
// is this program's.
struct ClipboardOwner {
  WindowId window = kNoWindow;
  bool own = false;
};

// Tells each change of the clipboard's contents; OwnChange is true when this program made it. While it
// runs it also tells each change of the desktop's active window (OnActivation).
class ClipboardWatch {
public:
  virtual ~ClipboardWatch() = default;
  // Starting a running watch (or stopping a stopped one) changes nothing: one change is told once.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Running() const = 0;

  // The clipboard's owner as the display server has it now.
  virtual ClipboardOwner Owner() = 0;
  // True when both windows belong to one program (one client of the display server): a copy made in a
  // terminal is owned by a window of the terminal's own program.
  virtual bool SameProgram(WindowId a, WindowId b) = 0;
  // The program's own write (Clear false) or emptying (Clear true) of the clipboard, made by Change
  // through the toolkit, so that it takes effect also right after other programs' quick copies: it
  // runs with a server time taken just before, and once more when the clipboard did not come out as
  // asked (the program's, or empty). When May is given it is asked first, after that time was taken,
  // with the owner then; false leaves the clipboard as it is (a copy made later is never undone). True
  // when the change took.
  virtual bool OwnChange(const std::function<void()>& change, bool clear,
                         const std::function<bool(const ClipboardOwner&)>& may = {}) = 0;

  std::function<void(bool ownChange)> OnChange;
  std::function<void()> OnActivation;
};

// Follows the mouse pointer over the whole desktop (the magnifier's mouse hook).
class PointerWatch {
public:
  virtual ~PointerWatch() = default;
  // Calls OnMove with the pointer's position whenever it has moved. False when no watch could be set up;
  // starting again replaces the callback.
  virtual bool Start(std::function<void(Point)> onMove) = 0;
  // False when no watch was running.
  virtual bool Stop() = 0;
};

// The web address a browser shows, asked by its service name ("IExplore", "Netscape"); "" when no
// browser answers.
class BrowserAddress {
public:
  virtual ~BrowserAddress() = default;
  virtual std::string CurrentAddress(const std::string& service) = 0;
};

}  // namespace quorel::platform
