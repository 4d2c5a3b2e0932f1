#pragma once
// What the print system (the CUPS scheduler named by CUPS_SERVER, or the system's own) says about its
// queues and their jobs, asked afresh at every call over a connection of its own, so a scheduler that
// was stopped and started again is reached without a restart of the program. Plain C++ over libcups:
// every call blocks until the scheduler answered (a local socket), none raises and none keeps state.
#include <string>

namespace quorel {

// Whether a queue can take a job now.
enum class TQueueState {
  Ready,         // exists, accepts jobs and prints them
  Paused,        // exists and accepts jobs, but holds them until it is resumed
  Refusing,      // exists but does not accept jobs
  Missing,       // the scheduler has no queue of that name
  NoService,     // the scheduler cannot be reached
};

struct TQueueStatus {
  TQueueState state = TQueueState::NoService;
  std::string message;  // the scheduler's own status text for the queue or the failed request; may be empty
};

// The state of the queue Name.
TQueueStatus QueueStatus(const std::string& name);

// The scheduler's default queue.
struct TDefaultQueue {
  bool service = false;  // the scheduler answered
  std::string name;      // empty when no queue is the default
  int queues = 0;        // how many queues there are
};
TDefaultQueue DefaultQueue();

// This user's jobs on Queue, finished or not.
struct TQueueJobs {
  bool service = false;  // the scheduler answered
  int newest = 0;        // the highest job number among them (0 for none)
  bool sent = false;     // one is numbered above After
  bool stopped = false;  // one numbered above After was aborted or cancelled by the scheduler
};
TQueueJobs QueueJobs(const std::string& queue, int after = 0);

// The status text of the last request the print system refused on this thread ("" when none was).
std::string LastPrintSystemError();

}  // namespace quorel
