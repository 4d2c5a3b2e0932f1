#include "platform/x11/x11watches.h"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>

namespace quorel::platform {
namespace {
// How often the pointer is read while watched (the mouse hook's pace).
constexpr int kPointerPollMs = 30;

// True when the owner of the CLIPBOARD selection is a window of the program's own X connection (Qt's).
// Qt's record (QClipboard::ownsClipboard) says so from the moment it asked for the selection, also
// when the server refused because another program had copied later, and then stays so while other
// programs copy. Without Qt on X11 that record is all there is.
bool ProgramOwnsClipboard(const QClipboard& clipboard) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return clipboard.ownsClipboard();
  static constexpr char kName[] = "CLIPBOARD";
  XcbReply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr));
  if (!atom) return clipboard.ownsClipboard();
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
  if (!owner || owner->owner == XCB_NONE) return false;
  const xcb_setup_t* setup = xcb_get_setup(c);
  return (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}
}  // namespace

QtClipboardWatch::~QtClipboardWatch() { Stop(); }

void QtClipboardWatch::Start() {
  if (connection_ || !qGuiApp) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  connection_ = QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [this, clipboard] {
    if (OnChange) OnChange(ProgramOwnsClipboard(*clipboard));
  });
}

void QtClipboardWatch::Stop() {
  if (connection_) QObject::disconnect(connection_);
  connection_ = {};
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
