#pragma once
// What the print system (the CUPS scheduler named by CUPS_SERVER, or the system's own) says about its
// destinations and their jobs, and the hand-over of a finished document to it. Each call opens a
// connection of its own, so a scheduler that was stopped and started again is reached without a
// restart, and every wait on that connection has a limit: a scheduler that does not answer within
// kPrintSystemLimitMs (a hung or overloaded server) is reported as not answering, never waited for
// longer. Plain C++ over libcups: any thread, none raises, none keeps state; Stop, where given, ends a
// wait early (the call then reports no answer).
//
// A destination is a queue of the scheduler ("q1"), an instance of one ("q1/draft": the queue with the
// options the user saved for it with lpoptions), or a printer the print system lists without a queue
// of its own (a driverless printer's temporary queue, which the print system makes when a job is made).
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace quorel {

// How long one question may wait for the scheduler, and how long a document being sent may make no
// progress.
inline constexpr int kPrintSystemLimitMs = 5000;

// Whether the scheduler answered.
enum class TService {
  Answered,
  NotRunning,  // nothing listens where it should
  NoAnswer,    // it took the connection but did not answer within the limit
};

// Whether a destination can take a job now.
enum class TQueueState {
  Ready,     // exists, accepts jobs and prints them
  Paused,    // exists and accepts jobs, but holds them until it is resumed (cupsdisable)
  Stopped,   // the scheduler stopped it when printing on its device failed; it holds jobs until resumed
  Refusing,  // exists but does not accept jobs
  Missing,   // the print system has no destination of that name
  NoService, // the scheduler cannot be reached
  NoAnswer,  // the scheduler does not answer
};

struct TQueueStatus {
  TQueueState state = TQueueState::NoService;
  std::string message;  // the scheduler's own status text for the queue or the failed request; may be empty
};

// The state of the destination Name.
TQueueStatus QueueStatus(const std::string& name);

// The user's default destination (lpoptions, LPDEST, PRINTER before the scheduler's), instance included.
struct TDefaultQueue {
  TService service = TService::NotRunning;
  std::string name;  // empty when none is the default
  int queues = 0;    // how many queues the scheduler has
};
TDefaultQueue DefaultQueue();

// Whether the scheduler answers at all (one short request).
TService PrintSystemAnswers();

// A document handed to the print system as one job.
struct TSentJob {
  TService service = TService::NotRunning;
  int job = 0;        // the job's number; 0 when none was made
  std::string error;  // the print system's words when it refused the job or the document
};
// Sends the PDF document read from Fd (from its start to its end) to Destination as a job titled
// Title, with Options (name, value) on top of the destination's own (an instance's saved options). A
// job made whose document did not go whole is cancelled again.
TSentJob SendDocument(const std::string& destination, const std::string& title, int fd,
                      const std::vector<std::pair<std::string, std::string>>& options);

// What the print system says of a job.
enum class TJobState { Unknown, Pending, Held, Processing, Stopped, Cancelled, Aborted, Completed };
struct TJobStatus {
  TService service = TService::NotRunning;
  bool found = false;           // the scheduler still lists the job
  TJobState state = TJobState::Unknown;
  bool processed = false;       // the scheduler had started printing it
  std::string reasons;          // job-state-reasons, comma-separated
  std::string printerMessage;   // the printer's state message as the job saw it
};
TJobStatus JobStatus(int job, const std::atomic<bool>* stop = nullptr);

// Hide true: libcups' own connection on the calling thread (the one Qt's printers and dialogs ask over,
// without a limit) reaches no scheduler until Hide false puts the print system back.
void HidePrintSystemFromThisThread(bool hide);

}  // namespace quorel
