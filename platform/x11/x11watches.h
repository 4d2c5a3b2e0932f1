#pragma once
// The clipboard watch over Qt's clipboard (the CLIPBOARD selection; a change is the program's own when
// the X server names one of its windows as the owner; the active window is followed through
// _NET_ACTIVE_WINDOW on the root), the pointer watch that polls the pointer every 30 ms, and the browser
// address, which no Linux browser hands out: always "".
#include <QMetaObject>
#include <QWindow>
#include <memory>

#include "platform/watches.h"
#include "platform/x11/x11session.h"

class QTimer;

namespace quorel::platform {

class QtClipboardWatch : public ClipboardWatch {
public:
  explicit QtClipboardWatch(X11Session& session);
  ~QtClipboardWatch() override;
  // Needs the Qt application (a QGuiApplication); without one the watch never runs.
  void Start() override;
  void Stop() override;
  bool Running() const override { return bool(connection_); }
  ClipboardOwner Owner() override;
  bool SameProgram(WindowId a, WindowId b) override;
  bool OwnChange(const std::function<void()>& change, bool clear,
                 const std::function<bool(const ClipboardOwner&)>& may) override;

private:
  // Brings Qt's record of the server time up to now, so that its next selection request carries a time
  // the server accepts.
  void FreshenQtTime();

  X11Session& session_;
  QMetaObject::Connection connection_;
  int listener_ = 0;
  xcb_window_t active_ = XCB_NONE;
  std::unique_ptr<QWindow> timeWindow_;  // a window of Qt's whose property changes carry the time
};

class X11PointerWatch : public PointerWatch {
public:
  explicit X11PointerWatch(X11Session& session);
  ~X11PointerWatch() override;
  bool Start(std::function<void(Point)> onMove) override;
  bool Stop() override;

private:
  bool Poll();

  X11Session& session_;
  std::unique_ptr<QTimer> timer_;
  std::function<void(Point)> onMove_;
  Point last_;
};

class NoBrowserAddress : public BrowserAddress {
public:
  std::string CurrentAddress(const std::string&) override { return {}; }
};

}  // namespace quorel::platform
