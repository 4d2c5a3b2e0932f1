#include "platform/x11/x11watches.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <utility>

namespace quorel::platform {
namespace {
// How often the pointer is read while watched (the mouse hook's pace).
constexpr int kPointerPollMs = 30;

// How long the program waits for Qt to learn the server's time before it changes the clipboard anyway.
constexpr int kTimeWaitMs = 1000;

// Sees Qt handle the property change of one window.
class PropertyChangeSeen : public QAbstractNativeEventFilter {
public:
  PropertyChangeSeen(xcb_window_t window, xcb_atom_t atom) : window_(window), atom_(atom) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
    seen = seen || (p->window == window_ && p->atom == atom_);
    return false;  // Qt handles it too: that is what sets its time
  }
  bool seen = false;

private:
  xcb_window_t window_;
  xcb_atom_t atom_;
};
}  // namespace

QtClipboardWatch::QtClipboardWatch(X11Session& session) : session_(session) {}

QtClipboardWatch::~QtClipboardWatch() { Stop(); }

void QtClipboardWatch::Start() {
  if (connection_ || !qGuiApp) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  connection_ = QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [this] {
    if (OnChange) OnChange(Owner().own);
  });
  if (!session_.Usable()) return;
  // The active window is a property of the root; its changes reach the session's connection.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(session_.Connection(), session_.Root(), XCB_CW_EVENT_MASK, &mask);
  xcb_flush(session_.Connection());
  active_ = xcb_window_t(session_.CardinalProperty(session_.Root(), session_.Atom().netActiveWindow, 0));
  session_.AfterReplies();
  listener_ = session_.AddListener([this](const xcb_generic_event_t& e) {
    if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return;
    const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
    if (p.window != session_.Root() || p.atom != session_.Atom().netActiveWindow) return;
    const auto active = xcb_window_t(session_.CardinalProperty(session_.Root(), p.atom, 0));
    session_.AfterReplies();
    if (active == std::exchange(active_, active)) return;
    if (OnActivation) OnActivation();
  });
}

void QtClipboardWatch::Stop() {
  if (connection_) QObject::disconnect(connection_);
  connection_ = {};
  if (listener_) session_.RemoveListener(std::exchange(listener_, 0));
}

// The owner of the CLIPBOARD selection as the server has it; it is the program's when it is a window of
// Qt's connection. Qt's record (QClipboard::ownsClipboard) says so from the moment it asked for the
// selection, also when the server refused because another program had copied later, and then stays so
// while other programs copy. Without Qt on X11 that record is all there is.
ClipboardOwner QtClipboardWatch::Owner() {
  xcb_connection_t* c = QtConnection();
  if (!c) return {kNoWindow, qGuiApp && QGuiApplication::clipboard()->ownsClipboard()};
  const xcb_atom_t clipboard = QtAtom("CLIPBOARD");
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
  if (!owner || owner->owner == XCB_NONE) return {};
  const xcb_setup_t* setup = xcb_get_setup(c);
  return {owner->owner, (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base};
}

bool QtClipboardWatch::SameProgram(WindowId a, WindowId b) {
  if (!a || !b || !session_.Usable()) return false;
  // The server hands each client a range of ids: the bits outside the mask name the client.
  const uint32_t client = ~session_.Setup()->resource_id_mask;
  return (uint32_t(a) & client) == (uint32_t(b) & client);
}

// Qt stamps its selection requests with the time of the last event it handled. After quick copies by
// other programs that time lies before the last owner change, and the server ignores the request
// ("Cannot set X11 selection owner"). A property change on a window of Qt's own carries the server's
// time now, and Qt takes that time when it handles the change. While the program waits for that, Qt
// handles the events that came meanwhile except input and timers (repaints, other windows' requests, the
// clipboard's own change notices, posted calls), as the program does between a print's pages; keys,
// clicks and timers (a timer capture) wait, so nothing a user or a timer starts runs inside the change,
// which may itself run inside a print.
void QtClipboardWatch::FreshenQtTime() {
  xcb_connection_t* c = QtConnection();
  if (!c) return;
  if (!timeWindow_) {
    timeWindow_ = std::make_unique<QWindow>();
    timeWindow_->create();
  }
  const auto window = xcb_window_t(timeWindow_->winId());
  const xcb_atom_t atom = QtAtom("_QUOREL_SERVER_TIME");
  PropertyChangeSeen seen(window, atom);
  QCoreApplication::instance()->installNativeEventFilter(&seen);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(c);
  const QDeadlineTimer deadline(kTimeWaitMs);
  while (!seen.seen && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    if (!seen.seen) QThread::usleep(500);
  }
  QCoreApplication::instance()->removeNativeEventFilter(&seen);
}

bool QtClipboardWatch::OwnChange(const std::function<void()>& change, bool clear,
                                 const std::function<bool(const ClipboardOwner&)>& may) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    FreshenQtTime();
    const ClipboardOwner before = Owner();
    if (may && !may(before)) return false;
    change();
    // A refused request leaves the owner as it was; a change that took may already have been taken
    // over by another program (a clipboard manager), which is another owner again.
    const ClipboardOwner after = Owner();
    if (after.window != before.window || (clear ? after.window == kNoWindow : after.own)) return true;
  }
  return false;
}

X11PointerWatch::X11PointerWatch(X11Session& session) : session_(session), timer_(std::make_unique<QTimer>()) {
  timer_->setInterval(kPointerPollMs);
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
    const Point before = last_;
    if (Poll() && !(last_ == before) && onMove_) onMove_(last_);
  });
}

X11PointerWatch::~X11PointerWatch() = default;

bool X11PointerWatch::Poll() {
  if (!session_.Usable()) return false;
  xcb_connection_t* c = session_.Connection();
  XcbReply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, session_.Root()), nullptr));
  session_.AfterReplies();
  if (!p) return false;
  last_ = {p->root_x, p->root_y};
  return true;
}

bool X11PointerWatch::Start(std::function<void(Point)> onMove) {
  if (!Poll()) return false;  // the starting position; only movements from it are told
  onMove_ = std::move(onMove);
  timer_->start();
  return true;
}

bool X11PointerWatch::Stop() {
  const bool running = timer_->isActive();
  timer_->stop();
  onMove_ = nullptr;
  return running;
}

}  // namespace quorel::platform
