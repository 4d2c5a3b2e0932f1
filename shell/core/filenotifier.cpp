/*
 * Turns kernel folder events, mount-table changes and the program's own events into shell events,
 * and hands them to every registered view notifier. The hub keeps counted inotify watches keyed by
 * watch descriptor, and each watch carries the canonical item list of its folder. Handle maps each
 * kernel record to Post calls. A moved-from record waits for its moved-to partner; when none comes
 * by the end of a later read or within kMovePairing, it becomes a deletion. Each notifier queues
 * what Post gives it and calls its poster once per event. Each later Deliver may merge folder
 * events and then hands the oldest event not already in delivery to OnChange.
 */
#include "shell/core/filenotifier.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorel {

namespace {

// IN_ONLYDIR makes the kernel refuse a watch on anything but a folder, so Watch fails for files
// with the kernel's reason.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Shell event codes.
constexpr uint32_t kRenameItem = 0x1, kCreate = 0x2, kDelete = 0x4, kMkDir = 0x8, kRmDir = 0x10,
                   kDriveRemoved = 0x80, kDriveAdd = 0x100, kUpdateDir = 0x1000, kUpdateItem = 0x2000,
                   kUpdateImage = 0x8000, kDriveAddGUI = 0x10000, kRenameFolder = 0x20000;

// The events that Concatenate may merge into one neUpdateDir per folder; drive, media, image and
// global events are never merged.
constexpr TGXNotifyEvents kFolderEvents = EventSet(neRenameItem) | EventSet(neCreate) | EventSet(neDelete) |
                                          EventSet(neMkDir) | EventSet(neRmDir) | EventSet(neUpdateDir) |
                                          EventSet(neUpdateItem) | EventSet(neRenameFolder);

// Set by SetProcessChangeHub; the hub's destructor clears it again when it points at that hub.
TGXChangeHub* processHub = nullptr;

}  // namespace

// A value is included only when all bits of its mask lie in the code, so a composite mask matches
// only a code that holds every one of its bits. For example, code 0x3 gives bits 0 and 1
// (neRenameItem, neCreate) and no composite value.
TGXNotifyEvents EventsFromCode(uint32_t code) {
  TGXNotifyEvents set = 0;
  for (int i = 0; i < kNotifyEventCount; ++i)
    if ((code & kNotifyEventMasks[i]) == kNotifyEventMasks[i]) set |= TGXNotifyEvents(1) << i;
  return set;
}

// Example: neCreate|neUpdateItem is a folder set; neCreate|neDriveAdd is not, and neither is the
// empty set.
bool IsFolderEventSet(TGXNotifyEvents set) { return set != 0 && (set & ~kFolderEvents) == 0; }

// ---- TGXFileNotifier ----

TGXFileNotifier::TGXFileNotifier(TGXChangeHub* hub, const TShellNamespace& ns, TPoster poster)
    : hub_(hub), ns_(ns), poster_(std::move(poster)) {
  // A notifier starts inactive, so this call is the one that registers it with the hub.
  SetActive(true);
}

// Each WatchFolder call that the hub accepted is undone once, so the hub's counts drop by exactly
// what this notifier added.
TGXFileNotifier::~TGXFileNotifier() {
  if (hub_)
    for (const auto& [path, count] : folders_)
      for (int i = 0; i < count; ++i) hub_->Unwatch(path);
  SetActive(false);
}

// A repeated call with the same value changes nothing, and Register is never reached twice through
// here.
void TGXFileNotifier::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!hub_) return;
  if (active)
    hub_->Register(this);
  else
    hub_->Deregister(this);
}

// folders_ is counted only when the hub accepted the watch, so a refused path is never unwatched
// later.
void TGXFileNotifier::WatchFolder(const std::string& path) {
  if (!hub_ || path.empty()) return;
  if (hub_->Watch(path)) ++folders_[path];
}

// A path this notifier never watched is ignored. Because folders_ only fills while hub_ is set,
// hub_ is non-null whenever a path is found.
void TGXFileNotifier::UnwatchFolder(const std::string& path) {
  const auto it = folders_.find(path);
  if (it == folders_.end()) return;
  if (--it->second == 0) folders_.erase(it);
  hub_->Unwatch(path);
}

// The image-update test compares the whole code, so 0x8000 combined with other bits is queued like
// any other event.
void TGXFileNotifier::Notify(uint32_t code, const TItemIdList& item1, const TItemIdList& item2) {
  const TGXNotifyEvents events = EventsFromCode(code);
  if (code == kUpdateImage) {
    if (OnChange) OnChange(events, item1, item2);
    return;
  }
  auto e = std::make_unique<TGXBufferedEvent>();
  e->item1 = item1;
  e->item2 = item2;
  e->events = events;
  queue_.push_back(std::move(e));
  // One posted call per queued event. After merging, some of these deliveries find nothing left
  // and return.
  if (poster_) poster_();
}

// The delivering flag and the search by pointer let OnChange run a nested loop that calls Deliver
// again. The inner call skips this event, and the outer call still erases the right one, because
// unique_ptr keeps each event's address fixed while the vector moves.
void TGXFileNotifier::Deliver() {
  if (ConcatenateEvents) Concatenate();
  const auto it = std::find_if(queue_.begin(), queue_.end(), [](const auto& e) { return !e->delivering; });
  // Reached by deliveries posted for events that Concatenate merged away, or while every queued
  // event is already being delivered.
  if (it == queue_.end()) return;
  TGXBufferedEvent* e = it->get();
  e->delivering = true;
  if (OnChange) OnChange(e->events, e->item1, e->item2);
  // OnChange may have run a nested loop that changed the queue: find the event again.
  queue_.erase(std::find_if(queue_.begin(), queue_.end(), [e](const auto& q) { return q.get() == e; }));
}

// An neUpdateDir names the folder itself in item1; every other folder event names a child, whose
// parent is the folder.
TItemIdList TGXFileNotifier::FolderOf(const TGXBufferedEvent& e) const {
  return Holds(e.events, neUpdateDir) ? e.item1 : e.item1.Parent();
}

// Example: the queue [Create a/x, Delete a/y, UpdateItem b/z] becomes [UpdateDir a, UpdateDir b].
// Even a lone folder event is rewritten as neUpdateDir of its folder. Events already in delivery
// are neither removed nor used as the survivor.
void TGXFileNotifier::Concatenate() {
  for (size_t i = 0; i < queue_.size(); ++i) {
    TGXBufferedEvent& e = *queue_[i];
    if (e.delivering || !IsFolderEventSet(e.events)) continue;
    const TItemIdList folder = FolderOf(e);
    // Later and earlier events of the same folder go; an event being delivered stays where it is.
    for (size_t j = 0; j < queue_.size();) {
      TGXBufferedEvent& f = *queue_[j];
      if (j != i && !f.delivering && IsFolderEventSet(f.events) && ns_.IsEqual(FolderOf(f), folder)) {
        queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(j));
        // Removing an event in front of i shifts the survivor one place down, and this keeps i on
        // it.
        if (j < i) --i;
        continue;
      }
      ++j;
    }
    TGXBufferedEvent& kept = *queue_[i];
    // An event that already holds neUpdateDir keeps its other bits and its lists unchanged.
    if (!Holds(kept.events, neUpdateDir)) {
      kept.events = EventSet(neUpdateDir);
      kept.item1 = folder;
    }
  }
}

// ---- TGXChangeHub ----

TGXChangeHub::TGXChangeHub(TShellNamespace& ns) : ns_(ns) {
  // Non-blocking, so ReadEvents drains what is there and never waits. On failure inotifyFd_ stays
  // negative, and Watch and ReadEvents do nothing.
  inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  mountFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  // This sorted snapshot is the baseline that MountsChanged compares against.
  drives_ = DriveMountPoints();
}

TGXChangeHub::~TGXChangeHub() {
  if (inotifyFd_ >= 0) ::close(inotifyFd_);
  if (mountFd_ >= 0) ::close(mountFd_);
  // Keeps ProcessChangeHub and SHChangeNotify from reaching a hub that no longer exists.
  if (processHub == this) processHub = nullptr;
}

void TGXChangeHub::Register(TGXFileNotifier* notifier) {
  if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) notifiers_.push_back(notifier);
}

void TGXChangeHub::Deregister(TGXFileNotifier* notifier) {
  notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

bool TGXChangeHub::Watch(const std::string& path, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (inotifyFd_ < 0) return fail("Folder changes cannot be watched");
  if (path.empty() || path[0] != '/') return fail("Not an absolute path");
  // The same path string reuses its entry without asking the kernel again.
  for (auto& [wd, watch] : watches_)
    if (watch.path == path) {
      ++watch.count;
      return true;
    }
  // The path must be known to the namespace before the kernel is asked, so that the watch always
  // carries a canonical list.
  const std::optional<TItemIdList> list = ns_.ParsePath(path);
  if (!list) return fail(std::strerror(ENOENT));
  const int wd = inotify_add_watch(inotifyFd_, path.c_str(), kWatchMask);
  if (wd < 0) return fail(std::strerror(errno));
  // Two paths of one folder (links, bind mounts) share the kernel's watch.
  TWatch& watch = watches_[wd];
  // When the kernel returns a descriptor that is already held, the first path and list stay and
  // only the count grows.
  if (watch.count == 0) {
    watch.path = path;
    watch.list = *list;
  }
  ++watch.count;
  return true;
}

// Matched by path string. An unknown path does nothing, and the kernel watch is removed only when
// the last count goes.
void TGXChangeHub::Unwatch(const std::string& path) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it)
    if (it->second.path == path) {
      if (--it->second.count == 0) {
        inotify_rm_watch(inotifyFd_, it->first);
        watches_.erase(it);
      }
      return;
    }
}

int TGXChangeHub::WatchCount(const std::string& path) const {
  for (const auto& [wd, watch] : watches_)
    if (watch.path == path) return watch.count;
  return 0;
}

// Each notifier is checked against the live list before it is called, so one deregistered by an
// earlier handler gets nothing.
void TGXChangeHub::Post(uint32_t code, const TItemIdList& item1, const TItemIdList& item2) {
  // A copy: a notifier's handler may make or drop notifiers.
  const std::vector<TGXFileNotifier*> notifiers = notifiers_;
  for (TGXFileNotifier* n : notifiers)
    if (std::find(notifiers_.begin(), notifiers_.end(), n) != notifiers_.end()) n->Notify(code, item1, item2);
}

// When no item can be made from the name, the event falls back to the watched folder's own list.
TItemIdList TGXChangeHub::Child(const TWatch& watch, const std::string& name, bool dir) const {
  const std::optional<TItemIdList> item = TItemIdList::MakeItem(dir ? TItemKind::Folder : TItemKind::Item, name);
  return item ? watch.list + *item : watch.list;
}

void TGXChangeHub::ReadEvents(TClock::time_point now) {
  if (inotifyFd_ < 0) return;
  // reads_ counts the calls. Pending moves record it, and the expiry loop below compares against
  // it.
  ++reads_;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    // The loop ends when read fails with EAGAIN (nothing more is waiting) or returns 0. Each
    // record takes sizeof(inotify_event) plus its name length in bytes.
    const ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      Handle(e->wd, e->mask, e->cookie, e->len ? std::string(e->name) : std::string(), now);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  // A move still unpaired after a whole further read has left the watched folders.
  for (auto it = pendingMoves_.begin(); it != pendingMoves_.end();) {
    // Example: a move-from seen in read 3 has read == 3. During read 4 its partner can still
    // arrive; if it has not, it becomes a deletion at the end of read 4 (3 < 4).
    if (it->read < reads_) {
      const TPendingMove move = *it;
      it = pendingMoves_.erase(it);
      Post(move.dir ? kRmDir : kDelete, move.item);
    } else {
      ++it;
    }
  }
}

void TGXChangeHub::Handle(int wd, uint32_t mask, uint32_t cookie, const std::string& name,
                          TClock::time_point now) {
  // An overflow record carries no valid descriptor, so it is handled before the lookup.
  if (mask & IN_Q_OVERFLOW) {
    // Events were lost: every watched folder may have changed.
    std::vector<TItemIdList> folders;
    // The lists are collected first, because Post runs handlers that may add or drop watches while
    // this loop would still be walking watches_.
    for (const auto& [wd, watch] : watches_) folders.push_back(watch.list);
    for (const TItemIdList& folder : folders) Post(kUpdateDir, folder);
    return;
  }
  const auto found = watches_.find(wd);
  if (found == watches_.end()) return;
  const TWatch watch = found->second;  // a copy: handlers may change the watches
  const bool dir = (mask & IN_ISDIR) != 0;

  // The watched folder itself went or moved away: its own list gets a neRmDir.
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    Post(kRmDir, watch.list);
    return;
  }
  if (mask & IN_IGNORED) {
    // The kernel dropped the watch (the folder went): forget it.
    watches_.erase(wd);
    return;
  }
  // Several flags in one mask each post an event, in this order: creation, deletion, update,
  // move-from, move-to.
  if (mask & IN_CREATE) Post(dir ? kMkDir : kCreate, Child(watch, name, dir));
  if (mask & IN_DELETE) Post(dir ? kRmDir : kDelete, Child(watch, name, dir));
  if (mask & (IN_CLOSE_WRITE | IN_ATTRIB)) Post(kUpdateItem, Child(watch, name, dir));
  if (mask & IN_MOVED_FROM) pendingMoves_.push_back({cookie, Child(watch, name, dir), dir, reads_, now});
  if (mask & IN_MOVED_TO) {
    const TItemIdList item = Child(watch, name, dir);
    const auto from = std::find_if(pendingMoves_.begin(), pendingMoves_.end(),
                                   [&](const TPendingMove& m) { return m.cookie == cookie; });
    // A move-to whose cookie matches no pending move-from is reported as a creation.
    if (from == pendingMoves_.end()) {
      Post(dir ? kMkDir : kCreate, item);  // moved in from a folder nobody watches
    } else {
      const TItemIdList old = from->item;
      pendingMoves_.erase(from);
      Post(dir ? kRenameFolder : kRenameItem, old, item);
    }
  }
}

bool TGXChangeHub::ExpireMoves(TClock::time_point now) {
  for (auto it = pendingMoves_.begin(); it != pendingMoves_.end();) {
    // Example: a move-from queued at t sends its deletion on the first call at t + 50 ms or later.
    if (now - it->when >= kMovePairing) {
      const TPendingMove move = *it;
      it = pendingMoves_.erase(it);
      Post(move.dir ? kRmDir : kDelete, move.item);
    } else {
      ++it;
    }
  }
  return !pendingMoves_.empty();
}

TGXChangeHub::TClock::time_point TGXChangeHub::NextExpiry() const {
  // When nothing waits, the answer is time_point::max().
  TClock::time_point next = TClock::time_point::max();
  for (const TPendingMove& m : pendingMoves_) next = std::min(next, m.when + kMovePairing);
  return next;
}

std::vector<std::string> TGXChangeHub::DriveMountPoints() const {
  std::vector<std::string> points;
  for (const TDrive& d : ns_.Drives()) points.push_back(d.mount.mountPoint);
  // Sorted because std::set_difference in MountsChanged needs sorted ranges.
  std::sort(points.begin(), points.end());
  return points;
}

void TGXChangeHub::MountsChanged() {
  if (mountFd_ >= 0) {
    // Reading the table to its end re-arms the kernel's change signal.
    char buffer[4096];
    ::lseek(mountFd_, 0, SEEK_SET);
    while (::read(mountFd_, buffer, sizeof buffer) > 0) {
    }
  }
  // The cache is flushed before DriveMountPoints runs, so the drives are listed again after the
  // flush.
  ns_.FlushCache();
  const std::vector<std::string> now = DriveMountPoints();
  std::vector<std::string> added, removed;
  // Example: drives_ {/, /media/a} and now {/, /media/b} give added {/media/b} and removed
  // {/media/a}. Removals are posted before additions.
  std::set_difference(now.begin(), now.end(), drives_.begin(), drives_.end(), std::back_inserter(added));
  std::set_difference(drives_.begin(), drives_.end(), now.begin(), now.end(), std::back_inserter(removed));
  drives_ = now;
  const auto listOf = [](const std::string& mountPoint) {
    const std::optional<TItemIdList> place = TItemIdList::MakeItem(TItemKind::Place, mountPoint);
    return place ? TItemIdList::Computer() + *place : TItemIdList::Computer();
  };
  for (const std::string& m : removed) Post(kDriveRemoved, listOf(m));
  for (const std::string& m : added) Post(kDriveAdd | kDriveAddGUI, listOf(m));
}

TGXChangeHub* ProcessChangeHub() { return processHub; }
void SetProcessChangeHub(TGXChangeHub* hub) { processHub = hub; }

// With no hub set the event is dropped.
void SHChangeNotify(uint32_t code, const TItemIdList& item1, const TItemIdList& item2) {
  if (processHub) processHub->Post(code, item1, item2);
}

}  // namespace quorel
