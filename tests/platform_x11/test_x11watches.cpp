// The clipboard watch and the pointer watch on a real X server, with the Qt application on it as in
// the program: another client's clipboard change is told once and not as ours (also after the server
// refused a copy of ours), our own change as ours; the program's own changes take right after another
// client's copy; the active window's changes are told; pointer movements are told, standing still is
// not.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/x11/x11session.h"
#include "platform/x11/x11watches.h"
#include "support/testdirs.h"
#include "support/xserver.h"
#include "x11testing.h"

using namespace quorel;
using namespace quorel::platform;
using quorel::testing::PumpUntil;

namespace {

// One display and one Qt application on it for the whole program.
struct GuiOnDisplay {
  TXServer server{"320x240x24"};
  std::unique_ptr<QGuiApplication> app;
  GuiOnDisplay() {
    if (!server.Running()) return;
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
};

GuiOnDisplay& Gui() {
  static GuiOnDisplay gui;
  return gui;
}

// Another program taking the CLIPBOARD selection.
struct OtherClient {
  xcb_connection_t* c;
  xcb_window_t window;
  explicit OtherClient(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
  }
  ~OtherClient() { xcb_disconnect(c); }
  void TakeClipboard() {
    xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
    xcb_set_selection_owner(c, window, a->atom, XCB_CURRENT_TIME);
    std::free(a);
    xcb_flush(c);
  }
};

TEST(X11Watches, ClipboardChangesAreToldOnceAndOursAreMarked) {
  GuiOnDisplay& gui = Gui();
  ASSERT_TRUE(gui.app);
  auto session = X11Session::Open(gui.server.Display());
  QtClipboardWatch watch(*session);
  std::vector<bool> changes;
  watch.OnChange = [&](bool own) { changes.push_back(own); };
  watch.Start();
  watch.Start();  // once only
  EXPECT_TRUE(watch.Running());

  OtherClient other(gui.server.Display());
  other.TakeClipboard();
  ASSERT_TRUE(PumpUntil([&] { return !changes.empty(); }));
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(changes, (std::vector<bool>{false}));

  QGuiApplication::clipboard()->setText("ours");
  ASSERT_TRUE(PumpUntil([&] { return changes.size() == 2; }));
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));

  watch.Stop();
  EXPECT_FALSE(watch.Running());
  other.TakeClipboard();
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(changes.size(), 2u);

  // Qt asks for the clipboard with the time of the last event it handled; when another program copied
  // later the server refuses, yet Qt's own record says the clipboard is ours. The changes other programs
  // make from then on are still told as theirs.
  watch.Start();
  other.TakeClipboard();
  QGuiApplication::clipboard()->setText("refused");  // before Qt has seen the other program's copy
  ASSERT_TRUE(PumpUntil([&] { return changes.size() > 2; }));
  PumpUntil([] { return false; }, 200);
  changes.clear();
  other.TakeClipboard();
  ASSERT_TRUE(PumpUntil([&] { return !changes.empty(); }));
  EXPECT_EQ(changes, (std::vector<bool>{false}));
}

// The program's own write and emptying take although another program copied just before, later than
// any event Qt has seen (Qt alone would be refused); an emptying that May refuses leaves the newer copy.
TEST(X11Watches, OwnChangesTakeAfterAnotherProgramsCopy) {
  GuiOnDisplay& gui = Gui();
  ASSERT_TRUE(gui.app);
  auto session = X11Session::Open(gui.server.Display());
  QtClipboardWatch watch(*session);
  OtherClient other(gui.server.Display());
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (int round = 0; round < 3; ++round) {
    // Qt has handled every event so far; the other program's copy comes later than all of them.
    PumpUntil([] { return false; }, 100);
    other.TakeClipboard();
    EXPECT_TRUE(watch.OwnChange([&] { clipboard->setText("ours"); }, false, {})) << round;
    EXPECT_TRUE(watch.Owner().own) << round;
    PumpUntil([] { return false; }, 100);
    other.TakeClipboard();
    EXPECT_TRUE(watch.OwnChange([&] { clipboard->clear(); }, true, {})) << round;
    EXPECT_EQ(watch.Owner().window, kNoWindow) << round;
  }
  other.TakeClipboard();
  std::vector<ClipboardOwner> asked;
  EXPECT_FALSE(watch.OwnChange([&] { clipboard->clear(); }, true, [&](const ClipboardOwner& owner) {
    asked.push_back(owner);
    return false;
  }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].window, other.window);
  EXPECT_FALSE(asked[0].own);
  EXPECT_EQ(watch.Owner().window, other.window);
}

// A copy's owner tells the program that made it: two windows of one client are one program, a window
// of another client is not.
TEST(X11Watches, WindowsOfOneClientAreOneProgram) {
  GuiOnDisplay& gui = Gui();
  ASSERT_TRUE(gui.app);
  auto session = X11Session::Open(gui.server.Display());
  QtClipboardWatch watch(*session);
  OtherClient one(gui.server.Display());
  OtherClient two(gui.server.Display());
  const xcb_window_t sibling = xcb_generate_id(one.c);
  xcb_create_window(one.c, XCB_COPY_FROM_PARENT, sibling, xcb_setup_roots_iterator(xcb_get_setup(one.c)).data->root, 0,
                    0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_flush(one.c);
  EXPECT_TRUE(watch.SameProgram(one.window, sibling));
  EXPECT_FALSE(watch.SameProgram(one.window, two.window));
  EXPECT_FALSE(watch.SameProgram(one.window, kNoWindow));
}

// While the watch runs, each change of the desktop's active window is told once; a window manager
// writing the same window again tells nothing.
TEST(X11Watches, ActiveWindowChangesAreTold) {
  GuiOnDisplay& gui = Gui();
  ASSERT_TRUE(gui.app);
  auto session = X11Session::Open(gui.server.Display());
  QtClipboardWatch watch(*session);
  OtherClient wm(gui.server.Display());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(wm.c)).data->root;
  xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(wm.c, xcb_intern_atom(wm.c, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
  ASSERT_TRUE(a);
  const xcb_atom_t active = a->atom;
  std::free(a);
  const auto setActive = [&](xcb_window_t window) {
    xcb_change_property(wm.c, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_flush(wm.c);
  };
  setActive(XCB_NONE);
  int told = 0;
  watch.OnActivation = [&] { ++told; };
  watch.Start();
  setActive(wm.window);
  ASSERT_TRUE(PumpUntil([&] { return told == 1; }));
  setActive(wm.window);
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(told, 1);
  setActive(XCB_NONE);
  ASSERT_TRUE(PumpUntil([&] { return told == 2; }));
  watch.Stop();
  setActive(wm.window);
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(told, 2);
}

TEST(X11Watches, PointerMovementsAreTold) {
  GuiOnDisplay& gui = Gui();
  ASSERT_TRUE(gui.app);
  auto session = X11Session::Open(gui.server.Display());
  X11PointerWatch watch(*session);
  std::vector<Point> moves;
  EXPECT_FALSE(watch.Stop());
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "10", "10"}), 0);
  ASSERT_TRUE(watch.Start([&](Point p) { moves.push_back(p); }));
  PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(moves.empty());  // standing still
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "120", "80"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return !moves.empty(); }));
  EXPECT_EQ(moves.back(), (Point{120, 80}));
  EXPECT_TRUE(watch.Stop());
  const size_t told = moves.size();
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "200", "100"}), 0);
  PumpUntil([] { return false; }, 150);
  EXPECT_EQ(moves.size(), told);
}

}  // namespace
