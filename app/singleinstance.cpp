#include "app/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/core/workfiles.h"
#include "framework/streams.h"
#include "framework/workfolder.h"

namespace quorel {

namespace {

constexpr char kSocketName[] = "quorel.socket";
constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "ok\n";

QString InFolder(const std::string& folder, const char* name) {
  return QString::fromStdString(folder + "/" + name);
}

// A lock file holds the holder's process id on its first line and a few short lines more; anything
// larger is no lock of ours.
constexpr size_t kMaxLockBytes = 4096;
// How long a later start waits for an instance that is answering on its socket.
constexpr int kAnswerWaitMs = 500;

// The process id on the first line of the lock file at Path; nothing when the file holds none.
std::optional<pid_t> LockHolder(const std::string& path) {
  const std::optional<std::string> text = ReadPlainFileHead(path, kMaxLockBytes + 1);
  if (!text || text->size() > kMaxLockBytes) return std::nullopt;
  const size_t end = text->find('\n');
  if (end == std::string::npos) return std::nullopt;
  long pid = 0;
  const auto [ptr, ec] = std::from_chars(text->data(), text->data() + end, pid);
  if (ec != std::errc() || ptr != text->data() + end || pid <= 0 || pid != static_cast<pid_t>(pid))
    return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// True when an instance listens on the socket at Path.
bool InstanceAnswers(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  return socket.waitForConnected(kAnswerWaitMs);
}

// True when the lock file at Path may belong to a running instance: it names a live process, or an
// instance answers on the socket beside it. A start that is writing its lock this very moment leaves
// it empty for an instant, so a lock without a process id is looked at once more a little later.
bool LockMayBeHeld(const std::string& path, const QString& socket) {
  for (int look = 0; look < 2; ++look) {
    if (look > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::optional<pid_t> holder = LockHolder(path);
    if (holder && ProcessExists(*holder)) return true;
    if (holder) break;
  }
  return InstanceAnswers(socket);
}

// Removes what stands at the lock's path when no running instance can own it: a lock left damaged
// (empty, garbage, too large) or by a process that is gone, and anything that is not a regular file (a
// folder, a pipe, a link, a device), which the lock itself would hang on or grow without end reading.
// True when the path is free or holds a regular lock file afterwards.
bool ClearDeadLock(const std::string& path, const QString& socket) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (S_ISREG(st.st_mode) && LockMayBeHeld(path, socket)) return true;
  if (::remove(path.c_str()) == 0) return true;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
  // What no running instance holds is cleared first; what cannot be cleared is worked around by starting
  // without the guard, never by waiting on it.
  if (!ClearDeadLock(folder + "/" + kInstanceLockName, InFolder(folder, kSocketName))) return TState::Unguarded;
  lock_ = std::make_unique<QLockFile>(InFolder(folder, kInstanceLockName));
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
