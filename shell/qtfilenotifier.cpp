/*
 * Hooks the shell change hub and the views' notifiers into the Qt event loop. TQtChangeHub watches
 * the hub's event and mount descriptors with socket notifiers and drives a single-shot timer that
 * expires waiting moves. While it lives it is the process's change hub and the target of
 * file-operation change posts; its destructor restores the previous poster. TQtFileNotifier turns
 * each wake-up into a queued Deliver call on itself.
 */
#include "shell/qtfilenotifier.h"

#include <algorithm>
#include <chrono>

#include "shell/core/changeposts.h"

namespace quorel {

TQtChangeHub::TQtChangeHub(TShellNamespace& ns, QObject* parent) : QObject(parent), hub_(ns) {
  // A negative descriptor gets no socket notifier, so those events are then not watched.
  if (hub_.EventFd() >= 0) {
    events_ = std::make_unique<QSocketNotifier>(hub_.EventFd(), QSocketNotifier::Read);
    connect(events_.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
  }
  if (hub_.MountFd() >= 0) {
    // The kernel marks the mount table with POLLPRI when it changes.
    mounts_ = std::make_unique<QSocketNotifier>(hub_.MountFd(), QSocketNotifier::Exception);
    connect(mounts_.get(), &QSocketNotifier::activated, this, [this] { hub_.MountsChanged(); });
  }
  moveTimer_.setSingleShot(true);
  // After expiring the due moves the timer is armed again for the next one, if any.
  connect(&moveTimer_, &QTimer::timeout, this, [this] {
    hub_.ExpireMoves();
    ArmMoveTimer();
  });
  SetProcessChangeHub(&hub_);
  previousPoster_ = SetFileChangePoster([&ns](const TFileOpChange& change) { PostChangeToHub(ns, change); });
}

TQtChangeHub::~TQtChangeHub() {
  SetFileChangePoster(std::move(previousPoster_));
  SetProcessChangeHub(nullptr);
}

void TQtChangeHub::ReadEvents() {
  hub_.ReadEvents();
  ArmMoveTimer();
}

void TQtChangeHub::ArmMoveTimer() {
  // With no moves waiting the timer is stopped rather than left to fire for nothing.
  if (!hub_.MovesWaiting()) {
    moveTimer_.stop();
    return;
  }
  using namespace std::chrono;
  const auto wait = duration_cast<milliseconds>(hub_.NextExpiry() - TGXChangeHub::TClock::now());
  // The wait is truncated to whole milliseconds, so 1 is added: an expiry 5.7 ms away gives 6 ms,
  // and one already past gives 1 ms.
  moveTimer_.start(static_cast<int>(std::max<milliseconds::rep>(wait.count(), 0)) + 1);
}

TQtFileNotifier::TQtFileNotifier(TGXChangeHub* hub, const TShellNamespace& ns, QObject* parent)
    : QObject(parent),
      notifier_(hub, ns, [this] { QMetaObject::invokeMethod(this, [this] { notifier_.Deliver(); }, Qt::QueuedConnection); }) {}

TQtThreadFileNotifier::TQtThreadFileNotifier(QObject* parent) : QObject(parent) {}

}  // namespace quorel
