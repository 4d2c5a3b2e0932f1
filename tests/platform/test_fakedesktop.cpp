// The scripted desktop: the services meet as on a real desktop (made keys reach hotkeys, grabs see the
// screen and pointer the test set, WindowAt sees the stacked windows) and every call is recorded.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/fakedesktop.h"
#include "platform/keys.h"

using namespace quorel::platform;

namespace {

// A bottom-up 24-bit buffer as the image model keeps it, and a target over it.
struct BottomUpImage {
  int width, height, stride;
  std::vector<uint8_t> bits;
  // Rows are padded to a multiple of four bytes: for w = 19, (57 + 3) & ~3 = 60. Every byte starts
  // at 0xAB, so untouched memory can be told apart.
  BottomUpImage(int w, int h) : width(w), height(h), stride((w * 3 + 3) & ~3), bits(size_t(stride) * h, 0xAB) {}
  // The target starts at the last row in memory and steps back by the stride, so target row 0 is
  // the bottom row of the buffer.
  PixelTarget Target() { return {bits.data() + size_t(height - 1) * stride, -stride, width, height}; }
  uint32_t At(int x, int y) const {
    // Reads with the same flip, then packs the blue, green and red bytes into 0xRRGGBB.
    const uint8_t* p = bits.data() + size_t(height - 1 - y) * stride + size_t(x) * 3;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  }
};

TEST(FakeDesktopGrab, CopiesIntoBottomUpMemoryAndBlackensOffScreen) {
  FakeDesktop desk(100, 50);
  desk.FillScreen({0, 0, 100, 50}, 0x112233);
  desk.FillScreen({90, 40, 100, 50}, 0xFF8000);
  BottomUpImage img(19, 20);      // 57 bytes a row, padded to 60
  // The rect is 19 x 20, the size of the image. Columns 100 to 103 and rows 50 to 54 lie past the
  // 100 x 50 screen and must come back black.
  const Rect r{85, 35, 104, 55};  // crosses the right and bottom edges
  ASSERT_TRUE(desk.Services().screen->Grab(r, false, img.Target()));
  EXPECT_EQ(img.At(0, 0), 0x112233u);   // (85, 35)
  EXPECT_EQ(img.At(5, 5), 0xFF8000u);   // (90, 40)
  EXPECT_EQ(img.At(14, 14), 0xFF8000u); // (99, 49)
  EXPECT_EQ(img.At(15, 5), 0u);         // x = 100: off screen
  EXPECT_EQ(img.At(5, 15), 0u);         // y = 50: off screen
  // Row padding of the caller's memory is left alone.
  EXPECT_EQ(img.bits[size_t(img.stride) - 1], 0xAB);
  ASSERT_EQ(desk.Grabs().size(), 1u);
  // The grab is recorded with its rect and the cursor flag as given.
  EXPECT_EQ(desk.Grabs()[0], (FakeDesktop::GrabCall{r, false}));
}

TEST(FakeDesktopGrab, EmptyRectWritesNothingAndWrongTargetIsRefused) {
  FakeDesktop desk(10, 10);
  BottomUpImage img(4, 4);
  // A zero-width rect succeeds without writing anything. A 5 x 4 rect against a 4 x 4 target
  // throws, and neither call is recorded.
  EXPECT_TRUE(desk.Services().screen->Grab({5, 5, 5, 9}, false, img.Target()));
  EXPECT_EQ(img.At(0, 0), 0xABABABu);
  EXPECT_THROW(desk.Services().screen->Grab({0, 0, 5, 4}, false, img.Target()), std::invalid_argument);
  EXPECT_TRUE(desk.Grabs().empty());
}

TEST(FakeDesktopGrab, CursorIsDrawnAtThePointerOnlyWhenAsked) {
  FakeDesktop desk(40, 40);
  desk.FillScreen({0, 0, 40, 40}, 0x00FF00);
  desk.MovePointer({10, 12});
  BottomUpImage plain(40, 40), cursor(40, 40);
  ASSERT_TRUE(desk.Services().screen->Grab({0, 0, 40, 40}, false, plain.Target()));
  ASSERT_TRUE(desk.Services().screen->Grab({0, 0, 40, 40}, true, cursor.Target()));
  EXPECT_EQ(plain.At(10, 12), 0x00FF00u);
  // The arrow's hot spot is (0, 0), so its top-left pixel sits at (10, 12). That makes (12, 15)
  // arrow pixel (2, 3) and (15, 14) arrow pixel (5, 2).
  EXPECT_EQ(cursor.At(10, 12), 0x000000u);  // the arrow's black tip on the pointer
  EXPECT_EQ(cursor.At(12, 15), 0xFFFFFFu);  // its white body
  EXPECT_EQ(cursor.At(15, 14), 0x00FF00u);  // its transparent corner
  // Nothing outside the 11 x 19 box changes.
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (!(x >= 10 && x < 21 && y >= 12 && y < 31)) {
        ASSERT_EQ(cursor.At(x, y), 0x00FF00u) << x << "," << y;
      }
    }
  }
}

TEST(FakeDesktopHotkeys, RegisterAnswersByTheDesktopState) {
  FakeDesktop desk;
  Hotkeys& keys = *desk.Services().hotkeys;
  // Print with no modifiers is marked as held by another program. Registration 101 therefore
  // answers Taken and is not kept, and 999 is no key the desktop knows.
  desk.TakeByOtherProgram(0, kKeyPrint);
  struct Case {
    int id;
    unsigned modifiers;
    int key;
    HotkeyResult want;
  } cases[] = {
      {101, 0, kKeyPrint, HotkeyResult::Taken},
      {102, kModControl | kModAlt, 'P', HotkeyResult::Ok},
      {103, 0, 999, HotkeyResult::NoSuchKey},
      {104, kModShift, kKeyF12, HotkeyResult::Ok},
  };
  for (const Case& c : cases) EXPECT_EQ(keys.Register(c.id, c.modifiers, c.key), c.want) << c.id;
  EXPECT_FALSE(desk.IsRegistered(101));
  EXPECT_TRUE(desk.IsRegistered(102));
  desk.SetHotkeysUnavailable(true);
  EXPECT_EQ(keys.Register(105, 0, 'A'), HotkeyResult::Unavailable);
}

TEST(FakeDesktopHotkeys, MadeKeysReachTheRegistrationWithExactlyItsModifiers) {
  FakeDesktop desk;
  DesktopServices s = desk.Services();
  std::vector<int> fired;
  s.hotkeys->OnHotkey = [&](int id) { fired.push_back(id); };
  ASSERT_EQ(s.hotkeys->Register(101, 0, kKeyPrint), HotkeyResult::Ok);
  ASSERT_EQ(s.hotkeys->Register(102, kModControl | kModAlt, 'P'), HotkeyResult::Ok);

  // Modifiers count only while made key events hold them down. A hotkey fires only when the held
  // set equals its modifiers exactly.
  s.input->Key(kKeyPrint, true);
  s.input->Key(kKeyPrint, false);
  s.input->Key('P', true);  // P alone is not Ctrl+Alt+P
  s.input->Key('P', false);
  for (int k : {kKeyControl, kKeyAlt, int('P')}) s.input->Key(k, true);
  for (int k : {int('P'), kKeyAlt, kKeyControl}) s.input->Key(k, false);
  s.input->Key(kKeyShift, true);
  s.input->Key(kKeyPrint, true);  // Shift+Print is not Print
  s.input->Key(kKeyPrint, false);
  s.input->Key(kKeyShift, false);
  EXPECT_EQ(fired, (std::vector<int>{101, 102}));
  // All 14 made events are recorded (2 + 2 + 3 + 3 + 4), including those that fired nothing.
  EXPECT_EQ(desk.KeyEvents().size(), 14u);

  // Registering an id again replaces its combination; after Unregister nothing fires.
  ASSERT_EQ(s.hotkeys->Register(101, 0, kKeyF1), HotkeyResult::Ok);
  // Print no longer fires 101. F1 fires it once, and nothing fires after Unregister.
  desk.PressHotkey(0, kKeyPrint);
  desk.PressHotkey(0, kKeyF1);
  s.hotkeys->Unregister(101);
  desk.PressHotkey(0, kKeyF1);
  EXPECT_EQ(fired, (std::vector<int>{101, 102, 101}));
}

TEST(FakeDesktopInput, UnavailableInjectorDoesNothing) {
  FakeDesktop desk;
  DesktopServices s = desk.Services();
  int fired = 0;
  s.hotkeys->OnHotkey = [&](int) { ++fired; };
  s.hotkeys->Register(101, 0, kKeyPrint);
  desk.SetInputUnavailable(true);
  // With the injector unavailable, neither keys nor wheel turns reach the hotkeys or the records.
  EXPECT_FALSE(s.input->Available());
  s.input->Key(kKeyPrint, true);
  s.input->Wheel(5);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(desk.KeyEvents().empty());
  EXPECT_TRUE(desk.WheelTurns().empty());
}

TEST(FakeDesktopInput, KeyScanFollowsThePlainLayoutAndTheScript) {
  FakeDesktop desk;
  InputInjector& in = *desk.Services().input;
  // By default a lowercase letter gives its uppercase key code with modifiers 0, and an uppercase
  // letter gives the same code with modifiers 1. A character outside the plain layout gives
  // nothing. SetKeyScan overrides a character or, with nullopt, removes it.
  EXPECT_EQ(in.KeyScan(U'c'), (KeyStroke{'C', 0}));
  EXPECT_EQ(in.KeyScan(U'C'), (KeyStroke{'C', 1}));
  EXPECT_EQ(in.KeyScan(U'7'), (KeyStroke{'7', 0}));
  EXPECT_EQ(in.KeyScan(U'€'), std::nullopt);
  desk.SetKeyScan(U'€', KeyStroke{'E', 6});
  desk.SetKeyScan(U'c', std::nullopt);
  EXPECT_EQ(in.KeyScan(U'€'), (KeyStroke{'E', 6}));
  EXPECT_EQ(in.KeyScan(U'c'), std::nullopt);
}

TEST(FakeDesktopWindows, WindowAtSkipsOwnAndHiddenWindowsAndGoneWindowsAnswerNothing) {
  FakeDesktop desk;
  DesktopWindows& w = *desk.Services().windows;
  const WindowId term = desk.AddWindow({"xterm", "shell", {0, 0, 400, 300}, {2, 20, 398, 298}});
  const WindowId hidden = desk.AddWindow({"gimp", "", {0, 0, 400, 300}, {0, 0, 400, 300}, false, false});
  const WindowId own = desk.AddWindow({"quorel", "Quorel", {100, 100, 200, 200}, {100, 100, 200, 200}, true});
  // Point (150, 150) lies inside all three frames, yet the answer is term. The window added with
  // the fifth field true and the one with the sixth field false are both passed over.
  EXPECT_EQ(w.WindowAt({150, 150}), term);
  EXPECT_EQ(w.WindowAt({500, 500}), kNoWindow);
  EXPECT_EQ(w.ClassName(term), "xterm");
  EXPECT_EQ(w.FrameRect(term), (Rect{0, 0, 400, 300}));
  EXPECT_EQ(w.ClientRect(term), (Rect{2, 20, 398, 298}));
  desk.RemoveWindow(term);
  // A removed window gives no hit, an empty class, no frame and a refused activation. A hidden
  // window can still be activated, and each activation is recorded.
  EXPECT_EQ(w.WindowAt({150, 150}), kNoWindow);
  EXPECT_EQ(w.ClassName(term), "");
  EXPECT_EQ(w.FrameRect(term), std::nullopt);
  EXPECT_FALSE(w.Activate(term));
  EXPECT_TRUE(w.Activate(hidden));
  EXPECT_EQ(w.ActiveWindow(), hidden);
  EXPECT_EQ(desk.Activations(), (std::vector<WindowId>{hidden}));
  (void)own;
}

TEST(FakeDesktopWatches, ClipboardAndPointerCallOnlyWhileRunning) {
  FakeDesktop desk;
  DesktopServices s = desk.Services();
  std::vector<bool> changes;
  // The flag passed to ChangeClipboard arrives as the callback's argument. Changes before Start or
  // after Stop are dropped.
  s.clipboard->OnChange = [&](bool own) { changes.push_back(own); };
  desk.ChangeClipboard(false);  // not watching yet
  s.clipboard->Start();
  s.clipboard->Start();  // a second start does not double the calls
  desk.ChangeClipboard(false);
  desk.ChangeClipboard(true);
  s.clipboard->Stop();
  desk.ChangeClipboard(false);
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));

  std::vector<Point> moves;
  // Stop without a running watch answers false. A move to the same point makes no call, and after
  // SetPointerWatchFails, Start answers false.
  EXPECT_FALSE(s.pointer->Stop());
  EXPECT_TRUE(s.pointer->Start([&](Point p) { moves.push_back(p); }));
  desk.MovePointer({3, 4});
  desk.MovePointer({3, 4});  // no movement, no call
  desk.MovePointer({5, 4});
  EXPECT_TRUE(s.pointer->Stop());
  desk.MovePointer({9, 9});
  EXPECT_EQ(moves, (std::vector<Point>{{3, 4}, {5, 4}}));
  desk.SetPointerWatchFails(true);
  EXPECT_FALSE(s.pointer->Start([](Point) {}));
}

TEST(FakeDesktopBrowser, AnswersTheScriptedAddressPerService) {
  FakeDesktop desk;
  desk.SetBrowserAddress("IExplore", "http://example.org/");
  BrowserAddress& b = *desk.Services().browser;
  EXPECT_EQ(b.CurrentAddress("IExplore"), "http://example.org/");
  // A service with no scripted address answers empty. Every request is recorded in order, answered
  // or not.
  EXPECT_EQ(b.CurrentAddress("Netscape"), "");
  EXPECT_EQ(desk.BrowserRequests(), (std::vector<std::string>{"IExplore", "Netscape"}));
}

}  // namespace
