#pragma once
// Whether a widget's window is blocked by another modal window, and a call when it is free again: what
// a view needs to hold back folder-watcher reports while a modal box is open and run the kept refresh
// afterwards (shell/core/changefollower.h). Qt tells a window by WindowBlocked and WindowUnblocked
// events; the tracker listens to them on the widget's window. GUI thread only.
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace quorel {

class TWindowBlockTracker : public QObject {
public:
  // OnUnblocked runs each time Widget's window stops being blocked.
  TWindowBlockTracker(QWidget* widget, std::function<void()> onUnblocked);
  ~TWindowBlockTracker() override;
  bool Blocked() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QWidget> widget_;
  QPointer<QWidget> window_;
  std::function<void()> onUnblocked_;
  void Watch();
};

}  // namespace quorel
