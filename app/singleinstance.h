#pragma once
// TSingleInstance: one running Quorel per work folder. The first instance holds an exclusive lock (flock)
// on a lock file and listens on a local socket beside it, in the work folder itself (the user's own,
// mode 0700): the captures and settings there are what two instances must not share, so the guard is on
// that folder whatever else their environments say (a runtime folder set differently or not at all in a
// login over ssh, a service, `env -i`). A later start finds the lock held, and asks the first instance
// through the socket to come to the front. The system lets go of the lock when its holder ends, however
// it ends, so a lock file left behind never stops a start. Anything at the lock's path that is not a
// regular file (a folder, a pipe, a link) is removed first so that nothing waits on it or reads it
// without end. Both are reached through the folder's bytes as they stand: a folder whose name is not
// valid text in any encoding is guarded like any other.
#include <QObject>
#include <string>

class QSocketNotifier;

namespace quorel {

class TSingleInstance : public QObject {
  Q_OBJECT
public:
  enum class TState {
    First,           // the lock is ours and we listen: start the program
    AlreadyRunning,  // another live instance holds the lock
    Unguarded,       // no lock could be had (no folder, no rights): Failure() says why
  };

  explicit TSingleInstance(QObject* parent = nullptr);
  ~TSingleInstance() override;

  // The folder for the lock and the socket: the work folder ("" when it cannot be made).
  static std::string DefaultFolder();

  // Takes the lock in Folder and, when it is ours, listens for later starts.
  TState Acquire(const std::string& folder);
  // Why the last Acquire gave Unguarded, naming the folder or file and the system's reason.
  const std::string& Failure() const { return failure_; }
  // Asks the instance holding the lock to restore, show and activate its window. True when it
  // answered within TimeoutMs.
  bool AskFirstToShow(int timeoutMs);

signals:
  // A later start asked this instance to come to the front.
  void showRequested();

private:
  void Release();
  void Listen();
  void Serve();

  std::string folder_;
  std::string failure_;
  int lockFd_ = -1;
  int dirFd_ = -1;  // the folder, open while the lock is ours: the socket is named through it
  int listenFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorel
