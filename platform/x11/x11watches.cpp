#include "platform/x11/x11watches.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>

namespace quorel::platform {
namespace {
// How often the pointer is read while watched (the mouse hook's pace).
constexpr int kPointerPollMs = 30;
}  // namespace

QtClipboardWatch::~QtClipboardWatch() { Stop(); }

void QtClipboardWatch::Start() {
  if (connection_ || !qGuiApp) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  connection_ = QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [this, clipboard] {
    if (OnChange) OnChange(clipboard->ownsClipboard());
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
