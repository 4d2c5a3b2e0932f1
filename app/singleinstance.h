#pragma once
// TSingleInstance: one running Quorel per user. The first instance holds a lock file and listens on a
// local socket beside it, in a folder of the user's own ($XDG_RUNTIME_DIR/quorel, mode 0700, else the
// work folder). A later start finds the lock held, and asks the first instance through the socket to
// come to the front. A lock no running instance holds is taken over, and its socket replaced: one left
// by a process that died, one left damaged (empty, garbage) with nobody answering on the socket, and
// anything at the lock's path that is not a regular file (a folder, a pipe, a link), which is removed
// first so that nothing waits on it or reads it without end.
#include <QObject>
#include <memory>
#include <string>

class QLocalServer;
class QLockFile;

namespace quorel {

class TSingleInstance : public QObject {
  Q_OBJECT
public:
  enum class TState {
    First,           // the lock is ours and we listen: start the program
    AlreadyRunning,  // another live instance holds the lock
    Unguarded,       // no lock could be made (no folder, no rights): start anyway
  };

  explicit TSingleInstance(QObject* parent = nullptr);
  ~TSingleInstance() override;

  // The folder for the lock and the socket: $XDG_RUNTIME_DIR/quorel when the runtime folder is set and
  // the subfolder can be made the user's own (mode 0700), else the work folder ("" when neither can be).
  static std::string DefaultFolder();

  // Takes the lock in Folder and, when it is ours, listens for later starts.
  TState Acquire(const std::string& folder);
  // Asks the instance holding the lock to restore, show and activate its window. True when it
  // answered within TimeoutMs.
  bool AskFirstToShow(int timeoutMs);

signals:
  // A later start asked this instance to come to the front.
  void showRequested();

private:
  void Serve();

  std::string folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace quorel
