#pragma once
// System-wide hotkeys as passive key grabs on the root window. A combination is grabbed on every
// keycode whose first-level symbol is the key, once with no lock, with CapsLock, with NumLock's
// modifier and with both, so the locks never stop a hotkey. Grabs are checked: a combination another
// program holds is released again and reported Taken. When the keyboard map changes, every grab is
// made again on the new keycodes.
//
// A press releases the keyboard at once, so the program's capture windows can take it; a key held down
// fires once, until a poll sees it released.
#include <map>
#include <memory>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/x11/x11session.h"

class QTimer;

namespace quorel::platform {

class X11Hotkeys : public Hotkeys {
public:
  explicit X11Hotkeys(X11Session& session);
  ~X11Hotkeys() override;

  HotkeyResult Register(int id, unsigned modifiers, int key) override;
  void Unregister(int id) override;

private:
  struct Grab {
    unsigned modifiers;  // kModAlt | kModControl | kModShift
    int key;
    uint16_t xModifiers = 0;
    std::vector<xcb_keycode_t> keycodes;
  };
  HotkeyResult GrabKeys(Grab& grab);
  // Releases Grab's keys, but not those another of our registrations (the same keys and modifiers) holds.
  void ReleaseKeys(const Grab& grab);
  bool HeldByAnother(xcb_keycode_t code, const Grab& grab) const;
  std::vector<uint16_t> LockVariants() const;
  uint16_t AltMask() const;
  void OnEvent(const xcb_generic_event_t& event);
  void PollHeld();

  X11Session& session_;
  int listener_ = 0;
  std::map<int, Grab> grabs_;
  // Keycodes that fired and have not been seen released since.
  std::vector<xcb_keycode_t> held_;
  std::unique_ptr<QTimer> heldPoll_;
};

}  // namespace quorel::platform
