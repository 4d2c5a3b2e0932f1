/*
 * Builds the session first, then Parts from it. Parts holds every service by value, and Services
 * hands out pointers into it that stay valid while the X11Desktop lives. The capability queries
 * forward to the session. WakeOwnConnection works on Qt's connection rather than the session's.
 */
#include "platform/x11/x11desktop.h"

#include <QGuiApplication>
#include <QWindow>

#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11input.h"
#include "platform/x11/x11screengrabber.h"
#include "platform/x11/x11session.h"
#include "platform/x11/x11watches.h"
#include "platform/x11/x11windows.h"

namespace quorel::platform {

struct X11Desktop::Parts {
  explicit Parts(X11Session& s) : screen(s), hotkeys(s), input(s), windows(s), clipboard(s), pointer(s) {}
  X11ScreenGrabber screen;
  X11Hotkeys hotkeys;
  X11InputInjector input;
  X11DesktopWindows windows;
  QtClipboardWatch clipboard;
  X11PointerWatch pointer;
  NoBrowserAddress browser;
};

std::unique_ptr<X11Desktop> X11Desktop::Open(const std::string& displayName) {
  // The constructor is private, so make_unique cannot call it here.
  std::unique_ptr<X11Desktop> d(new X11Desktop);
  d->session_ = X11Session::Open(displayName);
  // Parts needs the session to exist already, because each service keeps a reference to it.
  d->parts_ = std::make_unique<Parts>(*d->session_);
  return d;
}

X11Desktop::~X11Desktop() = default;

DesktopServices X11Desktop::Services() {
  Parts& p = *parts_;
  return {&p.screen, &p.hotkeys, &p.input, &p.windows, &p.clipboard, &p.pointer, &p.browser};
}

bool X11Desktop::HasXTest() const { return session_->HasXTest(); }
bool X11Desktop::HasShm() const { return session_->HasShm(); }
bool X11Desktop::HasXFixes() const { return session_->HasXFixes(); }

void WakeOwnConnection() {
  xcb_connection_t* c = QtConnection();
  const xcb_atom_t atom = c ? QtAtom("_QUOREL_WAKE") : XCB_NONE;
  if (atom == XCB_NONE) return;
  // Only the first top-level window that has a native handle gets the property; with none, nothing
  // is sent.
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->handle()) continue;
    const uint8_t value = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, XCB_ATOM_CARDINAL, 8, 1, &value);
    xcb_flush(c);
    return;
  }
}

}  // namespace quorel::platform
