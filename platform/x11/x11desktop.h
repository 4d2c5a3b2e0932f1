#pragma once
// The real desktop: one X connection and every service over it, made once at program start on the GUI
// thread (after the Qt application) and kept until the end.
#include <memory>
#include <string>

#include "platform/desktop.h"

namespace quorel::platform {

class X11Session;

// Makes the X server send an event to the program's own (Qt's) connection: a property written on one of
// its windows. Qt hands on the input and close requests it held back while events were let through
// without input only when the next event from the server comes; this one brings it at once. Nothing
// happens off X11 or before a window exists.
void WakeOwnConnection();

class X11Desktop {
public:
  // Connects to DisplayName (DISPLAY when empty). Throws std::runtime_error with
  // "Cannot open the X display <name>." when it cannot.
  static std::unique_ptr<X11Desktop> Open(const std::string& displayName = "");
  ~X11Desktop();

  DesktopServices Services();
  // What the server offers: without XTest the input injector is unavailable.
  bool HasXTest() const;
  bool HasShm() const;
  bool HasXFixes() const;

  X11Session& Session() { return *session_; }

private:
  X11Desktop() = default;
  struct Parts;
  std::unique_ptr<X11Session> session_;
  std::unique_ptr<Parts> parts_;  // declared after the session, so the services end before it
};

}  // namespace quorel::platform
