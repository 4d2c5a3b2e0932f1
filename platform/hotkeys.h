#pragma once
// System-wide hotkeys: a key with modifiers that reaches the program whichever window has the focus.
// Each registration carries the caller's id, which OnHotkey hands back on every press. Everything runs
// on the GUI thread; OnHotkey is never called from inside Register or Unregister.
#include <functional>

namespace quorel::platform {

enum class HotkeyResult {
  Ok,
  Taken,        // another program holds the combination
  NoSuchKey,    // the key code is unknown or the keyboard has no such key
  Unavailable,  // the desktop offers no hotkeys
};

class Hotkeys {
public:
  virtual ~Hotkeys() = default;

  // Registers Key (a virtual-key code) with Modifiers (kModAlt | kModControl | kModShift) under Id.
  // Registering an id already held releases the old combination first. A press fires once however long
  // the key is held.
  virtual HotkeyResult Register(int id, unsigned modifiers, int key) = 0;
  // Releases Id; an id not held is ignored.
  virtual void Unregister(int id) = 0;

  // Called with the id of each registered combination pressed.
  std::function<void(int id)> OnHotkey;
};

}  // namespace quorel::platform
