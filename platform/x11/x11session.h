#pragma once
// The program's own connection to the X server, beside Qt's, shared by every real desktop service. It
// finds out once which extensions the server offers (XTEST, XFIXES, MIT-SHM, XKB), interns the atoms
// the services use, keeps the keyboard map and modifier map current, and reads the connection's events
// on the GUI thread through a socket notifier, handing each to the services that listen.
//
// Only code in platform/x11/ sees this header; everything above works through the interfaces in
// platform/.
#include <xcb/xcb.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace quorel::platform {

// An xcb reply (or error), freed with free() when it goes.
struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The program's own X connection, the one Qt draws its windows through (a session is another): null
// off X11 or before the application exists. Its events reach Qt, not a session's listeners.
xcb_connection_t* QtConnection();
// The atom Name on Qt's connection; XCB_NONE without one.
xcb_atom_t QtAtom(const char* name);

class X11Session {
public:
  // Connects to DisplayName (the DISPLAY variable when empty). Throws std::runtime_error with
  // "Cannot open the X display <name>." when the server cannot be reached.
  static std::unique_ptr<X11Session> Open(const std::string& displayName = "");
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  xcb_connection_t* Connection() const { return conn_; }
  const xcb_setup_t* Setup() const { return xcb_get_setup(conn_); }
  xcb_screen_t* Screen() const { return screen_; }
  xcb_window_t Root() const { return screen_->root; }
  // False once the connection broke (the server went away); services then answer "nothing".
  bool Usable() const { return xcb_connection_has_error(conn_) == 0; }

  bool HasXTest() const { return hasXTest_; }
  bool HasXFixes() const { return hasXFixes_; }
  bool HasShm() const { return hasShm_; }
  bool HasXkb() const { return hasXkb_; }

  // Atoms interned at start.
  struct Atoms {
    xcb_atom_t netActiveWindow, netWmName, netFrameExtents, netSupportingWmCheck, netSupported, netWmPid,
        wmState, wmClass, wmName, utf8String;
  };
  const Atoms& Atom() const { return atoms_; }

  // The keyboard: keysyms per keycode (the core map; column 0 is the key's first level), and the
  // modifier bits that hold Num_Lock, Alt_L and the third-level shift (0 when no key holds them).
  struct Keymap {
    xcb_keycode_t minKeycode = 8;
    int perKeycode = 0;
    std::vector<xcb_keysym_t> keysyms;  // (keycode - minKeycode) * perKeycode + column
    uint16_t numLockMask = 0, altMask = 0, levelThreeMask = 0;
    xcb_keysym_t At(xcb_keycode_t keycode, int column) const;
    int KeycodeCount() const { return perKeycode ? int(keysyms.size()) / perKeycode : 0; }
  };
  const Keymap& Keys() const { return keymap_; }

  // A property of Window as bytes (empty when missing); Type receives its type when given.
  std::string Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t* type = nullptr, int* format = nullptr);
  uint32_t CardinalProperty(xcb_window_t window, xcb_atom_t property, uint32_t fallback);

  // Listeners get every event of the connection, on the GUI thread. A keyboard or modifier map change
  // is read into Keys() before the listeners see it.
  int AddListener(std::function<void(const xcb_generic_event_t&)> listener);
  void RemoveListener(int token);

  // True for the events that tell of a new keyboard map or modifier map.
  bool IsKeyboardChange(const xcb_generic_event_t& event) const;

  // Call after requests with replies: events xcb read meanwhile sit in its queue, where the socket
  // notifier does not see them; they are handed out from the event loop soon after.
  void AfterReplies();

private:
  X11Session() = default;
  void Init();
  void ReadKeymap();
  void Dispatch();
  void Deliver(const xcb_generic_event_t& event);

  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  bool hasXTest_ = false, hasXFixes_ = false, hasShm_ = false, hasXkb_ = false;
  uint8_t xkbEventBase_ = 0;
  Atoms atoms_{};
  Keymap keymap_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::deque<XcbReply<xcb_generic_event_t>> pending_;  // taken from xcb's queue, not yet handed out
  bool dispatchPosted_ = false;
  int nextToken_ = 1;
  std::vector<std::pair<int, std::function<void(const xcb_generic_event_t&)>>> listeners_;
};

}  // namespace quorel::platform
