#include "app/singleinstance.h"

#include <QLocalSocket>
#include <QSocketNotifier>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "app/core/workfiles.h"
#include "framework/workfolder.h"

namespace quorel {

namespace {

constexpr char kSocketName[] = "quorel.socket";
constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "ok\n";
// Longer answers than this are no answer of ours.
constexpr size_t kMaxAnswerBytes = 64;

std::string Reason(int error) { return std::strerror(error); }

// A descriptor closed when it goes out of scope unless it is taken.
struct TFd {
  int fd = -1;
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
  int Take() { return std::exchange(fd, -1); }
};

// The address of the socket in Folder, open as DirFd. A path too long for an address is reached through
// this process's descriptor of the folder instead, which a folder path of any length fits. False when
// neither fits.
bool SocketAddress(const std::string& folder, int dirFd, sockaddr_un& address, socklen_t& length) {
  address = {};
  address.sun_family = AF_UNIX;
  std::string path = folder + "/" + kSocketName;
  if (path.size() >= sizeof address.sun_path)
    path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + kSocketName;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// Removes what stands at Name in the folder open as DirFd when it is not a regular file (a folder, a
// pipe, a link, a device), which the lock would hang on, follow or grow without end. A regular file is
// left: whether anyone holds it is the lock's own business. True when the path is free or holds a
// regular file afterwards.
bool ClearNonRegular(int dirFd, const char* name) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode)) return true;
  return ::unlinkat(dirFd, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT;
}

// Sends the show request on the connected socket Fd and waits up to TimeoutMs for the answer.
bool ExchangeShow(int fd, int timeoutMs) {
  const ssize_t length = static_cast<ssize_t>(std::strlen(kShowRequest));
  if (::send(fd, kShowRequest, static_cast<size_t>(length), MSG_NOSIGNAL) != length) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string answer;
  while (answer.find('\n') == std::string::npos && answer.size() < kMaxAnswerBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[kMaxAnswerBytes];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    answer.append(buffer, static_cast<size_t>(n));
  }
  return answer == kShowAnswer;
}

}  // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() { Release(); }

std::string TSingleInstance::DefaultFolder() {
  try {
    std::string work = WorkFolder();
    if (!work.empty() && work.back() == '/') work.pop_back();
    return work;
  } catch (const std::exception&) {
    return {};
  }
}

void TSingleInstance::Release() {
  delete notifier_;
  notifier_ = nullptr;
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlinkat(dirFd_, kSocketName, 0);  // ours while the lock is held
  }
  if (lockFd_ >= 0) ::close(lockFd_);  // lets go of the lock
  if (dirFd_ >= 0) ::close(dirFd_);
  lockFd_ = dirFd_ = -1;
}

TSingleInstance::TState TSingleInstance::Acquire(const std::string& folder) {
  Release();
  folder_ = folder;
  failure_.clear();
  if (folder.empty()) {
    failure_ = "There is no folder to keep the lock of the running Quorel in.";
    return TState::Unguarded;
  }
  const std::string lockPath = folder + "/" + kInstanceLockName;
  TFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) {
    failure_ = "Cannot open folder \"" + folder + "\". " + Reason(errno);
    return TState::Unguarded;
  }
  // What cannot be cleared from the lock's path is worked around by starting without the guard, never
  // by waiting on it.
  if (!ClearNonRegular(dir.fd, kInstanceLockName)) {
    failure_ = "Cannot remove \"" + lockPath + "\". " + Reason(errno);
    return TState::Unguarded;
  }
  // O_NONBLOCK and O_NOFOLLOW: a pipe or link put there since the look above neither stalls nor leads
  // the open elsewhere.
  TFd lock{::openat(dir.fd, kInstanceLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600)};
  struct stat st {};
  if (lock.fd < 0 || ::fstat(lock.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    failure_ = "Cannot create file \"" + lockPath + "\". " + (lock.fd < 0 ? Reason(errno) : "Not a regular file");
    return TState::Unguarded;
  }
  if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return TState::AlreadyRunning;
    failure_ = "Cannot lock file \"" + lockPath + "\". " + Reason(errno);
    return TState::Unguarded;
  }
  // The lock file names its holder, for whoever looks; the lock itself is the flock.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock.fd, 0) == 0) (void)!::pwrite(lock.fd, pid.data(), pid.size(), 0);
  lockFd_ = lock.Take();
  dirFd_ = dir.Take();
  Listen();
  return TState::First;
}

// Listens on the socket beside the lock. Without it later starts still find the lock; they just get no
// answer.
void TSingleInstance::Listen() {
  // The socket of an instance that died is in the way: it is ours to replace now.
  ::unlinkat(dirFd_, kSocketName, 0);
  sockaddr_un address;
  socklen_t length = 0;
  if (!SocketAddress(folder_, dirFd_, address, length)) return;
  TFd listener{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return;
  // Only the user may ask this instance to come forward.
  ::fchmodat(dirFd_, kSocketName, 0600, 0);
  if (::listen(listener.fd, 8) != 0) {
    ::unlinkat(dirFd_, kSocketName, 0);
    return;
  }
  listenFd_ = listener.Take();
  notifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TSingleInstance::Serve);
}

void TSingleInstance::Serve() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none left waiting
    }
    auto* client = new QLocalSocket(this);
    if (!client->setSocketDescriptor(fd)) {
      ::close(fd);
      delete client;
      continue;
    }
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
  TFd dir{::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  sockaddr_un address;
  socklen_t length = 0;
  if (dir.fd < 0 || !SocketAddress(folder, dir.fd, address, length)) return false;
  TFd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (socket.fd < 0 || ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;
  return ExchangeShow(socket.fd, timeoutMs);
}

}  // namespace quorel
