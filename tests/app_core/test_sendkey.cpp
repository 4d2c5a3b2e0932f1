// The key sender against the scripted desktop: each key string gives exactly the presses and releases
// in the order the desktop sees them, bad strings raise their error, and nothing spills into the next
// string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/sendkey.h"
#include "framework/exceptions.h"
#include "platform/fakedesktop.h"
#include "platform/keys.h"

using namespace quorel;
namespace pk = quorel::platform;
using Events = std::vector<pk::FakeDesktop::KeyEvent>;

namespace {

pk::FakeDesktop::KeyEvent D(int key) { return {key, true}; }
pk::FakeDesktop::KeyEvent U(int key) { return {key, false}; }
// A key pressed and released.
Events Tap(int key) { return {D(key), U(key)}; }
Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr int kShift = pk::kKeyShift;
constexpr int kCtrl = pk::kKeyControl;
constexpr int kAlt = pk::kKeyAlt;
constexpr int kAltGr = pk::kKeyAltGr;
// Keys of the scripted layout that no virtual-key code names.
constexpr int kBraceKey = pk::kLayoutKeyBase + 34;
constexpr int kCaretKey = pk::kLayoutKeyBase + 15;
constexpr int kBackslashKey = pk::kLayoutKeyBase + 20;
constexpr int kBarKey = pk::kLayoutKeyBase + 94;

// The scripted layout's letters and digits, plus a few keys with Shift and AltGr.
void ScriptLayout(pk::FakeDesktop& desk) {
  desk.SetKeyScan(U'{', pk::KeyStroke{kBraceKey, 1});
  desk.SetKeyScan(U'^', pk::KeyStroke{kCaretKey, 1});
  desk.SetKeyScan(U'\\', pk::KeyStroke{kBackslashKey, 6});  // AltGr, as on a German keyboard
  desk.SetKeyScan(U'|', pk::KeyStroke{kBarKey, 7});
}

class SendKeyTest : public ::testing::Test {
protected:
  void SetUp() override {
    TSendKey::SetTokensOnly(false);
    ScriptLayout(desk);
  }
  void TearDown() override { TSendKey::SetTokensOnly(false); }

  pk::FakeDesktop desk;
  pk::DesktopServices services = desk.Services();
  TSendKey sender{services.input, services.windows};
};

struct TypingCase {
  const char* keys;
  bool tokensOnly;
  Events expected;
};

}  // namespace

TEST_F(SendKeyTest, StringsGivePressesAndReleasesInOrder) {
  const TypingCase cases[] = {
      {"{PRTSC}", false, Tap(pk::kKeyPrint)},
      {"^c", false, Events{D(kCtrl)} + Tap('C') + Events{U(kCtrl)}},
      {"@{F4}", false, Events{D(kAlt)} + Tap(115) + Events{U(kAlt)}},
      // A pending Shift is pressed twice and released twice.
      {"~a", false, Events{D(kShift), D(kShift)} + Tap('A') + Events{U(kShift), U(kShift)}},
      {"aB1", false, Tap('A') + Events{D(kShift)} + Tap('B') + Events{U(kShift)} + Tap('1')},
      // The modifier names set a modifier only in capitals; otherwise the key is pressed alone.
      {"{alt}", false, Tap(kAlt)},
      {"{MENU}", false, Tap(kAlt)},
      {"{CTRL}{ALT}{DEL}", false, Events{D(kAlt), D(kCtrl)} + Tap(pk::kKeyDelete) + Events{U(kCtrl), U(kAlt)}},
      {"{SHIFT}{end}", false, Events{D(kShift), D(kShift)} + Tap(pk::kKeyEnd) + Events{U(kShift), U(kShift)}},
      {"{l}{R}{dn}{ESC}{bksp}", false,
       Tap(pk::kKeyLeft) + Tap(pk::kKeyRight) + Tap(pk::kKeyDown) + Tap(pk::kKeyEscape) + Tap(pk::kKeyBackspace)},
      // A modifier holds for the next key only; Ctrl keeps a capital from being shifted.
      {"^ab", false, Events{D(kCtrl)} + Tap('A') + Events{U(kCtrl)} + Tap('B')},
      {"^A", false, Events{D(kCtrl)} + Tap('A') + Events{U(kCtrl)}},
      // The third level is reached through AltGr, never through Ctrl and Alt.
      {"\\", false, Events{D(kAltGr)} + Tap(kBackslashKey) + Events{U(kAltGr)}},
      {"|", false, Events{D(kShift), D(kAltGr), D(kShift)} + Tap(kBarKey) + Events{U(kShift), U(kShift), U(kAltGr)}},
      {"{", false, Events{D(kShift)} + Tap(kBraceKey) + Events{U(kShift)}},
      // Characters that no key of the layout types are skipped, with the modifier meant for them.
      {"a\xE2\x82\xAC" "b", false, Tap('A') + Tap('B')},
      {"^\xC3\xA9" "b", false, Tap('B')},
      {"a\xFF" "b", false, Tap('A') + Tap('B')},
      {"^c", true, Events{D(kShift)} + Tap(kCaretKey) + Events{U(kShift)} + Tap('C')},
  };
  for (const TypingCase& c : cases) {
    pk::FakeDesktop fresh;
    ScriptLayout(fresh);
    TSendKey::SetTokensOnly(c.tokensOnly);
    TSendKey s(fresh.Services().input);
    EXPECT_EQ(s.SendKeys(c.keys), 0) << c.keys;
    EXPECT_EQ(fresh.KeyEvents(), c.expected) << c.keys;
  }
}

TEST_F(SendKeyTest, BadStringsRaiseAndLeaveNoModifierPending) {
  struct Case {
    const char* keys;
    const char* error;
    Events typedBefore;
  };
  const Case cases[] = {
      {"{ABCDEFG}", "Invalid token", {}},
      {"{ABCDEFGH}", "No Closing brackets", {}},
      {"x{F4", "No Closing brackets", Tap('X')},
      {"{}", "Invalid token", {}},
      {"a}b", "Invalid token", Tap('A')},
      {"}}", "Invalid token", {}},
      {"^@~{NOPE}", "Invalid token", {}},
      {"{ALT}{SHIFT}{F13}", "Invalid token", {}},
  };
  for (const Case& c : cases) {
    pk::FakeDesktop fresh;
    TSendKey s(fresh.Services().input);
    try {
      s.SendKeys(c.keys);
      ADD_FAILURE() << c.keys << " raised nothing";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error) << c.keys;
    }
    EXPECT_EQ(fresh.KeyEvents(), c.typedBefore) << c.keys;
    // The next string starts without the modifiers the bad one left pending.
    s.SendKeys("c");
    EXPECT_EQ(fresh.KeyEvents(), c.typedBefore + Tap('C')) << c.keys;
  }
}

TEST_F(SendKeyTest, EmptyStringTypesNothingAndAnswersMinusOne) {
  EXPECT_EQ(sender.SendKeys(""), -1);
  sender.UseDll = true;  // the library is never there: the sender types itself
  EXPECT_EQ(sender.SendKeys(""), -1);
  EXPECT_EQ(sender.SendKeys("{TAB}"), 0);
  EXPECT_EQ(desk.KeyEvents(), Tap(pk::kKeyTab));
}

// The first entry of the table wins; unknown names and names longer than a token answer 0.
TEST_F(SendKeyTest, TokenTableLooksUpWithoutCase) {
  const std::pair<const char*, int> cases[] = {
      {"ctrl", kCtrl},          {"Alt", kAlt},           {"SHIFT", kShift},      {"space", pk::kKeySpace},
      {"F1", 112},              {"f12", 123},            {"Insert", pk::kKeyInsert}, {"DELETE", pk::kKeyDelete},
      {"del", pk::kKeyDelete},  {"HOME", pk::kKeyHome},  {"PGUP", pk::kKeyPageUp}, {"pgdn", pk::kKeyPageDown},
      {"ENTER", pk::kKeyEnter}, {"prtsc", pk::kKeyPrint}, {"escape", pk::kKeyEscape}, {"UP", pk::kKeyUp},
      {"DOWN", pk::kKeyDown},   {"F13", 0},              {"", 0},                {"PRINTSCREEN", 0},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(TSendKey::LookupToken(name), key) << name;
}

// Pending modifiers belong to the process: a string ending in "^" makes the next string's first key,
// sent by another sender, a Ctrl key.
TEST_F(SendKeyTest, PendingModifiersAreSharedBySenders) {
  TSendKey other(services.input);
  sender.SendKeys("^");
  other.SendKeys("v");
  EXPECT_EQ(desk.KeyEvents(), Events{D(kCtrl)} + Tap('V') + Events{U(kCtrl)});
}

// SendKeysTo brings its window to the front before typing; without a window it types where the
// keyboard is.
TEST_F(SendKeyTest, SendKeysToActivatesTheWindowFirst) {
  const pk::WindowId editor = desk.AddWindow({"gedit", "notes", {0, 0, 100, 100}, {0, 10, 100, 100}});
  const pk::WindowId other = desk.AddWindow({"xterm", "shell", {0, 0, 50, 50}, {0, 10, 50, 50}});
  desk.SetActiveWindow(other);
  sender.SendKeysTo("{F5}", editor);
  EXPECT_EQ(desk.Activations(), std::vector<pk::WindowId>{editor});
  EXPECT_EQ(services.windows->ActiveWindow(), editor);
  EXPECT_EQ(desk.KeyEvents(), Tap(116));

  sender.SendKeysTo("1", pk::kNoWindow);
  EXPECT_EQ(desk.Activations().size(), 1u);
  EXPECT_EQ(desk.KeyEvents(), Tap(116) + Tap('1'));
}

// With no desktop input the sender types nothing and raises nothing.
TEST_F(SendKeyTest, NoInjectorTypesNothing) {
  TSendKey none(nullptr);
  EXPECT_EQ(none.SendKeys("^c{PRTSC}"), 0);
  desk.SetInputUnavailable(true);
  EXPECT_EQ(sender.SendKeys("abc"), 0);
  EXPECT_TRUE(desk.KeyEvents().empty());
}
