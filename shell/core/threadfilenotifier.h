#pragma once
// The folder watcher: tells the explorer views that a watched local folder changed or went away.
//
// Each watched folder has its own worker thread (nice 19) that owns an inotify instance on the folder
// and an eventfd that stops it, and polls both. A change starts a burst; the worker gathers every
// further change until one Delay passes without any, then posts one message with the union of the
// filters that fired, or a "gone" message when the folder no longer exists (or its watch was lost).
//
// The worker reaches the owner's thread only through the poster, with a message that names its watch
// by a 64-bit id never used twice in the process: the event loop (framework/eventloop.h) by default,
// through a loop poster of the notifier's own, or one injected. Dispatch, on the owner's thread, turns a
// message into OnChange / OnDirectoryGone and drops messages of watches already removed. Every other
// member runs on the owner's thread; RemoveDirectory and the destructor stop and join the workers, so
// no message is posted after they return.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/eventloop.h"

namespace quorel {

// The filters, with the bit each stands for in a TGXNotifyFilters set.
enum TGXNotifyFilter : uint8_t {
  nfFileName = 0x01,
  nfDirName = 0x02,
  nfAttributes = 0x04,
  nfSize = 0x08,
  nfLastWrite = 0x10,
};
using TGXNotifyFilters = uint8_t;

class TGXThreadFileNotifier {
public:
  struct TMessage {
    uint64_t id = 0;      // the watch that posted it
    bool gone = false;    // the folder no longer exists (or can no longer be watched)
    TGXNotifyFilters filters = 0;
  };
  // Called on worker threads; it must hand the message to the owner's thread (a queued call in the
  // program, a locked queue in tests), where the owner passes it to Dispatch.
  using TPoster = std::function<void(const TMessage&)>;
  using TEvent = std::function<void(TGXThreadFileNotifier& sender, TGXNotifyFilters filters, const std::string& dir)>;

  // Messages reach Dispatch through the event loop; calls still waiting when the notifier goes are
  // dropped with it.
  TGXThreadFileNotifier();
  explicit TGXThreadFileNotifier(TPoster poster);
  ~TGXThreadFileNotifier();  // stops and joins every worker
  TGXThreadFileNotifier(const TGXThreadFileNotifier&) = delete;
  TGXThreadFileNotifier& operator=(const TGXThreadFileNotifier&) = delete;

  // Sets up the watch on this thread (so EMFILE, ENOSPC, EACCES, ENOENT or ENOTDIR are known at once),
  // then starts its worker with the current Delay. Empty, relative and network paths are not watched.
  // Returns false, with the reason in *error, when nothing is watched. A folder may be added more than
  // once; each call makes its own watch. Active is not consulted.
  bool AddDirectory(const std::string& path, std::string* error = nullptr);
  // Stops and joins every watch whose path equals Path exactly.
  void RemoveDirectory(const std::string& path);
  void RemoveAllDirectories();
  int DirectoryCount() const { return static_cast<int>(watches_.size()); }

  bool Active() const { return active_; }
  void SetActive(bool active);  // false stops every watch; true starts none
  uint32_t Delay() const { return delay_; }
  void SetDelay(uint32_t ms) { delay_ = ms; }  // for watches added later

  // A message from a worker, on the owner's thread. A "gone" message removes every watch of that
  // folder before OnDirectoryGone runs with {nfDirName}.
  void Dispatch(const TMessage& message);

  TEvent OnChange;
  TEvent OnDirectoryGone;

private:
  struct TWatch;
  std::unique_ptr<TLoopPoster> loop_;  // the default poster's (outlives the workers)
  TPoster poster_;
  std::vector<std::unique_ptr<TWatch>> watches_;
  bool active_ = true;
  uint32_t delay_ = 200;
};

}  // namespace quorel
