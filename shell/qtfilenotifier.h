#pragma once
// The change notifiers in the program's event loop: the process's change hub with its descriptors
// watched by QSocketNotifiers, a view's change notifier delivering through queued calls, and the folder
// watcher whose workers post to the GUI thread through the event loop (framework/eventloop.h).
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "shell/core/filenotifier.h"
#include "shell/core/filetransfer.h"
#include "shell/core/threadfilenotifier.h"

namespace quorel {

// The one hub of the process (made once, after the QApplication, on the GUI thread); it becomes the
// target of SHChangeNotify, and of the file operations' change posts, while it lives.
class TQtChangeHub final : public QObject {
public:
  explicit TQtChangeHub(TShellNamespace& ns, QObject* parent = nullptr);
  ~TQtChangeHub() override;
  TGXChangeHub& Hub() { return hub_; }

private:
  void ReadEvents();
  void ArmMoveTimer();
  TGXChangeHub hub_;
  std::unique_ptr<QSocketNotifier> events_, mounts_;
  QTimer moveTimer_;
  TFileChangePoster previousPoster_;
};

// A view's change notifier: each queued event is delivered by its own queued call to this object, so
// calls still waiting when the object goes are dropped with it.
class TQtFileNotifier final : public QObject {
public:
  TQtFileNotifier(TGXChangeHub* hub, const TShellNamespace& ns, QObject* parent = nullptr);
  TGXFileNotifier& Notifier() { return notifier_; }

private:
  TGXFileNotifier notifier_;
};

// The folder watcher as a Qt object: its workers post to the event loop, which passes their messages to
// Dispatch. The watcher joins its workers before the object goes, and calls still queued go with it.
class TQtThreadFileNotifier final : public QObject {
public:
  explicit TQtThreadFileNotifier(QObject* parent = nullptr);
  TGXThreadFileNotifier& Notifier() { return notifier_; }

private:
  TGXThreadFileNotifier notifier_;
};

}  // namespace quorel
