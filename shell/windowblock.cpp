// Tracking a window blocked by a modal one.
#include "shell/windowblock.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quorel {

TWindowBlockTracker::TWindowBlockTracker(QWidget* widget, std::function<void()> onUnblocked)
    : QObject(widget), widget_(widget), onUnblocked_(std::move(onUnblocked)) {
  Watch();
  widget->installEventFilter(this);  // to follow the widget into another window
}

TWindowBlockTracker::~TWindowBlockTracker() {
  if (window_) window_->removeEventFilter(this);
}

void TWindowBlockTracker::Watch() {
  QWidget* window = widget_ ? widget_->window() : nullptr;
  if (window == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window_) window_->installEventFilter(this);
}

bool TWindowBlockTracker::Blocked() const {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && window_ && modal != window_;
}

bool TWindowBlockTracker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_ && event->type() == QEvent::ParentChange) Watch();
  if (watched == window_ && event->type() == QEvent::WindowUnblocked && onUnblocked_) {
    // After the modal window's own closing has finished.
    QTimer::singleShot(0, this, [this] {
      if (!Blocked()) onUnblocked_();
    });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quorel
