// Hotkeys end to end on a real X server: keys pressed by xdotool (or by our own input injector) reach
// the registered id whatever the lock keys, a combination another program holds is reported Taken,
// a held key fires once, and a changed keyboard map keeps the hotkeys working.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/keys.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11input.h"
#include "platform/x11/x11screengrabber.h"
#include "platform/x11/x11session.h"
#include "support/testdirs.h"
#include "support/xserver.h"
#include "x11testing.h"

using namespace quorel;
using namespace quorel::platform;
using quorel::testing::PumpUntil;

namespace {

// A display with the capture hotkeys: 101 Print, 102 Ctrl+Alt+P. Each press grabs the whole screen, as
// the capture does, and keeps it beside the id.
struct Driver {
  std::unique_ptr<TXServer> server = std::make_unique<TXServer>("320x240x24");
  std::unique_ptr<X11Session> session;
  std::unique_ptr<X11Hotkeys> hotkeys;
  std::unique_ptr<X11ScreenGrabber> grabber;
  std::vector<int> fired;
  std::vector<TRgbImage> grabs;

  Driver() {
    quorel::testing::CoreApp();
    if (!server->Running()) return;
    session = X11Session::Open(server->Display());
    hotkeys = std::make_unique<X11Hotkeys>(*session);
    grabber = std::make_unique<X11ScreenGrabber>(*session);
    hotkeys->OnHotkey = [this](int id) {
      fired.push_back(id);
      grabs.push_back(quorel::testing::GrabRgb(*grabber, grabber->ScreenRect(), false));
    };
  }
  // Presses Keys with xdotool and waits until Count hotkeys have fired in all (or a while, when none
  // should). A human never presses twice within the held-key check, so neither do we.
  void Press(const std::string& keys, size_t count) {
    ASSERT_EQ(RunProgram({"xdotool", "key", keys}), 0) << keys;
    PumpUntil([&] { return fired.size() >= count; }, count > fired.size() ? 5000 : 400);
    PumpUntil([] { return false; }, 100);
  }
};

TEST(X11Hotkeys, PrintAndCtrlAltPFireWhateverTheLocks) {
  Driver d;
  ASSERT_TRUE(d.session);
  // A picture on the root, so that the grab at the press has something to show.
  TTempDir dir;
  WriteFileBytes(dir.File("root.ppm"), MakePpm(PatternImage(320, 240, 64, 5)));
  RunProgram({"display", "-window", "root", dir.File("root.ppm")});

  ASSERT_EQ(d.hotkeys->Register(101, 0, kKeyPrint), HotkeyResult::Ok);
  ASSERT_EQ(d.hotkeys->Register(102, kModControl | kModAlt, 'P'), HotkeyResult::Ok);
  d.Press("Print", 1);
  ASSERT_EQ(d.fired, (std::vector<int>{101}));
  TRgbImage theirs;
  ASSERT_TRUE(quorel::testing::ImportRoot(&theirs));
  EXPECT_EQ(FirstDifference(d.grabs[0], theirs), "");

  d.Press("ctrl+alt+p", 2);
  d.Press("p", 2);        // P alone is not the combination
  d.Press("shift+Print", 2);  // nor is Shift+Print
  d.Press("Num_Lock", 2);
  d.Press("Print", 3);
  d.Press("ctrl+alt+p", 4);
  d.Press("Caps_Lock", 4);
  d.Press("Print", 5);
  d.Press("ctrl+alt+p", 6);
  EXPECT_EQ(d.fired, (std::vector<int>{101, 102, 101, 102, 101, 102}));

  d.hotkeys->Unregister(101);
  d.Press("Print", 7);
  EXPECT_EQ(d.fired.size(), 6u);
  // Registering an id again moves it: 102 now answers to F5 only.
  ASSERT_EQ(d.hotkeys->Register(102, 0, kKeyF1 + 4), HotkeyResult::Ok);
  d.Press("ctrl+alt+p", 7);
  d.Press("F5", 7);
  EXPECT_EQ(d.fired, (std::vector<int>{101, 102, 101, 102, 101, 102, 102}));

  // Two of our ids on one combination: releasing one leaves the other's grab in place.
  ASSERT_EQ(d.hotkeys->Register(103, 0, kKeyF1 + 4), HotkeyResult::Ok);
  d.hotkeys->Unregister(103);
  d.Press("F5", 8);
  EXPECT_EQ(d.fired.back(), 102);
}

TEST(X11Hotkeys, ACombinationAnotherProgramHoldsIsTaken) {
  Driver d;
  ASSERT_TRUE(d.session);
  // Openbox's default configuration binds Print and Alt+Print to a screenshot program.
  ASSERT_TRUE(d.server->StartOpenbox());
  // Openbox grabs its keys a moment after it announces itself; on a loaded machine several seconds.
  EXPECT_TRUE(WaitUntil([&] {
    if (d.hotkeys->Register(101, 0, kKeyPrint) == HotkeyResult::Taken) return true;
    d.hotkeys->Unregister(101);
    return false;
  }, 30000));
  EXPECT_EQ(d.hotkeys->Register(103, kModAlt, kKeyPrint), HotkeyResult::Taken);
  ASSERT_EQ(d.hotkeys->Register(102, kModControl | kModAlt, 'P'), HotkeyResult::Ok);
  d.Press("ctrl+alt+p", 1);
  EXPECT_EQ(d.fired, (std::vector<int>{102}));
  EXPECT_EQ(d.hotkeys->Register(104, 0, 999), HotkeyResult::NoSuchKey);
}

TEST(X11Hotkeys, OurOwnInjectedPrintReachesOurHotkey) {
  Driver d;
  ASSERT_TRUE(d.session);
  TTempDir dir;
  WriteFileBytes(dir.File("rc.xml"), kOpenboxCloseKeyOnly);
  ASSERT_TRUE(d.server->StartOpenbox(dir.File("rc.xml")));
  ASSERT_EQ(d.hotkeys->Register(101, 0, kKeyPrint), HotkeyResult::Ok);
  X11InputInjector input(*d.session);
  ASSERT_TRUE(input.Available());
  input.Key(kKeyPrint, true);
  input.Key(kKeyPrint, false);
  EXPECT_TRUE(PumpUntil([&] { return d.fired.size() == 1; }));
  EXPECT_EQ(d.fired, (std::vector<int>{101}));
}

TEST(X11Hotkeys, AHeldKeyFiresOnce) {
  Driver d;
  ASSERT_TRUE(d.session);
  ASSERT_EQ(d.hotkeys->Register(101, 0, kKeyPrint), HotkeyResult::Ok);
  // Held for longer than the keyboard's repeat delay.
  ASSERT_EQ(RunProgram({"xdotool", "keydown", "Print", "sleep", "1.5", "keyup", "Print"}), 0);
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(d.fired, (std::vector<int>{101}));
  d.Press("Print", 2);
  EXPECT_EQ(d.fired, (std::vector<int>{101, 101}));
}

TEST(X11Hotkeys, AChangedKeyboardMapIsGrabbedAgain) {
  Driver d;
  ASSERT_TRUE(d.session);
  ASSERT_EQ(d.hotkeys->Register(101, 0, kKeyPrint), HotkeyResult::Ok);
  d.Press("Print", 1);
  ASSERT_EQ(d.fired.size(), 1u);

  // Another client moves Print to a key that had no symbol: the old key loses it, a new one has it.
  xcb_connection_t* c = xcb_connect(d.server->Display().c_str(), nullptr);
  const X11Session::Keymap& map = d.session->Keys();
  xcb_keycode_t oldCode = 0, freeCode = 0;
  for (int i = 0; i < map.KeycodeCount(); ++i) {
    const xcb_keycode_t code = xcb_keycode_t(map.minKeycode + i);
    if (map.At(code, 0) == 0xff61 && !oldCode) oldCode = code;
    bool empty = true;
    for (int col = 0; col < map.perKeycode; ++col) empty = empty && map.At(code, col) == 0;
    if (empty && code > 200 && !freeCode) freeCode = code;
  }
  ASSERT_NE(oldCode, 0);
  ASSERT_NE(freeCode, 0);
  std::vector<xcb_keysym_t> none(map.perKeycode, 0), print(map.perKeycode, 0);
  print[0] = 0xff61;
  xcb_change_keyboard_mapping(c, 1, oldCode, uint8_t(map.perKeycode), none.data());
  xcb_change_keyboard_mapping(c, 1, freeCode, uint8_t(map.perKeycode), print.data());
  xcb_flush(c);
  ASSERT_TRUE(PumpUntil([&] { return d.session->Keys().At(freeCode, 0) == 0xff61; }));
  xcb_disconnect(c);
  PumpUntil([] { return false; }, 100);

  d.Press("Print", 2);
  EXPECT_EQ(d.fired, (std::vector<int>{101, 101}));
}

}  // namespace
