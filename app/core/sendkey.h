#pragma once
// TSendKey types a string of keystrokes into the window that has the keyboard, through the desktop's
// input injector, as if the user typed them. The string mixes plain characters, the modifier prefixes
// "@" (Alt), "^" (Ctrl) and "~" (Shift), and named keys in braces: "{F4}", "{PRTSC}", "{ENTER}". A
// modifier, prefixed or named ("{ALT}", "{CTRL}", "{SHIFT}"), holds for the next key only.
//
// The pending modifiers and the TokensOnly switch are shared by every instance of the process, as the
// key string of one sender may end in a modifier that the next string's first key takes. A parse error
// raises Exception ("No Closing brackets" or "Invalid token"); the keys typed before it stay typed, and
// the pending modifiers are cleared so they never spill into the next string. GUI thread only.
#include <string>

#include "platform/desktopwindows.h"
#include "platform/inputinjector.h"

namespace quorel {

class TSendKey {
public:
  // Injector types the keys; Windows brings the target of SendKeysTo to the front. Either may be null
  // (nothing is typed, no window is activated).
  explicit TSendKey(platform::InputInjector* injector, platform::DesktopWindows* windows = nullptr);

  // The outside key-sending library is never present on this system: with UseDll on, SendKeys falls
  // back to typing the keys itself, as it does when the library cannot be loaded.
  bool UseDll = false;
  // On: "@", "^" and "~" are typed as characters instead of setting a modifier. Process-wide.
  static bool TokensOnly();
  static void SetTokensOnly(bool on);

  // Types Keys: -1 for an empty string (nothing typed), else 0.
  int SendKeys(const std::string& keys);
  // Brings Window to the front (when it is not kNoWindow), waits up to 500 ms until it is the active
  // window, then types Keys.
  void SendKeysTo(const std::string& keys, platform::WindowId window);
  // Parses and types Keys (UTF-8), then lets the application process pending events.
  void PlayKeys(const std::string& keys);

  // The keys of the named tokens, looked up case-insensitively; the first match of the table wins.
  // 0 for a name the table does not hold.
  static int LookupToken(const std::string& name);

private:
  void TypeCharacter(char32_t character);
  // Presses Key with the pending modifiers and those ShiftState asks for (0 none, 1 Shift, 2 Ctrl,
  // 3 Ctrl and Shift, 6 AltGr, 7 AltGr and Shift), then releases them and clears the pending ones.
  void PressKeyCode(int key, int shiftState);
  void KeyboardEvent(int key, bool up);

  platform::InputInjector* injector_;
  platform::DesktopWindows* windows_;
};

}  // namespace quorel
