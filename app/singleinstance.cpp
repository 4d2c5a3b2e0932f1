#include "app/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "framework/workfolder.h"

namespace quorel {

namespace {

constexpr char kLockName[] = "quorel.lock";
constexpr char kSocketName[] = "quorel.socket";
constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "ok\n";

QString InFolder(const std::string& folder, const char* name) {
  return QString::fromStdString(folder + "/" + name);
}

// True when Path is (or has just been made) a folder of the current user open to nobody else.
bool OwnPrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

}  // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() {
  if (server_) server_->close();
}

std::string TSingleInstance::DefaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string folder = std::string(runtime) + "/quorel";
    if (OwnPrivateFolder(folder)) return folder;
  }
  try {
    std::string work = WorkFolder();
    if (!work.empty() && work.back() == '/') work.pop_back();
    return work;
  } catch (const std::exception&) {
    return {};
  }
}

TSingleInstance::TState TSingleInstance::Acquire(const std::string& folder) {
  if (folder.empty()) return TState::Unguarded;
  folder_ = folder;
  lock_ = std::make_unique<QLockFile>(InFolder(folder, kLockName));
  // The lock never goes stale by age; only a dead holder's lock is taken over.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    const QLockFile::LockError error = lock_->error();
    lock_.reset();
    return error == QLockFile::LockFailedError ? TState::AlreadyRunning : TState::Unguarded;
  }
  // The socket of an instance that died is in the way: it is ours to replace now.
  const QString socket = InFolder(folder, kSocketName);
  QLocalServer::removeServer(socket);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::Serve);
  server_->listen(socket);  // without it later starts still find the lock; they just get no answer
  return TState::First;
}

void TSingleInstance::Serve() {
  while (QLocalSocket* client = server_->nextPendingConnection()) {
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QLocalSocket::readyRead, this, [this, client] {
      if (!client->canReadLine()) return;
      const QByteArray line = client->readLine(64);
      if (line == kShowRequest) {
        client->write(kShowAnswer);
        client->flush();
        emit showRequested();
      }
      client->disconnectFromServer();
    });
  }
}

bool TSingleInstance::AskFirstToShow(int timeoutMs) {
  const std::string folder = folder_.empty() ? DefaultFolder() : folder_;
  if (folder.empty()) return false;
  QLocalSocket socket;
  socket.connectToServer(InFolder(folder, kSocketName));
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kShowRequest);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  return socket.waitForReadyRead(timeoutMs) && socket.readLine(64) == kShowAnswer;
}

}  // namespace quorel
