#pragma once
// Change notification for the explorer views: what changed in the namespace, as shell events with the
// item lists they concern, delivered on the GUI thread.
//
// TGXChangeHub is the one source per process. It watches, with one inotify descriptor, the folders the
// views show or have expanded (each added and dropped through a view's notifier, counted), turns the
// kernel's events into shell events with canonical lists, notices mounts coming and going, and takes the
// program's own events (renames, trashings, copies and writes it makes itself), so that these reach
// every view even where nothing is watched. It hands each event to every TGXFileNotifier.
//
// A TGXFileNotifier (one per view) queues what the hub hands it and posts itself one delivery per event
// (the poster is injected: a queued call in the program, a list the test runs). Each delivery may first
// merge the queue's folder events per folder into one neUpdateDir, then delivers the oldest event not
// already being delivered, so a nested event loop inside OnChange never delivers one event twice.
//
// Everything here runs on the GUI thread; the hub's descriptors are watched by the program's event loop
// (shell/qtfilenotifier.h), which calls ReadEvents, ExpireMoves and MountsChanged.
#include <cstdint>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/itemidlist.h"
#include "shell/core/shellnamespace.h"

namespace quorel {

enum TGXNotifyEvent : uint8_t {
  neRenameItem, neCreate, neDelete, neMkDir, neRmDir, neMediaInserted, neMediaRemoved, neDriveRemoved,
  neDriveAdd, neNetShare, neNetUnshare, neAttributes, neUpdateDir, neUpdateItem, neServerDisconnect,
  neUpdateImage, neDriveAddGUI, neRenameFolder, neFreeSpace, neExtendedEvent, neAssocChanged, neDiskEvents,
  neGlobalEvents, neAllEvents, neInterrupt,
};
constexpr int kNotifyEventCount = 25;

// The shell event code each value stands for.
constexpr uint32_t kNotifyEventMasks[kNotifyEventCount] = {
    0x1,    0x2,    0x4,     0x8,     0x10,    0x20,      0x40,      0x80,       0x100,      0x200,
    0x400,  0x800,  0x1000,  0x2000,  0x4000,  0x8000,    0x10000,   0x20000,    0x40000,    0x4000000,
    0x8000000, 0x2381F, 0xC0581E0, 0x7FFFFFFF, 0x80000000,
};

// A set of TGXNotifyEvent values: bit N stands for value N.
using TGXNotifyEvents = uint32_t;
constexpr TGXNotifyEvents EventSet(TGXNotifyEvent e) { return TGXNotifyEvents(1) << e; }
constexpr bool Holds(TGXNotifyEvents set, TGXNotifyEvent e) { return (set & EventSet(e)) != 0; }
// The values whose mask lies wholly within an event code.
TGXNotifyEvents EventsFromCode(uint32_t code);
// True when the set is not empty and every value in it is a folder event (renames, creations,
// deletions, folder updates and item updates): the events that may be merged.
bool IsFolderEventSet(TGXNotifyEvents set);

class TGXChangeHub;

// One queued notification.
struct TGXBufferedEvent {
  TItemIdList item1, item2;  // absolute
  TGXNotifyEvents events = 0;
  bool delivering = false;
};

class TGXFileNotifier {
public:
  using TPoster = std::function<void()>;  // must make one later call of Deliver on this thread
  using TChange = std::function<void(TGXNotifyEvents events, const TItemIdList& item1, const TItemIdList& item2)>;

  // Registers with the hub (Active True). Hub may be null: the notifier then only takes Notify calls.
  TGXFileNotifier(TGXChangeHub* hub, const TShellNamespace& ns, TPoster poster);
  ~TGXFileNotifier();  // drops its folders from the hub and deregisters
  TGXFileNotifier(const TGXFileNotifier&) = delete;
  TGXFileNotifier& operator=(const TGXFileNotifier&) = delete;

  bool Active() const { return active_; }
  void SetActive(bool active);  // False: nothing more is queued (already queued events stay)
  bool ConcatenateEvents = false;
  TChange OnChange;

  // The folders this view shows or has expanded: watched by the hub while any view wants them.
  void WatchFolder(const std::string& path);
  void UnwatchFolder(const std::string& path);

  // An event from the hub (or the fake in tests): queued, and one delivery posted. An image update
  // (code 0x8000), whose two values are no item lists, goes to OnChange at once.
  void Notify(uint32_t code, const TItemIdList& item1, const TItemIdList& item2);
  // One posted delivery: merge when ConcatenateEvents, then deliver the oldest event not being
  // delivered.
  void Deliver();
  int QueueCount() const { return static_cast<int>(queue_.size()); }

private:
  void Concatenate();
  TItemIdList FolderOf(const TGXBufferedEvent& e) const;

  TGXChangeHub* hub_;
  const TShellNamespace& ns_;
  TPoster poster_;
  bool active_ = false;
  std::vector<std::unique_ptr<TGXBufferedEvent>> queue_;  // oldest first
  std::map<std::string, int> folders_;  // what this notifier asked the hub to watch
};

class TGXChangeHub {
public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMovePairing{50};

  // Opens the inotify descriptor and the mount table. The namespace makes the canonical lists.
  explicit TGXChangeHub(TShellNamespace& ns);
  ~TGXChangeHub();
  TGXChangeHub(const TGXChangeHub&) = delete;
  TGXChangeHub& operator=(const TGXChangeHub&) = delete;

  // Readable when the kernel has events (-1 when inotify could not be set up; then nothing is watched).
  int EventFd() const { return inotifyFd_; }
  // Signals POLLPRI (an exception condition) when the mount table changes (-1 when it cannot be read).
  int MountFd() const { return mountFd_; }

  void Register(TGXFileNotifier* notifier);
  void Deregister(TGXFileNotifier* notifier);

  // Counted watches of folders; false (with the reason) when the kernel refuses the watch.
  bool Watch(const std::string& path, std::string* error = nullptr);
  void Unwatch(const std::string& path);
  int WatchCount(const std::string& path) const;

  // Reads what the kernel has (never waits) and hands out the events; a move whose other half has not
  // come by the end of the following read becomes a deletion.
  void ReadEvents(TClock::time_point now = TClock::now());
  // Turns moves whose other half has not come within 50 ms into deletions. True while some still wait;
  // NextExpiry then tells when to call again.
  bool ExpireMoves(TClock::time_point now = TClock::now());
  bool MovesWaiting() const { return !pendingMoves_.empty(); }
  TClock::time_point NextExpiry() const;
  // The mount table changed: new drives give neDriveAdd and neDriveAddGUI, gone ones neDriveRemoved,
  // with Computer ▸ the mount.
  void MountsChanged();
  // The program's own events.
  void Post(uint32_t code, const TItemIdList& item1, const TItemIdList& item2 = TItemIdList());

private:
  struct TWatch {
    std::string path;
    TItemIdList list;  // canonical
    int count = 0;
  };
  struct TPendingMove {
    uint32_t cookie;
    TItemIdList item;
    bool dir;
    uint64_t read;  // the read it came in
    TClock::time_point when;
  };
  void Handle(int wd, uint32_t mask, uint32_t cookie, const std::string& name, TClock::time_point now);
  TItemIdList Child(const TWatch& watch, const std::string& name, bool dir) const;
  std::vector<std::string> DriveMountPoints() const;

  TShellNamespace& ns_;
  int inotifyFd_ = -1, mountFd_ = -1;
  std::map<int, TWatch> watches_;  // by watch descriptor
  std::vector<TGXFileNotifier*> notifiers_;
  std::vector<TPendingMove> pendingMoves_;
  uint64_t reads_ = 0;
  std::vector<std::string> drives_;
};

// The hub the program made (null until then), for the program's own events.
TGXChangeHub* ProcessChangeHub();
void SetProcessChangeHub(TGXChangeHub* hub);
// Posts one of the program's own events to the process's hub, when there is one (GUI thread).
void SHChangeNotify(uint32_t code, const TItemIdList& item1, const TItemIdList& item2 = TItemIdList());

}  // namespace quorel
