// Made-up input on a real X server: keys arrive as the keyboard's own keycodes with the shift state
// asked for, the wheel as buttons 4 and 5, and characters are looked up in whatever layout is loaded.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/keys.h"
#include "platform/x11/x11input.h"
#include "platform/x11/x11session.h"
#include "support/testdirs.h"
#include "support/xserver.h"
#include "x11testing.h"

using namespace quorel;
using namespace quorel::platform;
using quorel::testing::PumpUntil;

namespace {

// A window of a client of its own that has the focus and the pointer and records what reaches it.
struct Receiver {
  xcb_connection_t* c;
  xcb_window_t window;
  struct Event {
    uint8_t type;
    uint8_t detail;
    uint16_t state;
  };

  explicit Receiver(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // mapped by now
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(c);
  }
  ~Receiver() { xcb_disconnect(c); }

  // What has arrived within a short while.
  std::vector<Event> Collect(size_t expected) {
    std::vector<Event> events;
    WaitUntil([&] {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        const uint8_t type = e->response_type & 0x7F;
        if (type == XCB_KEY_PRESS || type == XCB_BUTTON_PRESS) {
          auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
          events.push_back({type, k->detail, k->state});
        }
        std::free(e);
      }
      return events.size() >= expected;
    }, 3000);
    return events;
  }
};

xcb_keycode_t KeycodeWithFirstSymbol(const X11Session::Keymap& map, xcb_keysym_t symbol) {
  for (int i = 0; i < map.KeycodeCount(); ++i)
    if (map.At(xcb_keycode_t(map.minKeycode + i), 0) == symbol) return xcb_keycode_t(map.minKeycode + i);
  return 0;
}

TEST(X11Input, KeysArriveWithTheirShiftStates) {
  TXServer server("320x240x24");
  ASSERT_TRUE(server.Running());
  quorel::testing::CoreApp();
  auto session = X11Session::Open(server.Display());
  X11InputInjector input(*session);
  ASSERT_TRUE(input.Available());
  Receiver r(server.Display());
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "50", "50"}), 0);

  input.Key(kKeyShift, true);
  input.Key('A', true);
  input.Key('A', false);
  input.Key(kKeyShift, false);
  input.Key(kKeyAltGr, true);
  input.Key('E', true);
  input.Key('E', false);
  input.Key(kKeyAltGr, false);
  input.Key(999, true);  // no such key: nothing
  const auto events = r.Collect(4);
  const X11Session::Keymap& map = session->Keys();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].detail, KeycodeWithFirstSymbol(map, 'a'));
  EXPECT_TRUE(events[1].state & XCB_MOD_MASK_SHIFT);
  EXPECT_EQ(events[3].detail, KeycodeWithFirstSymbol(map, 'e'));
  ASSERT_NE(map.levelThreeMask, 0);
  EXPECT_TRUE(events[3].state & map.levelThreeMask);
  EXPECT_FALSE(events[3].state & XCB_MOD_MASK_SHIFT);

  input.Wheel(3);
  input.Wheel(-2);
  input.Wheel(0);
  const auto wheel = r.Collect(5);
  ASSERT_EQ(wheel.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(wheel[i].detail, i < 3 ? 5 : 4) << i;
}

TEST(X11Input, KeyScanReadsTheLoadedLayout) {
  TXServer server("320x240x24");
  ASSERT_TRUE(server.Running());
  quorel::testing::CoreApp();
  ASSERT_EQ(RunProgram({"setxkbmap", "us"}), 0);
  auto session = X11Session::Open(server.Display());
  X11InputInjector input(*session);
  const xcb_keycode_t semicolon = KeycodeWithFirstSymbol(session->Keys(), ';');
  ASSERT_NE(semicolon, 0);
  struct Case {
    char32_t character;
    std::optional<KeyStroke> want;
  } us[] = {
      {U'a', KeyStroke{'A', 0}},
      {U'A', KeyStroke{'A', 1}},
      {U'1', KeyStroke{'1', 0}},
      {U'!', KeyStroke{'1', 1}},
      {U' ', KeyStroke{kKeySpace, 0}},
      {U'\t', KeyStroke{kKeyTab, 0}},
      {U'\r', KeyStroke{kKeyEnter, 0}},
      {U';', KeyStroke{kLayoutKeyBase + semicolon, 0}},
      {U':', KeyStroke{kLayoutKeyBase + semicolon, 1}},
      {U'€', std::nullopt},
      {U'\x01', std::nullopt},
  };
  for (const Case& c : us) EXPECT_EQ(input.KeyScan(c.character), c.want) << uint32_t(c.character);

  // Another layout, loaded while we run: the map is read again when the server says it changed.
  ASSERT_EQ(RunProgram({"setxkbmap", "de"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return input.KeyScan(U'€').has_value(); }));
  struct Case de[] = {
      {U'€', KeyStroke{'E', 6}},
      {U'@', KeyStroke{'Q', 6}},
      {U'z', KeyStroke{'Z', 0}},
      {U'Z', KeyStroke{'Z', 1}},
      {U'"', KeyStroke{'2', 1}},
  };
  for (const Case& c : de) EXPECT_EQ(input.KeyScan(c.character), c.want) << uint32_t(c.character);
}

}  // namespace
