#pragma once
// The clipboard watch over Qt's clipboard (the CLIPBOARD selection; a change is the program's own when
// the X server names one of its windows as the owner), the pointer watch that polls the pointer every
// 30 ms, and the browser address, which no Linux browser hands out: always "".
#include <QMetaObject>
#include <memory>

#include "platform/watches.h"
#include "platform/x11/x11session.h"

class QTimer;

namespace quorel::platform {

class QtClipboardWatch : public ClipboardWatch {
public:
  ~QtClipboardWatch() override;
  // Needs the Qt application (a QGuiApplication); without one the watch never runs.
  void Start() override;
  void Stop() override;
  bool Running() const override { return bool(connection_); }

private:
  QMetaObject::Connection connection_;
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
