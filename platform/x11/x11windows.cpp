/*
 * Answers questions about the X desktop's windows over the session's connection: which window is
 * active, a window's class, title and rectangles, the pointer, the window under a point, and own
 * windows in stacking order; it also activates a window and waits for own windows to disappear.
 * Each public method checks session_.Usable() first and calls session_.AfterReplies() after its
 * requests. The private helpers do neither and leave that to their callers. HasEwmhWindowManager
 * chooses between the window manager's EWMH properties and plain focus and stacking requests.
 */
#include "platform/x11/x11windows.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace quorel::platform {
namespace {


// How deep below a top-level window a client window is looked for (frame, border, client).
constexpr int kClientSearchDepth = 4;
// WaitOwnWindowsGone re-checks own windows at this pace.
constexpr auto kOwnWindowsPoll = std::chrono::milliseconds(10);
// After a wait that looped at least once, the program pauses this long more, cut short so that the
// whole wait stays within kOwnWindowsLimit.
constexpr auto kRepaintPause = std::chrono::milliseconds(100);
// The whole wait never runs past this, even if an own window keeps showing.
constexpr auto kOwnWindowsLimit = std::chrono::milliseconds(1000);
// The source given with an activation request: a pager, which window managers always obey.
constexpr uint32_t kActivateSourcePager = 2;

// Each byte is taken as a Latin-1 code point: below 0x80 it is copied, otherwise it becomes two
// UTF-8 bytes, e.g. 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The first string of a list of zero-ended strings, without the zero.
std::string FirstString(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

// A missing check property reads as 0, which counts as no EWMH window manager.
bool X11DesktopWindows::HasEwmhWindowManager() {
  const X11Session::Atoms& a = session_.Atom();
  const uint32_t check = session_.CardinalProperty(session_.Root(), a.netSupportingWmCheck, 0);
  // The window manager's check window names itself; a stale property from a manager that has ended does not.
  return check && session_.CardinalProperty(check, a.netSupportingWmCheck, 0) == check;
}

bool X11DesktopWindows::HasWmState(xcb_window_t window) {
  return !session_.Property(window, session_.Atom().wmState).empty();
}

// Breadth-first search: depth 0 tests the top-level itself, and each further level holds all
// children of the previous one. The first window carrying WM_STATE wins; XCB_NONE comes back if
// none is found within kClientSearchDepth levels. A window whose tree query fails is skipped.
xcb_window_t X11DesktopWindows::ClientOf(xcb_window_t topLevel) {
  xcb_connection_t* c = session_.Connection();
  std::vector<xcb_window_t> level{topLevel};
  for (int depth = 0; depth < kClientSearchDepth && !level.empty(); ++depth) {
    std::vector<xcb_window_t> next;
    for (xcb_window_t w : level) {
      if (HasWmState(w)) return w;
      XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
      if (!tree) continue;
      const xcb_window_t* kids = xcb_query_tree_children(tree.get());
      next.insert(next.end(), kids, kids + xcb_query_tree_children_length(tree.get()));
    }
    level = std::move(next);
  }
  return XCB_NONE;
}

// Walks up the parents until a window carries WM_STATE or is a direct child of the root. A failed
// tree query, such as for a destroyed window, ends the walk with XCB_NONE.
xcb_window_t X11DesktopWindows::TopLevelOf(xcb_window_t window) {
  xcb_connection_t* c = session_.Connection();
  xcb_window_t w = window;
  for (;;) {
    if (HasWmState(w)) return w;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree) return XCB_NONE;
    if (tree->parent == session_.Root() || tree->parent == XCB_NONE) return w;
    w = tree->parent;
  }
}

// A window without _NET_WM_PID reads as 0 and so never counts as own.
bool X11DesktopWindows::IsOwn(xcb_window_t client) {
  return session_.CardinalProperty(client, session_.Atom().netWmPid, 0) == uint32_t(getpid());
}

WindowId X11DesktopWindows::ActiveWindow() {
  if (!session_.Usable()) return kNoWindow;
  WindowId result = kNoWindow;
  if (HasEwmhWindowManager()) {
    result = session_.CardinalProperty(session_.Root(), session_.Atom().netActiveWindow, 0);
  } else {
    xcb_connection_t* c = session_.Connection();
    XcbReply<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // PointerRoot, None and the root itself name no window, so the result stays kNoWindow for
    // them.
    if (f && f->focus != XCB_NONE && f->focus != XCB_INPUT_FOCUS_POINTER_ROOT && f->focus != session_.Root())
      result = TopLevelOf(f->focus);
  }
  session_.AfterReplies();
  return result;
}

// For example, "xterm\0XTerm\0" gives "XTerm"; a value with no zero gives "".
std::string X11DesktopWindows::ClassName(WindowId window) {
  if (!session_.Usable() || !window) return {};
  // WM_CLASS holds the instance name and then the class name, each ended by a zero.
  const std::string v = session_.Property(xcb_window_t(window), session_.Atom().wmClass);
  session_.AfterReplies();
  const size_t end = v.find('\0');
  return end == std::string::npos ? std::string() : FirstString(v.substr(end + 1));
}

std::string X11DesktopWindows::Title(WindowId window) {
  if (!session_.Usable() || !window) return {};
  const X11Session::Atoms& a = session_.Atom();
  // _NET_WM_NAME is read first; only when it is empty does WM_NAME serve, converted from Latin-1
  // unless its type is UTF8_STRING.
  std::string title = FirstString(session_.Property(xcb_window_t(window), a.netWmName));
  if (title.empty()) {
    xcb_atom_t type = XCB_NONE;
    title = FirstString(session_.Property(xcb_window_t(window), a.wmName, &type));
    if (type != a.utf8String) title = Latin1ToUtf8(title);
  }
  session_.AfterReplies();
  return title;
}

std::optional<Rect> X11DesktopWindows::ClientRect(WindowId window) {
  if (!session_.Usable() || !window) return std::nullopt;
  xcb_connection_t* c = session_.Connection();
  const xcb_window_t w = xcb_window_t(window);
  // Both requests go out before either reply is awaited, so they share one round trip.
  auto gc = xcb_get_geometry(c, w);
  auto tc = xcb_translate_coordinates(c, w, session_.Root(), 0, 0);
  XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, gc, nullptr));
  XcbReply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(c, tc, nullptr));
  session_.AfterReplies();
  if (!g || !t) return std::nullopt;
  // Translating (0,0) gives the window's inner origin on the root, so the border is left out;
  // right and bottom are origin plus size.
  return Rect{t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height};
}

std::optional<Rect> X11DesktopWindows::FrameRect(WindowId window) {
  std::optional<Rect> r = ClientRect(window);
  if (!r) return r;
  // Left, right, top and bottom widths of the window manager's frame.
  const std::string v = session_.Property(xcb_window_t(window), session_.Atom().netFrameExtents);
  session_.AfterReplies();
  // Four 32-bit values are needed; with fewer bytes the client rectangle is returned as it is.
  // Example: client 100,100–500,400 with extents 1,1,30,1 gives 99,70–501,401.
  if (v.size() >= 16) {
    uint32_t e[4];
    std::memcpy(e, v.data(), 16);
    r->left -= int(e[0]);
    r->right += int(e[1]);
    r->top -= int(e[2]);
    r->bottom += int(e[3]);
  }
  return r;
}

Point X11DesktopWindows::Pointer() {
  if (!session_.Usable()) return {};
  xcb_connection_t* c = session_.Connection();
  XcbReply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, session_.Root()), nullptr));
  session_.AfterReplies();
  return p ? Point{p->root_x, p->root_y} : Point{};
}

WindowId X11DesktopWindows::WindowAt(Point point) {
  if (!session_.Usable()) return kNoWindow;
  xcb_connection_t* c = session_.Connection();
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, session_.Root()), nullptr));
  if (!tree) return kNoWindow;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int n = xcb_query_tree_children_length(tree.get());
  // Ask for every top-level window's state and place at once; the list runs from bottom to top.
  std::vector<xcb_get_window_attributes_cookie_t> ac(n);
  std::vector<xcb_get_geometry_cookie_t> gc(n);
  for (int i = 0; i < n; ++i) {
    ac[i] = xcb_get_window_attributes(c, kids[i]);
    gc[i] = xcb_get_geometry(c, kids[i]);
  }
  std::vector<XcbReply<xcb_get_window_attributes_reply_t>> attrs(n);
  std::vector<XcbReply<xcb_get_geometry_reply_t>> geoms(n);
  for (int i = 0; i < n; ++i) {
    attrs[i].reset(xcb_get_window_attributes_reply(c, ac[i], nullptr));
    geoms[i].reset(xcb_get_geometry_reply(c, gc[i], nullptr));
  }
  WindowId result = kNoWindow;
  // Walks from the top of the stack down and stops at the first hit. Own windows and
  // override-redirect windows without a client leave result empty, so the search goes on to the
  // windows beneath them.
  for (int i = n - 1; i >= 0 && result == kNoWindow; --i) {
    const auto& a = attrs[i];
    const auto& g = geoms[i];
    if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
    // The geometry's width and height exclude the border on both sides, so 2×border is added: a
    // 100-wide window with a 2-pixel border covers x to x+104.
    const int outer = 2 * g->border_width;
    if (!Rect{g->x, g->y, g->x + g->width + outer, g->y + g->height + outer}.Contains(point)) continue;
    xcb_window_t client = ClientOf(kids[i]);
    // Menus, tooltips and other override-redirect windows are nobody's client window.
    if (!client && !a->override_redirect) client = kids[i];
    if (client && !IsOwn(client)) result = client;
  }
  session_.AfterReplies();
  return result;
}

bool X11DesktopWindows::Activate(WindowId window) {
  if (!session_.Usable() || !window) return false;
  xcb_connection_t* c = session_.Connection();
  const xcb_window_t w = xcb_window_t(window);
  // The geometry request only shows that the window still exists; a destroyed id returns false
  // before any message is sent.
  XcbReply<xcb_get_geometry_reply_t> alive(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
  if (!alive) {
    session_.AfterReplies();
    return false;
  }
  if (HasEwmhWindowManager()) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = session_.Atom().netActiveWindow;
    m.data.data32[0] = kActivateSourcePager;
    m.data.data32[1] = XCB_CURRENT_TIME;
    // The requester's currently active window, as the EWMH activation message carries it.
    m.data.data32[2] = session_.CardinalProperty(session_.Root(), session_.Atom().netActiveWindow, 0);
    // Sent to the root with the substructure masks, so the window manager, which selects redirect
    // there, receives it.
    xcb_send_event(c, 0, session_.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
  } else {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    const xcb_window_t top = TopLevelOf(w);
    // Raises the top-level ancestor (a child alone would be raised only inside its parent); falls
    // back to the window itself when the walk fails.
    xcb_configure_window(c, top ? top : w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  }
  xcb_flush(c);
  session_.AfterReplies();
  return true;
}

std::vector<xcb_window_t> X11DesktopWindows::ShownTopLevels() {
  xcb_connection_t* c = session_.Connection();
  std::vector<xcb_window_t> shown;
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, session_.Root()), nullptr));
  if (!tree) return shown;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int n = xcb_query_tree_children_length(tree.get());
  // All attribute requests are sent before any reply is read, giving one round trip for the whole
  // list.
  std::vector<xcb_get_window_attributes_cookie_t> ac(n);
  for (int i = 0; i < n; ++i) ac[i] = xcb_get_window_attributes(c, kids[i]);
  for (int i = 0; i < n; ++i) {
    XcbReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, ac[i], nullptr));
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) shown.push_back(kids[i]);
  }
  return shown;
}

std::vector<WindowId> X11DesktopWindows::OwnStackingOrder() {
  std::vector<WindowId> order;
  if (!session_.Usable()) return order;
  // ShownTopLevels runs bottom to top, so the result lists own windows from the lowest up.
  for (xcb_window_t top : ShownTopLevels()) {
    xcb_window_t client = ClientOf(top);
    if (!client) client = top;
    if (IsOwn(client)) order.push_back(client);
  }
  session_.AfterReplies();
  return order;
}

bool X11DesktopWindows::AnyOwnWindowShows() {
  xcb_connection_t* c = session_.Connection();
  for (xcb_window_t top : ShownTopLevels()) {
    // A frame shows; is its client ours, and is the client itself still mapped inside it?
    xcb_window_t client = ClientOf(top);
    if (!client) client = top;
    if (!IsOwn(client)) continue;
    // Our frame still shows while the window manager plays its minimising animation in it.
    if (client != top) return true;
    XcbReply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, client), nullptr));
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) return true;
  }
  return false;
}

void X11DesktopWindows::WaitOwnWindowsGone() {
  if (!session_.Usable()) return;
  // Flushing Qt's connection makes sure a hide or minimise request already queued there reaches
  // the server before the polling starts.
  if (xcb_connection_t* own = QtConnection()) xcb_flush(own);
  const auto start = std::chrono::steady_clock::now();
  bool waited = false;
  while (AnyOwnWindowShows()) {
    waited = true;
    if (std::chrono::steady_clock::now() - start >= kOwnWindowsLimit) break;
    std::this_thread::sleep_for(kOwnWindowsPoll);
  }
  // The pause is taken only if some own window was seen at least once; if none showed at the
  // start, the method returns at once.
  if (waited) {
    const auto left = kOwnWindowsLimit - (std::chrono::steady_clock::now() - start);
    if (left > std::chrono::steady_clock::duration::zero()) std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRepaintPause, left));
  }
  session_.AfterReplies();
}

}  // namespace quorel::platform
