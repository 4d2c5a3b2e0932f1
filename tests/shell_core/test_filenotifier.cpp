// The change hub over the real file system (changed by child processes), the mount table of a scripted
// file system, and the view notifiers' queue: merging, one delivery per posted call, nested loops.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "shell/core/fakefilesystem.h"
#include "shell/core/filenotifier.h"
#include "tests/support/testdirs.h"
#include "support/fakemachine.h"

using namespace quorel;
using namespace std::chrono_literals;

namespace {

// Shell event codes.
constexpr uint32_t kRenameItem = 0x1, kCreate = 0x2, kMediaInserted = 0x20, kUpdateImage = 0x8000,
                   kFreeSpace = 0x40000;

// A one-element list of the given kind. Tests join such lists with + to build deeper ones.
TItemIdList Make(TItemKind kind, std::string_view name) { return *TItemIdList::MakeItem(kind, name); }

// A notifier whose posted deliveries wait in a list until the test runs them; what it delivers is
// written down as "<events> <path>[ > <path>]".
struct TRecorder {
  TRecorder(TGXChangeHub* hub, const TShellNamespace& ns)
      : ns(ns), notifier(hub, ns, [this] { ++posted; }) {
    notifier.OnChange = [this](TGXNotifyEvents events, const TItemIdList& a, const TItemIdList& b) {
      std::string text = Names(events) + " " + PathOf(a);
      // An empty second list means the event names one object only, so no "> path" part is added.
      if (!b.IsDesktop()) text += " > " + PathOf(b);
      seen.push_back(text);
    };
  }
  std::string PathOf(const TItemIdList& list) const {
    // A drive list, Computer followed by one name, is written as "Computer:" plus that name. Any
    // other list without a path from the namespace becomes "?".
    if (list.Count() == 2 && list.Item(0).kind == TItemKind::Computer) return "Computer:" + std::string(list.Item(1).name);
    return ns.PathOf(list).value_or("?");
  }
  static std::string Names(TGXNotifyEvents events) {
    static const char* names[] = {"RenameItem", "Create", "Delete", "MkDir", "RmDir", "MediaInserted",
                                  "MediaRemoved", "DriveRemoved", "DriveAdd", "NetShare", "NetUnshare",
                                  "Attributes", "UpdateDir", "UpdateItem", "ServerDisconnect", "UpdateImage",
                                  "DriveAddGUI", "RenameFolder", "FreeSpace", "ExtendedEvent", "AssocChanged",
                                  "DiskEvents", "GlobalEvents", "AllEvents", "Interrupt"};
    std::string text;
    // Bit i of the set names entry i of the table, joined with "+" in bit order, so DriveAdd and
    // DriveAddGUI read "DriveAdd+DriveAddGUI".
    for (int i = 0; i < kNotifyEventCount; ++i)
      if (events & (1u << i)) text += (text.empty() ? "" : "+") + std::string(names[i]);
    return text;
  }
  // Runs the posted deliveries.
  std::vector<std::string> Run() {
    // Each post runs Deliver exactly once. std::exchange hands back the recorded text and leaves
    // the list empty for the next run.
    while (posted > 0) {
      --posted;
      notifier.Deliver();
    }
    return std::exchange(seen, {});
  }

  const TShellNamespace& ns;
  int posted = 0;
  std::vector<std::string> seen;
  // Declared last, so ns, posted and seen are set up before the notifier whose callbacks use them,
  // and the notifier is destroyed first.
  TGXFileNotifier notifier;
};

class ChangeHubTest : public ::testing::Test {
protected:
  void SetUp() override {
    ns = std::make_unique<TShellNamespace>(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
    hub = std::make_unique<TGXChangeHub>(*ns);
    // The hub must own a valid descriptor, because Pump polls it.
    ASSERT_GE(hub->EventFd(), 0);
    // The canonical form of the temporary folder is used so the expected strings match the paths
    // the events carry.
    root = std::filesystem::canonical(tmp.path).string();
    dir = root + "/watched";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root + "/elsewhere");
    view = std::make_unique<TRecorder>(hub.get(), *ns);
    view->notifier.WatchFolder(dir);
    // Each WatchFolder call adds one to the hub's count for that folder.
    ASSERT_EQ(hub->WatchCount(dir), 1);
  }
  // Reads the kernel's events until none come for 100 ms, then lets unpaired moves expire.
  std::vector<std::string> Pump() {
    pollfd p{hub->EventFd(), POLLIN, 0};
    while (poll(&p, 1, 100) > 0) hub->ReadEvents();
    // The time is a second ahead, so any move still waiting for its other half is expired. The 50
    // ms test shows it then goes out as a deletion.
    hub->ExpireMoves(TGXChangeHub::TClock::now() + 1s);
    return view->Run();
  }
  // Runs a program in Folder.
  void Run(std::vector<std::string> argv, const std::string& folder) {
    // env -C runs the command in folder. After the insert, argv[3] is the program's name for the
    // failure message.
    argv.insert(argv.begin(), {"env", "-C", folder});
    std::string err;
    ASSERT_EQ(RunProgram(argv, nullptr, &err), 0) << argv[3] << ": " << err;
  }

  TTempDir tmp;
  std::string root, dir;
  std::unique_ptr<TShellNamespace> ns;
  std::unique_ptr<TGXChangeHub> hub;
  std::unique_ptr<TRecorder> view;
};

// Replaces "{d}" with the watched folder.
std::vector<std::string> In(const std::string& dir, std::vector<std::string> texts) {
  for (std::string& t : texts)
    for (size_t at; (at = t.find("{d}")) != std::string::npos;) t.replace(at, 3, dir);
  return texts;
}

TEST_F(ChangeHubTest, EachKindOfChangeGivesItsEvents) {
  using V = std::vector<std::string>;
  struct TCase {
    V setup;   // shell commands run in the watched folder first
    std::string action;
    V events;
  } cases[] = {
      {{}, "mkdir d", {"MkDir {d}/d"}},
      {{"mkdir d"}, "rmdir d", {"RmDir {d}/d"}},
      {{}, "printf x > f", {"Create {d}/f", "UpdateItem {d}/f"}},
      {{"touch f"}, "rm f", {"Delete {d}/f"}},
      {{"touch f"}, "chmod 600 f", {"UpdateItem {d}/f"}},
      {{"touch f"}, "truncate -s 10 f", {"UpdateItem {d}/f"}},
      // Renames carry the old list first, then the new one.
      {{"touch a"}, "mv a b", {"RenameItem {d}/a > {d}/b"}},
      {{"mkdir d"}, "mv d e", {"RenameFolder {d}/d > {d}/e"}},
      // Moves across the watched folder's edge are a deletion or a creation.
      {{"touch a"}, "mv a ../elsewhere/a", {"Delete {d}/a"}},
      {{"touch ../elsewhere/b"}, "mv ../elsewhere/b b", {"Create {d}/b"}},
      {{"mkdir ../elsewhere/e"}, "mv ../elsewhere/e e", {"MkDir {d}/e"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.action);
    // Each case starts from empty folders. The trailing "sh" becomes $0 for the shell. The Pump
    // after setup drains the setup's events, so only the action's events are compared.
    Run({"sh", "-c", "rm -rf ./* ../elsewhere/*", "sh"}, dir);
    for (const std::string& command : c.setup) Run({"sh", "-c", command}, dir);
    Pump();
    Run({"sh", "-c", c.action}, dir);
    EXPECT_EQ(Pump(), In(dir, c.events));
  }
}

// A move out of the folder waits for its other half until the end of the next read or 50 ms.
TEST_F(ChangeHubTest, AnUnpairedMoveBecomesADeletionAfterTheNextReadOr50Ms) {
  Run({"sh", "-c", "touch a b"}, dir);
  Pump();
  Run({"mv", "a", "../elsewhere/a"}, dir);
  pollfd p{hub->EventFd(), POLLIN, 0};
  ASSERT_GT(poll(&p, 1, 5000), 0);
  const auto t0 = TGXChangeHub::TClock::now();
  // Passing t0 stamps the move out of the folder at that time.
  hub->ReadEvents(t0);
  EXPECT_TRUE(hub->MovesWaiting());
  // At 49 ms the move still waits: ExpireMoves reports that moves remain, and nothing is
  // delivered. At 50 ms the deletion goes out and none remain.
  EXPECT_TRUE(hub->ExpireMoves(t0 + 49ms));
  EXPECT_TRUE(view->Run().empty());
  EXPECT_FALSE(hub->ExpireMoves(t0 + 50ms));
  EXPECT_EQ(view->Run(), In(dir, {"Delete {d}/a"}));

  // The next read ends the wait as well.
  Run({"mv", "b", "../elsewhere/b"}, dir);
  ASSERT_GT(poll(&p, 1, 5000), 0);
  // This second move is read but not expired. The next read, of the touch, ends its wait, and its
  // Delete is queued after that read's Create.
  hub->ReadEvents(t0);
  Run({"touch", "c"}, dir);
  ASSERT_GT(poll(&p, 1, 5000), 0);
  hub->ReadEvents(t0);
  const std::vector<std::string> seen = view->Run();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), In(dir, {"Create {d}/c"})[0]);
  EXPECT_EQ(seen.back(), In(dir, {"Delete {d}/b"})[0]);
}

TEST_F(ChangeHubTest, TheWatchedFolderGoingIsItsRmDir) {
  Run({"rmdir", dir}, root);
  EXPECT_EQ(Pump(), In(dir, {"RmDir {d}"}));
  EXPECT_EQ(hub->WatchCount(dir), 0);  // the kernel dropped the watch
}

TEST_F(ChangeHubTest, WatchesAreCountedAcrossViews) {
  auto other = std::make_unique<TRecorder>(hub.get(), *ns);
  other->notifier.WatchFolder(dir);
  other->notifier.WatchFolder(dir);
  // One watch from view plus two from other make 3.
  EXPECT_EQ(hub->WatchCount(dir), 3);
  std::string error;
  // A missing folder fails with a message, and a relative path is also turned down.
  EXPECT_FALSE(hub->Watch(root + "/missing", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(hub->Watch("relative", &error));

  Run({"touch", "f"}, dir);
  Pump();
  EXPECT_EQ(other->Run(), In(dir, {"Create {d}/f", "UpdateItem {d}/f", "UpdateItem {d}/f"}));

  other.reset();  // drops its two
  EXPECT_EQ(hub->WatchCount(dir), 1);
  Run({"rm", "f"}, dir);
  EXPECT_EQ(Pump(), In(dir, {"Delete {d}/f"}));
  view->notifier.UnwatchFolder(dir);
  // Once the last watch is gone, changes in the folder bring nothing.
  EXPECT_EQ(hub->WatchCount(dir), 0);
  Run({"touch", "g"}, dir);
  EXPECT_TRUE(Pump().empty());
}

// More events than the kernel queues: every watched folder is reported as updated.
TEST_F(ChangeHubTest, LostEventsUpdateEveryWatchedFolder) {
  const std::string second = root + "/elsewhere";
  view->notifier.WatchFolder(second);
  for (int i = 0; i < 9000; ++i) {
    const int fd = ::open((dir + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Only an UpdateDir for each watched folder is required. Other entries may come along with them.
  const std::vector<std::string> seen = Pump();
  for (const std::string& folder : {dir, second})
    EXPECT_NE(std::find(seen.begin(), seen.end(), "UpdateDir " + folder), seen.end()) << folder;
}

// The program's own events reach every active notifier, watched folders or not.
TEST_F(ChangeHubTest, OwnEventsReachEveryActiveView) {
  TRecorder quiet(hub.get(), *ns);
  TRecorder off(hub.get(), *ns);
  off.notifier.SetActive(false);
  // SHChangeNotify sends through the hub set for the process. With the hub cleared, the second
  // call reaches no view.
  SetProcessChangeHub(hub.get());
  const TItemIdList folder = *ns->ParsePath(root);
  SHChangeNotify(kRenameItem, folder + Make(TItemKind::Item, "x"), folder + Make(TItemKind::Item, "y"));
  SetProcessChangeHub(nullptr);
  SHChangeNotify(kCreate, folder + Make(TItemKind::Item, "z"));  // no hub: nowhere
  const std::vector<std::string> want{"RenameItem " + root + "/x > " + root + "/y"};
  // quiet watches no folder yet still gets the program's own event. off was made inactive and gets
  // nothing.
  EXPECT_EQ(view->Run(), want);
  EXPECT_EQ(quiet.Run(), want);
  EXPECT_TRUE(off.Run().empty());
}

// Drives over a scripted mount table.
TEST(ChangeHubMounts, NewAndGoneDrivesAreAnnounced) {
  auto fs = std::make_shared<TFakeFileSystem>();
  const std::string base = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
  fs->AddFile("/proc/self/mountinfo", base);
  fs->AddNode("/dev/sda1", TFileType::BlockDevice);
  fs->AddNode("/dev/sdb1", TFileType::BlockDevice);
  fs->AddFolder("/media/u/STICK");
  fs->SetEnv("HOME", "/home/u");
  TShellNamespace ns(fs, std::make_shared<TFakeShellProvider>());
  TGXChangeHub hub(ns);
  TRecorder view(&hub, ns);

  // MountsChanged compares the new mount table with the last one it saw. A new mount gives
  // DriveAdd and DriveAddGUI on a Computer list named by its mount point, and a removed mount
  // gives DriveRemoved.
  fs->AddFile("/proc/self/mountinfo", base + "4 1 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n");
  hub.MountsChanged();
  EXPECT_EQ(view.Run(), (std::vector<std::string>{"DriveAdd+DriveAddGUI Computer:/media/u/STICK"}));
  hub.MountsChanged();  // nothing new
  EXPECT_TRUE(view.Run().empty());
  fs->AddFile("/proc/self/mountinfo", base);
  hub.MountsChanged();
  EXPECT_EQ(view.Run(), (std::vector<std::string>{"DriveRemoved Computer:/media/u/STICK"}));
}

// The view notifier's queue, fed directly (events that never arise from the kernel included).
class NotifierQueueTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs = MakeOneDiskMachine();
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
    // With no hub, the notifier is fed only through Notify in these tests.
    view = std::make_unique<TRecorder>(nullptr, *ns);
  }
  TItemIdList In(const std::string& folder, const std::string& name) {
    // A place followed by an item, standing for a file in that folder.
    return Make(TItemKind::Place, folder) + Make(TItemKind::Item, name);
  }
  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
  std::unique_ptr<TRecorder> view;
};

TEST_F(NotifierQueueTest, TenCreationsArriveAsOneFolderUpdateOnlyWhenConcatenating) {
  for (bool concatenate : {false, true}) {
    view->notifier.ConcatenateEvents = concatenate;
    for (int i = 0; i < 10; ++i) view->notifier.Notify(kCreate, In("/a", "f" + std::to_string(i)), TItemIdList());
    // Each Notify posts one delivery, even when its event is later merged.
    EXPECT_EQ(view->posted, 10);
    const std::vector<std::string> seen = view->Run();
    if (concatenate) {
      // The ten creations in /a merge into one UpdateDir, and the other posted deliveries find the
      // queue empty.
      EXPECT_EQ(seen, std::vector<std::string>{"UpdateDir /a"});
    } else {
      ASSERT_EQ(seen.size(), 10u);
      EXPECT_EQ(seen[0], "Create /a/f0");
      EXPECT_EQ(seen[9], "Create /a/f9");
    }
    EXPECT_EQ(view->notifier.QueueCount(), 0);
  }
}

TEST_F(NotifierQueueTest, MergingKeepsOtherFoldersAndOtherEventsInOrder) {
  view->notifier.ConcatenateEvents = true;
  auto& n = view->notifier;
  n.Notify(kCreate, In("/a", "x"), TItemIdList());
  n.Notify(kMediaInserted, Make(TItemKind::Place, "/media/cd"), TItemIdList());
  n.Notify(0x4, In("/b", "y"), TItemIdList());  // a deletion
  n.Notify(0x1000, Make(TItemKind::Place, "/a"), TItemIdList());  // the folder's own update
  n.Notify(kFreeSpace, Make(TItemKind::Place, "/b"), TItemIdList());
  n.Notify(kRenameItem, In("/a", "p"), In("/a", "q"));
  // The events in /a (a creation, the folder's own update and a rename) fold into one UpdateDir at
  // the first one's place. /b's deletion becomes UpdateDir /b. MediaInserted and FreeSpace pass
  // through unchanged, in order.
  EXPECT_EQ(view->Run(), (std::vector<std::string>{"UpdateDir /a", "MediaInserted /media/cd", "UpdateDir /b",
                                                   "FreeSpace /b"}));
}

TEST_F(NotifierQueueTest, ImageUpdatesGoAtOnceAndSetsFollowTheMasks) {
  // UpdateImage is delivered inside Notify without a post. Its empty list has no path, hence the
  // "?".
  view->notifier.Notify(kUpdateImage, TItemIdList(), TItemIdList());
  EXPECT_EQ(view->posted, 0);
  EXPECT_EQ(view->seen, std::vector<std::string>{"UpdateImage ?"});
  EXPECT_EQ(EventsFromCode(0x2381F), EventSet(neRenameItem) | EventSet(neCreate) | EventSet(neDelete) |
                                         EventSet(neMkDir) | EventSet(neRmDir) | EventSet(neAttributes) |
                                         EventSet(neUpdateDir) | EventSet(neUpdateItem) |
                                         EventSet(neRenameFolder) | EventSet(neDiskEvents));
  // The top bit of a code maps to Interrupt.
  EXPECT_EQ(EventsFromCode(0x80000000), EventSet(neInterrupt));
  EXPECT_TRUE(IsFolderEventSet(EventSet(neCreate) | EventSet(neUpdateDir)));
  // A set that includes FreeSpace is not a folder set, and neither is the empty set.
  EXPECT_FALSE(IsFolderEventSet(EventSet(neCreate) | EventSet(neFreeSpace)));
  EXPECT_FALSE(IsFolderEventSet(0));
}

// A handler that runs a nested event loop gets the next event there, never the one it is handling.
TEST_F(NotifierQueueTest, ANestedLoopNeverDeliversAnEventTwice) {
  auto& n = view->notifier;
  std::vector<std::string> order;
  int depth = 0;
  n.OnChange = [&](TGXNotifyEvents, const TItemIdList& a, const TItemIdList&) {
    order.push_back(std::string(a.Item(a.Count() - 1).name));
    // Only the first delivery runs the others itself. The depth count keeps those inner deliveries
    // from starting loops of their own.
    if (depth++ == 0)
      while (view->posted > 0) {  // the nested loop runs the other posted deliveries
        --view->posted;
        n.Deliver();
      }
  };
  for (const char* name : {"one", "two", "three"}) n.Notify(kCreate, In("/a", name), TItemIdList());
  --view->posted;
  // The test runs the first posted delivery itself. The loop inside it takes the other two, so
  // each name arrives once and in order, and the queue ends empty.
  n.Deliver();
  EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(n.QueueCount(), 0);
}

}  // namespace
