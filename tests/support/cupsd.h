#pragma once
// A print system of the test's own: a CUPS scheduler whose configuration, spool, logs and socket are in
// a temporary folder, reached through CUPS_SERVER (set while the object lives, so the programs the test
// starts reach it too); no system service is touched. Its queues write each job's document, as it was
// sent, into a file the test reads. The scheduler can be stopped and started again, keeping its queues,
// and paused (SIGSTOP: a hung print server that takes connections but answers nothing) and resumed; it
// is always resumed before it ends, so a failed test leaves no stopped process behind.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/testdirs.h"

namespace quorel {

class TCupsd {
public:
  // Starts the scheduler with no queue. Running() tells whether it came up.
  TCupsd();
  ~TCupsd();
  TCupsd(const TCupsd&) = delete;
  TCupsd& operator=(const TCupsd&) = delete;

  // True when the scheduler, its tools and the pass-through filter are installed, and this process may
  // start the scheduler (as root).
  static bool Available();

  bool Running() const { return pid_ > 0; }
  // Ends the scheduler and waits for it; Start brings it back with its queues.
  void Stop();
  bool Start();

  // Freezes the scheduler as a hung server is (its socket still takes connections), and lets it go on.
  bool Pause();
  bool Resume();
  bool Paused() const { return paused_; }

  // Adds the queue Name (A4 and Letter paper), accepting and enabled, as the default when Default. Its
  // device is the file Output(Name) unless Device names another.
  bool AddQueue(const std::string& name, bool makeDefault = true, const std::string& device = "");
  // Runs one of the CUPS tools (lpadmin, cupsreject, cupsdisable, ...) on this scheduler; true on success.
  bool Run(const std::vector<std::string>& argv) const;
  // The file the queue Name writes its jobs into (each replaces the one before).
  std::string Output(const std::string& name) const { return dir_.path + "/out/" + name + ".pdf"; }
  // The number of jobs waiting in the queue Name (not yet printed); -1 when it cannot be asked.
  int PendingJobs(const std::string& name) const;

private:
  TTempDir dir_;
  std::string socket_;
  std::unique_ptr<TScopedEnv> server_;
  pid_t pid_ = 0;
  bool paused_ = false;
};

}  // namespace quorel
