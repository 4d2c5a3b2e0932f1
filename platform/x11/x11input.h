#pragma once
// Made-up input through XTEST: key presses and releases by the keyboard's own keycodes and wheel
// clicks (buttons 4 and 5) at the pointer. Characters are looked up in the current keyboard map; the
// map is never changed to type a character it lacks.
#include "platform/inputinjector.h"
#include "platform/x11/x11session.h"

namespace quorel::platform {

class X11InputInjector : public InputInjector {
public:
  explicit X11InputInjector(X11Session& session) : session_(session) {}

  bool Available() override;
  void Key(int key, bool down) override;
  void Wheel(int notches) override;
  std::optional<KeyStroke> KeyScan(char32_t character) override;

private:
  xcb_keycode_t KeycodeOf(int key) const;
  X11Session& session_;
};

}  // namespace quorel::platform
