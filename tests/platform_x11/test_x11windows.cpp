// The desktop's windows on a real X server, checked against xwininfo, xprop and xdotool: with openbox
// (EWMH) and on a bare server without a window manager.
#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <stdexcept>

#include "platform/x11/x11session.h"
#include "platform/x11/x11windows.h"
#include "support/testdirs.h"
#include "support/xserver.h"
#include "x11testing.h"

using namespace quorel;
using namespace quorel::platform;

namespace {

int Field(const std::string& text, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(label + ":\\s*(-?\\d+)"))) return -1000000;
  return std::stoi(m[1]);
}

// A window's inside as xwininfo tells it (xwininfo's corner lies outside the window's border).
Rect XwininfoRect(WindowId id) {
  std::string out;
  RunProgram({"xwininfo", "-id", std::to_string(id)}, &out);
  const int border = Field(out, "Border width");
  const int x = Field(out, "Absolute upper-left X") + border, y = Field(out, "Absolute upper-left Y") + border;
  return {x, y, x + Field(out, "Width"), y + Field(out, "Height")};
}

// The window manager's frame around a client: its ancestor just below the root.
WindowId FrameOf(WindowId id) {
  for (int i = 0; i < 8; ++i) {
    std::string out;
    RunProgram({"xwininfo", "-children", "-id", std::to_string(id)}, &out);
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"))) return 0;
    if (m[2].matched) return id;
    id = std::strtoul(m[1].str().c_str(), nullptr, 16);
  }
  return 0;
}

WindowId XpropActiveWindow() {
  std::string out;
  RunProgram({"xprop", "-root", "_NET_ACTIVE_WINDOW"}, &out);
  const size_t hash = out.find("# ");
  return hash == std::string::npos ? 0 : std::strtoul(out.c_str() + hash + 2, nullptr, 16);
}

// A top-level window of this process (as the program's own windows are: _NET_WM_PID is ours).
xcb_window_t MakeOwnWindow(X11Session& s, const Rect& r) {
  xcb_connection_t* c = s.Connection();
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[] = {s.Screen()->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s.Root(), int16_t(r.left), int16_t(r.top), uint16_t(r.Width()),
                    uint16_t(r.Height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s.Screen()->root_visual, XCB_CW_BACK_PIXEL,
                    values);
  const uint32_t pid = uint32_t(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, s.Atom().netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 3, "own");
  // The place is the user's choice (USPosition, USSize), so the window manager keeps it.
  uint32_t hints[18] = {1 | 2, uint32_t(r.left), uint32_t(r.top), uint32_t(r.Width()), uint32_t(r.Height())};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  xcb_map_window(c, w);
  xcb_flush(c);
  return w;
}

bool Viewable(WindowId id) {
  std::string out;
  RunProgram({"xwininfo", "-id", std::to_string(id)}, &out);
  return out.find("IsViewable") != std::string::npos;
}

struct Desktop {
  std::unique_ptr<TXServer> server = std::make_unique<TXServer>("640x480x24");
  std::unique_ptr<X11Session> session;
  std::unique_ptr<X11DesktopWindows> windows;
  WindowId alpha = 0, beta = 0;

  explicit Desktop(bool withWindowManager) {
    quorel::testing::CoreApp();
    if (!server->Running()) return;
    if (withWindowManager && !server->StartOpenbox()) return;
    server->Spawn({"xterm", "-T", "alpha", "-geometry", "40x10+20+30"});
    server->Spawn({"xterm", "-class", "Quotest", "-T", "beta", "-geometry", "30x8+300+200"});
    alpha = server->WaitForWindow("alpha");
    beta = server->WaitForWindow("beta");
    if (!alpha || !beta) return;
    session = X11Session::Open(server->Display());
    windows = std::make_unique<X11DesktopWindows>(*session);
  }
};

TEST(X11Session, AnUnreachableDisplayIsNamedInTheError) {
  try {
    X11Session::Open(":4999");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot open the X display :4999.");
  }
}

TEST(X11Windows, NamesPlacesAndActivationFollowTheWindowManager) {
  Desktop d(true);
  ASSERT_TRUE(d.windows);
  X11DesktopWindows& w = *d.windows;
  EXPECT_EQ(w.ClassName(d.alpha), "XTerm");
  EXPECT_EQ(w.ClassName(d.beta), "Quotest");
  EXPECT_EQ(w.Title(d.alpha), "alpha");
  ASSERT_EQ(RunProgram({"xdotool", "set_window", "--name", "Grüße", std::to_string(d.beta)}), 0);
  EXPECT_EQ(w.Title(d.beta), "Grüße");

  for (WindowId id : {d.alpha, d.beta}) {
    EXPECT_EQ(w.ClientRect(id), XwininfoRect(id));
    const WindowId frame = FrameOf(id);
    ASSERT_NE(frame, 0u);
    ASSERT_NE(frame, id);  // openbox framed it
    EXPECT_EQ(w.FrameRect(id), XwininfoRect(frame));
  }

  for (WindowId id : {d.alpha, d.beta, d.alpha}) {
    ASSERT_TRUE(w.Activate(id));
    EXPECT_TRUE(WaitUntil([&] { return XpropActiveWindow() == id; })) << id;
    EXPECT_EQ(w.ActiveWindow(), id);
  }
  EXPECT_FALSE(w.Activate(0x7ffffff));  // no such window

  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "33", "44"}), 0);
  EXPECT_EQ(w.Pointer(), (Point{33, 44}));
}

TEST(X11Windows, WindowAtFindsTheClientUnderThePointNeverOurs) {
  Desktop d(true);
  ASSERT_TRUE(d.windows);
  X11DesktopWindows& w = *d.windows;
  const Rect a = *w.FrameRect(d.alpha);
  EXPECT_EQ(w.WindowAt({a.left + 3, a.top + 3}), d.alpha);  // on the title bar
  EXPECT_EQ(w.WindowAt({a.left + 40, a.bottom - 10}), d.alpha);
  const Rect b = *w.ClientRect(d.beta);
  EXPECT_EQ(w.WindowAt({b.left + 5, b.top + 5}), d.beta);
  EXPECT_EQ(w.WindowAt({630, 10}), kNoWindow);  // bare desktop

  // Our own window over alpha is looked through.
  const xcb_window_t own = MakeOwnWindow(*d.session, {a.left + 10, a.top + 30, a.left + 110, a.top + 90});
  ASSERT_TRUE(WaitUntil([&] { return !d.session->Property(own, d.session->Atom().wmState).empty() && Viewable(own); }));
  const Rect o = *w.ClientRect(own);
  ASSERT_TRUE(a.Contains({o.left + 20, o.top + 20}));
  EXPECT_EQ(w.WindowAt({o.left + 20, o.top + 20}), d.alpha);
}

TEST(X11Windows, WaitOwnWindowsGoneReturnsOnceOursAreHidden) {
  Desktop d(true);
  ASSERT_TRUE(d.windows);
  d.windows->WaitOwnWindowsGone();  // none of ours shows: at once
  const xcb_window_t own = MakeOwnWindow(*d.session, {100, 100, 300, 200});
  ASSERT_TRUE(WaitUntil([&] { return Viewable(own); }));
  // Another program minimises it a little later, as the window manager does after our request.
  d.server->Spawn({"sh", "-c", "sleep 0.3; xdotool windowminimize " + std::to_string(own)});
  d.windows->WaitOwnWindowsGone();
  EXPECT_FALSE(Viewable(own));

  // A window that never goes does not hold the caller for more than about a second.
  const xcb_window_t stays = MakeOwnWindow(*d.session, {100, 100, 300, 200});
  ASSERT_TRUE(WaitUntil([&] { return Viewable(stays); }));
  d.windows->WaitOwnWindowsGone();
  EXPECT_TRUE(Viewable(stays));
}

TEST(X11Windows, WithoutWindowManagerFocusAndTopLevelsStandIn) {
  Desktop d(false);
  ASSERT_TRUE(d.windows);
  X11DesktopWindows& w = *d.windows;
  EXPECT_EQ(w.FrameRect(d.alpha), w.ClientRect(d.alpha));
  EXPECT_EQ(w.ClientRect(d.alpha), XwininfoRect(d.alpha));

  ASSERT_TRUE(w.Activate(d.beta));
  std::string out;
  ASSERT_TRUE(WaitUntil([&] {
    RunProgram({"xdotool", "getwindowfocus"}, &out);
    return std::strtoul(out.c_str(), nullptr, 10) == d.beta;
  }));
  EXPECT_EQ(w.ActiveWindow(), d.beta);

  // Focus on a child window (xterm's text area) counts as its top-level window.
  xcb_connection_t* c = d.session->Connection();
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(d.alpha)), nullptr), &std::free);
  ASSERT_TRUE(tree && xcb_query_tree_children_length(tree.get()) > 0);
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_query_tree_children(tree.get())[0], XCB_CURRENT_TIME);
  xcb_flush(c);
  EXPECT_TRUE(WaitUntil([&] { return w.ActiveWindow() == d.alpha; }));

  const Rect a = *w.ClientRect(d.alpha);
  EXPECT_EQ(w.WindowAt({a.left + 5, a.top + 5}), d.alpha);
}

}  // namespace
