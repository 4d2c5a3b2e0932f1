#include "shell/core/threadfilenotifier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "shell/core/mountinfo.h"

namespace quorel {

namespace {

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr TGXNotifyFilters kAllFilters = nfFileName | nfDirName | nfAttributes | nfSize | nfLastWrite;

// Ids are never reused in the process, so a late message can never name a newer watch.
std::atomic<uint64_t> nextWatchId{1};

// True when the path lies on a network mount (the deepest mount point above it decides).
bool OnRemoteMount(const std::string& path) {
  std::ifstream in("/proc/self/mountinfo");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TMountEntry* best = nullptr;
  std::vector<TMountEntry> table = ParseMountInfo(text);
  for (const TMountEntry& m : table) {
    const std::string& mp = m.mountPoint;
    const bool above = mp == "/" || path == mp || (path.compare(0, mp.size(), mp) == 0 && path[mp.size()] == '/');
    if (above && (!best || mp.size() >= best->mountPoint.size())) best = &m;
  }
  return best && IsRemoteFsType(best->fsType);
}

// What the worker learned from one read of its inotify descriptor.
struct TBatch {
  TGXNotifyFilters filters = 0;
  bool lost = false;  // the folder was deleted or moved, or the kernel dropped the watch
};

// Reads every pending event (the descriptor is non-blocking). A failed read counts as a lost watch.
bool ReadEvents(int fd, TBatch& batch) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN;
    if (n == 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
        batch.filters |= (e->mask & IN_ISDIR) ? nfDirName : nfFileName;
      if (e->mask & IN_ATTRIB) batch.filters |= nfAttributes;
      if (e->mask & IN_MODIFY) batch.filters |= nfSize | nfLastWrite;
      if (e->mask & IN_Q_OVERFLOW) batch.filters |= kAllFilters;
      if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        batch.filters |= nfDirName;
        batch.lost = true;
      }
    }
  }
}

enum class TWake { Events, Stop, Quiet };

// Waits for the inotify descriptor or the stop eventfd, up to timeoutMs (-1: without limit). A failed
// poll stops the worker.
TWake Wait(int inotifyFd, int stopFd, int timeoutMs) {
  pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    const int r = poll(fds, 2, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || fds[1].revents) return TWake::Stop;
    if (r == 0) return TWake::Quiet;
    if (fds[0].revents & POLLIN) return TWake::Events;
    return TWake::Stop;  // POLLERR / POLLNVAL
  }
}

// The worker: runs until stopped, or until its folder is gone and that has been posted. It uses only
// its arguments (the descriptors stay open until the owner has joined it).
void WatchFolder(int inotifyFd, int stopFd, const std::string path, uint32_t delay, uint64_t id,
                 const TGXThreadFileNotifier::TPoster poster) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  for (;;) {
    TWake wake = Wait(inotifyFd, stopFd, -1);
    if (wake == TWake::Stop) return;
    TBatch batch;
    // Gather the burst until one Delay passes without a change.
    while (wake == TWake::Events) {
      if (!ReadEvents(inotifyFd, batch)) batch.lost = true;
      if (batch.lost) break;
      wake = Wait(inotifyFd, stopFd, static_cast<int>(delay));
    }
    if (wake == TWake::Stop) return;
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (batch.lost || !exists) {
      poster({id, true, nfDirName});
      return;  // nothing more to watch; the owner removes and joins this watch
    }
    poster({id, false, batch.filters});
  }
}

}  // namespace

struct TGXThreadFileNotifier::TWatch {
  TWatch(uint64_t id_, std::string path_, int inotifyFd_, int stopFd_)
      : id(id_), path(std::move(path_)), inotifyFd(inotifyFd_), stopFd(stopFd_) {}
  ~TWatch() {
    if (worker.joinable()) {
      const uint64_t one = 1;
      while (write(stopFd, &one, sizeof one) < 0 && errno == EINTR) {
      }
      worker.join();
    }
    close(stopFd);
    close(inotifyFd);
  }
  const uint64_t id;
  const std::string path;
  const int inotifyFd;
  const int stopFd;
  std::jthread worker;
};

TGXThreadFileNotifier::TGXThreadFileNotifier() : loop_(std::make_unique<TLoopPoster>()) {
  poster_ = [this](const TMessage& message) { loop_->Post([this, message] { Dispatch(message); }); };
}

TGXThreadFileNotifier::TGXThreadFileNotifier(TPoster poster) : poster_(std::move(poster)) {}

TGXThreadFileNotifier::~TGXThreadFileNotifier() { RemoveAllDirectories(); }

bool TGXThreadFileNotifier::AddDirectory(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (path.empty()) return fail("no folder given");
  if (path[0] != '/') return fail("not an absolute path: " + path);
  if (OnRemoteMount(path)) return fail("network folders are not watched: " + path);
  const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) return fail(std::string("cannot watch folders: ") + std::strerror(errno));
  if (inotify_add_watch(inotifyFd, path.c_str(), kWatchMask) < 0) {
    const int err = errno;
    close(inotifyFd);
    return fail("cannot watch " + path + ": " + std::strerror(err));
  }
  const int stopFd = eventfd(0, EFD_CLOEXEC);
  if (stopFd < 0) {
    const int err = errno;
    close(inotifyFd);
    return fail(std::string("cannot watch folders: ") + std::strerror(err));
  }
  auto watch = std::make_unique<TWatch>(nextWatchId.fetch_add(1), path, inotifyFd, stopFd);
  watch->worker = std::jthread(WatchFolder, inotifyFd, stopFd, path, delay_, watch->id, poster_);
  watches_.push_back(std::move(watch));
  return true;
}

void TGXThreadFileNotifier::RemoveDirectory(const std::string& path) {
  std::erase_if(watches_, [&](const std::unique_ptr<TWatch>& w) { return w->path == path; });
}

void TGXThreadFileNotifier::RemoveAllDirectories() {
  // First to last, each joined before the next is told to stop.
  for (auto& w : watches_) w.reset();
  watches_.clear();
}

void TGXThreadFileNotifier::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!active) RemoveAllDirectories();
}

void TGXThreadFileNotifier::Dispatch(const TMessage& message) {
  const auto it =
      std::find_if(watches_.begin(), watches_.end(), [&](const auto& w) { return w->id == message.id; });
  if (it == watches_.end()) return;  // a watch removed since the message was posted
  const std::string dir = (*it)->path;
  if (message.gone) {
    RemoveDirectory(dir);
    if (OnDirectoryGone) OnDirectoryGone(*this, nfDirName, dir);
  } else if (OnChange) {
    OnChange(*this, message.filters, dir);
  }
}

}  // namespace quorel
