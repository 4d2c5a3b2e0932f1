#include "platform/x11/x11input.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/keys.h"

namespace quorel::platform {
namespace {

constexpr xcb_keysym_t kModeSwitch = 0xff7e;
constexpr uint8_t kWheelUp = 4, kWheelDown = 5;

// Columns of the core keyboard map: group 1 levels 1 and 2, group 2 levels 1 and 2, then group 1
// levels 3 and 4 (the AltGr levels).
struct Level {
  int column;
  int shiftState;
};
constexpr Level kLevels[] = {{0, 0}, {1, 1}, {4, 6}, {5, 7}};

// The virtual-key code whose symbol is Symbol, 0 when none is.
int KeyOfSymbol(xcb_keysym_t symbol) {
  if (symbol >= 'a' && symbol <= 'z') return int(symbol - 'a' + 'A');
  if (symbol >= '0' && symbol <= '9') return int(symbol);
  for (int key = 1; key < 256; ++key)
    if (KeySymbolOf(key) == symbol) return key;
  return 0;
}

// The key that has Symbol on its first level, else any key that carries it; 0 when none does.
xcb_keycode_t FindKeycode(const X11Session::Keymap& map, xcb_keysym_t symbol) {
  for (int i = 0; i < map.KeycodeCount(); ++i) {
    const xcb_keycode_t code = xcb_keycode_t(map.minKeycode + i);
    if (map.At(code, 0) == symbol) return code;
  }
  for (int i = 0; i < map.KeycodeCount(); ++i) {
    const xcb_keycode_t code = xcb_keycode_t(map.minKeycode + i);
    for (int column = 1; column < map.perKeycode; ++column)
      if (map.At(code, column) == symbol) return code;
  }
  return 0;
}

}  // namespace

bool X11InputInjector::Available() { return session_.HasXTest() && session_.Usable(); }

xcb_keycode_t X11InputInjector::KeycodeOf(int key) const {
  const X11Session::Keymap& map = session_.Keys();
  if (key >= kLayoutKeyBase) {
    const int code = key - kLayoutKeyBase;
    return code >= map.minKeycode && code < map.minKeycode + map.KeycodeCount() ? xcb_keycode_t(code) : 0;
  }
  const xcb_keysym_t symbol = KeySymbolOf(key);
  if (!symbol) return 0;
  xcb_keycode_t code = FindKeycode(map, symbol);
  // Layouts without a third-level key may switch groups with Mode_switch instead.
  if (!code && key == kKeyAltGr) code = FindKeycode(map, kModeSwitch);
  return code;
}

void X11InputInjector::Key(int key, bool down) {
  if (!Available()) return;
  const xcb_keycode_t code = KeycodeOf(key);
  if (!code) return;
  xcb_connection_t* c = session_.Connection();
  xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(c);
}

void X11InputInjector::Wheel(int notches) {
  if (!Available() || notches == 0) return;
  xcb_connection_t* c = session_.Connection();
  const uint8_t button = notches > 0 ? kWheelDown : kWheelUp;
  for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  xcb_flush(c);
}

std::optional<KeyStroke> X11InputInjector::KeyScan(char32_t character) {
  // Key symbols are compared by the character they type, so the old named symbols (EuroSign) and the
  // Unicode ones find the same character. A line feed is typed as Return.
  const uint32_t wanted = character == U'\n' ? U'\r' : uint32_t(character);
  if (wanted == 0) return std::nullopt;
  const X11Session::Keymap& map = session_.Keys();
  const bool haveAltGr = KeycodeOf(kKeyAltGr) != 0;
  for (const Level& level : kLevels) {
    if (level.shiftState >= 6 && !haveAltGr) break;
    for (int i = 0; i < map.KeycodeCount(); ++i) {
      const xcb_keycode_t code = xcb_keycode_t(map.minKeycode + i);
      const xcb_keysym_t symbol = map.At(code, level.column);
      if (!symbol || xkb_keysym_to_utf32(symbol) != wanted) continue;
      const int named = KeyOfSymbol(map.At(code, 0));
      return KeyStroke{named ? named : kLayoutKeyBase + code, level.shiftState};
    }
  }
  return std::nullopt;
}

}  // namespace quorel::platform
