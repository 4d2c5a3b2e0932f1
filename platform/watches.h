#pragma once
// Watches on the clipboard and on the mouse pointer, and the browser-address request. Each calls back
// on the GUI thread; a stopped watch calls nothing.
#include <functional>
#include <string>

#include "platform/geometry.h"

namespace quorel::platform {

// Tells each change of the clipboard's contents; OwnChange is true when this program made it.
class ClipboardWatch {
public:
  virtual ~ClipboardWatch() = default;
  // Starting a running watch (or stopping a stopped one) changes nothing: one change is told once.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Running() const = 0;

  std::function<void(bool ownChange)> OnChange;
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
