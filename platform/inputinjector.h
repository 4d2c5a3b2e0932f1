#pragma once
// Keyboard and wheel input made by the program as if the user typed it (the key sender, timer capture,
// scrolling another program's window). The desktop routes it as real input: a made Print reaches
// whoever holds that hotkey, the program itself included. GUI thread only.
#include <optional>

namespace quorel::platform {

// What a character needs: its key and the shift state that types it (0 none, 1 Shift, 6 AltGr,
// 7 AltGr with Shift).
struct KeyStroke {
  int key = 0;
  int shiftState = 0;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class InputInjector {
public:
  virtual ~InputInjector() = default;

  // False when the desktop cannot take made-up input; every other call then does nothing.
  virtual bool Available() = 0;
  // Presses (Down) or releases a key: a virtual-key code or a key KeyScan gave.
  virtual void Key(int key, bool down) = 0;
  // Turns the wheel at the pointer by Notches clicks: positive scrolls down (towards the end of a
  // document), negative up.
  virtual void Wheel(int notches) = 0;
  // How the current keyboard layout types Character; nothing when it cannot (the layout is never
  // changed to make a character typeable).
  virtual std::optional<KeyStroke> KeyScan(char32_t character) = 0;
};

}  // namespace quorel::platform
