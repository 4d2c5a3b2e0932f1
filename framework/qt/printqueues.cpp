#include "framework/qt/printqueues.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>

namespace quorel {
namespace {

using TClock = std::chrono::steady_clock;

struct THttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using THttp = std::unique_ptr<http_t, THttpClose>;

struct TIppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using TIpp = std::unique_ptr<ipp_t, TIppDelete>;

struct TDestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using TDest = std::unique_ptr<cups_dest_t, TDestFree>;

struct TDinfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using TDinfo = std::unique_ptr<cups_dinfo_t, TDinfoFree>;

struct TOptions {
  int count = 0;
  cups_option_t* list = nullptr;
  TOptions() = default;
  TOptions(const TOptions&) = delete;
  TOptions& operator=(const TOptions&) = delete;
  ~TOptions() { cupsFreeOptions(count, list); }
  void Add(const char* name, const char* value) { count = cupsAddOption(name, value, count, &list); }
};

// How often a wait on the scheduler looks at its deadline and at Stop.
constexpr double kWaitStepSeconds = 0.1;

// A socket path that cannot exist: every connection to it fails at once.
constexpr char kNoScheduler[] = "/dev/null/no-print-system";

// A connection to the scheduler whose every wait ends at a deadline: libcups asks Waiting after each
// wait step without data, and gives the request up when it answers 0. Some libcups calls given this
// connection still ask a question of their own over the thread's default connection, which has no
// limit (cupsGetNamedDest asks for the scheduler's default); while the object lives that connection
// reaches no scheduler on this thread, so such a question fails at once instead of hanging.
class TConnection {
public:
  explicit TConnection(const std::atomic<bool>* stop) : stop_(stop) {
    const TClock::time_point start = TClock::now();
    http_.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kPrintSystemLimitMs,
                             nullptr));
    cupsSetServer(kNoScheduler);
    if (!http_) {
      // A connection that took the whole limit reached a scheduler too busy to take it.
      failure_ = TClock::now() - start >= std::chrono::milliseconds(kPrintSystemLimitMs) ? TService::NoAnswer
                                                                                          : TService::NotRunning;
      return;
    }
    httpSetTimeout(http_.get(), kWaitStepSeconds, &TConnection::Waiting, this);
    Restart();
  }

  ~TConnection() { ShowDefaultConnection(); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  http_t* get() const { return http_.get(); }
  explicit operator bool() const { return http_ != nullptr; }

  // The limit starts again: for each question, and for each piece of a document as it goes.
  void Restart() { deadline_ = TClock::now() + std::chrono::milliseconds(kPrintSystemLimitMs); }

  // Why there is no connection: nothing listens, or the scheduler did not take it within the limit.
  TService ConnectFailure() const { return failure_; }
  // True once a wait ran out of time (or Stop was set).
  bool Expired() const { return expired_; }
  // Lets libcups' own questions reach the scheduler again, without a limit.
  static void ShowDefaultConnection() { cupsSetServer(nullptr); }

private:
  static int Waiting(http_t*, void* data) {
    auto* self = static_cast<TConnection*>(data);
    if ((self->stop_ && *self->stop_) || TClock::now() >= self->deadline_) {
      self->expired_ = true;
      return 0;
    }
    return 1;
  }

  THttp http_;
  const std::atomic<bool>* stop_;
  TClock::time_point deadline_;
  bool expired_ = false;
  TService failure_ = TService::NotRunning;
};

// True when the scheduler answered Response and did not refuse the request.
bool Succeeded(const ipp_t* response) { return response && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// Whether a failed request was answered at all: a refusal is an answer; no response within the limit
// is none, and a lost connection means the scheduler went away.
TService Answer(const TConnection& http, const ipp_t* response) {
  if (http.Expired()) return TService::NoAnswer;
  if (!response && cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) return TService::NotRunning;
  return TService::Answered;
}

std::string LastErrorText() {
  const char* text = cupsLastErrorString();
  return text ? text : "";
}

// "q1/draft" is the queue "q1" with the instance "draft".
std::pair<std::string, std::string> SplitDestination(const std::string& name) {
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return {name, ""};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

std::string Uri(const char* pattern, const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, pattern, name.c_str());
  return uri;
}

std::string Text(ipp_t* response, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
  const char* text = a ? ippGetString(a, 0, nullptr) : nullptr;
  return text ? text : "";
}

// The values of a keyword attribute, comma-separated.
std::string Keywords(ipp_t* response, const char* name) {
  std::string all;
  if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_KEYWORD))
    for (int i = 0; i < ippGetCount(a); ++i)
      if (const char* word = ippGetString(a, i, nullptr)) all += (all.empty() ? "" : ",") + std::string(word);
  return all;
}

// True when a job of Queue that is waiting again was being printed before: the scheduler gave it back
// when printing on the queue's device failed.
bool GaveAJobBack(const TConnection& http, const std::string& queue) {
  TIpp request(ippNewRequest(IPP_OP_GET_JOBS));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               Uri("/printers/%s", queue).c_str());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  static const char* const kAttributes[] = {"job-id", "time-at-processing"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAttributes);
  const TIpp response(cupsDoRequest(http.get(), request.release(), "/"));
  if (!Succeeded(response.get())) return false;
  for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get()))
    if (ippGetName(a) && std::string_view(ippGetName(a)) == "time-at-processing" &&
        ippGetValueTag(a) == IPP_TAG_INTEGER && ippGetInteger(a, 0) > 0)
      return true;
  return false;
}

}  // namespace

TQueueStatus QueueStatus(const std::string& name) {
  TQueueStatus status;
  TConnection http(nullptr);
  if (!http) {
    status.state = http.ConnectFailure() == TService::NoAnswer ? TQueueState::NoAnswer : TQueueState::NoService;
    return status;
  }
  const auto [queue, instance] = SplitDestination(name);
  TIpp request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri("/printers/%s", queue).c_str());
  static const char* const kAttributes[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-message"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kAttributes);
  const TIpp response(cupsDoRequest(http.get(), request.release(), "/"));
  if (!Succeeded(response.get())) {
    status.message = LastErrorText();
    switch (Answer(http, response.get())) {
      case TService::NoAnswer: status.state = TQueueState::NoAnswer; return status;
      case TService::NotRunning: status.state = TQueueState::NoService; return status;
      case TService::Answered: break;
    }
    if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) return status;
    // Not a queue of the scheduler: a printer it lists all the same gets its queue with the job.
    http.Restart();
    const TDest listed(cupsGetNamedDest(http.get(), queue.c_str(), instance.empty() ? nullptr : instance.c_str()));
    if (http.Expired()) status.state = TQueueState::NoAnswer;
    else status.state = listed ? TQueueState::Ready : TQueueState::Missing;
    if (listed) status.message.clear();
    return status;
  }
  ipp_t* r = response.get();
  status.message = Text(r, "printer-state-message");
  ipp_attribute_t* accepting = ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  ipp_attribute_t* state = ippFindAttribute(r, "printer-state", IPP_TAG_ENUM);
  if (accepting && !ippGetBoolean(accepting, 0)) {
    status.state = TQueueState::Refusing;
  } else if (state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) {
    // Stopped by the administrator (cupsdisable) or by the scheduler when printing on the device failed:
    // only the second gives a job back to the queue.
    http.Restart();
    status.state = GaveAJobBack(http, queue) ? TQueueState::Stopped : TQueueState::Paused;
  } else {
    status.state = TQueueState::Ready;
  }
  return status;
}

TDefaultQueue DefaultQueue() {
  TDefaultQueue result;
  TConnection http(nullptr);
  if (!http) {
    result.service = http.ConnectFailure();
    return result;
  }
  TIpp request(ippNewRequest(IPP_OP_CUPS_GET_PRINTERS));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  const TIpp response(cupsDoRequest(http.get(), request.release(), "/"));
  if (!Succeeded(response.get())) {
    // A scheduler without queues answers "not found"; any other refusal counts as no print service.
    const TService answer = Answer(http, response.get());
    if (answer != TService::Answered || cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      result.service = answer == TService::Answered ? TService::NotRunning : answer;
      return result;
    }
  }
  for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get()))
    if (ippGetName(a) && std::string_view(ippGetName(a)) == "printer-name") ++result.queues;
  // The user's own default (lpoptions, LPDEST, PRINTER), with its instance, before the scheduler's.
  http.Restart();
  const TDest dest(cupsGetNamedDest(http.get(), nullptr, nullptr));
  if (http.Expired()) {
    result.service = TService::NoAnswer;
    return result;
  }
  result.service = TService::Answered;
  if (dest) {
    result.name = dest->instance ? std::string(dest->name) + "/" + dest->instance : dest->name;
    return result;
  }
  http.Restart();
  TIpp ask(ippNewRequest(IPP_OP_CUPS_GET_DEFAULT));
  ippAddString(ask.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  const TIpp answer(cupsDoRequest(http.get(), ask.release(), "/"));
  if (Succeeded(answer.get())) result.name = Text(answer.get(), "printer-name");
  else result.service = Answer(http, answer.get());  // "not found" when no queue is the default
  return result;
}

TService PrintSystemAnswers() {
  TConnection http(nullptr);
  if (!http) return http.ConnectFailure();
  TIpp request(ippNewRequest(IPP_OP_CUPS_GET_DEFAULT));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  const TIpp response(cupsDoRequest(http.get(), request.release(), "/"));
  return Succeeded(response.get()) ? TService::Answered : Answer(http, response.get());
}

TSentJob SendDocument(const std::string& destination, const std::string& title, int fd,
                      const std::vector<std::pair<std::string, std::string>>& options) {
  TSentJob sent;
  TConnection http(nullptr);
  if (!http) {
    sent.service = http.ConnectFailure();
    return sent;
  }
  // Each step's failure: whether the scheduler answered, and its words.
  const auto failed = [&](bool answered) {
    sent.service = http.Expired() ? TService::NoAnswer : answered ? TService::Answered : TService::NotRunning;
    sent.error = LastErrorText();
    return sent;
  };
  const auto [queue, instance] = SplitDestination(destination);
  const TDest dest(cupsGetNamedDest(http.get(), queue.c_str(), instance.empty() ? nullptr : instance.c_str()));
  if (!dest) return failed(cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
  // What the program chose goes on top of the destination's own options, as the print dialog does.
  TOptions chosen;
  for (const auto& [name, value] : options) chosen.Add(name.c_str(), value.c_str());
  for (int i = 0; i < dest->num_options; ++i)
    if (!cupsGetOption(dest->options[i].name, chosen.count, chosen.list))
      chosen.Add(dest->options[i].name, dest->options[i].value);

  // A printer listed without a queue of its own (a driverless printer found on the network) gets its
  // queue from libcups when the job is made, over libcups' own connection: that step is left to it.
  if (!cupsGetOption("printer-uri-supported", dest->num_options, dest->options)) TConnection::ShowDefaultConnection();
  http.Restart();
  const TDinfo info(cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) return failed(cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
  http.Restart();
  int job = 0;
  if (cupsCreateDestJob(http.get(), dest.get(), info.get(), &job, title.c_str(), chosen.count, chosen.list) >
          IPP_STATUS_OK_EVENTS_COMPLETE ||
      job <= 0)
    return failed(cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);

  // The document, a piece at a time; each piece must go within the limit. A document that did not go
  // whole is not finished, so the scheduler never takes part of it as the job's document.
  bool whole = false;
  http.Restart();
  if (cupsStartDestDocument(http.get(), dest.get(), info.get(), job, title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) ==
      HTTP_STATUS_CONTINUE) {
    std::vector<char> piece(64 * 1024);
    off_t at = 0;
    for (;;) {
      const ssize_t got = ::pread(fd, piece.data(), piece.size(), at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        whole = got == 0;
        break;
      }
      at += got;
      http.Restart();
      if (cupsWriteRequestData(http.get(), piece.data(), static_cast<size_t>(got)) != HTTP_STATUS_CONTINUE) break;
    }
    if (whole) {
      http.Restart();
      whole = cupsFinishDestDocument(http.get(), dest.get(), info.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    }
  }
  if (!whole) {
    failed(!http.Expired() && cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
    if (sent.error.empty()) sent.error = "The document could not be read.";
    // A job without its whole document must not print: it is withdrawn, on a fresh connection when
    // this one has given up.
    TConnection again(nullptr);
    if (again) cupsCancelDestJob(again.get(), dest.get(), job);
    return sent;
  }
  sent.service = TService::Answered;
  sent.job = job;
  return sent;
}

TJobStatus JobStatus(int job, const std::atomic<bool>* stop) {
  TJobStatus status;
  TConnection http(stop);
  if (!http) {
    status.service = http.ConnectFailure();
    return status;
  }
  TIpp request(ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
               Uri("/jobs/%s", std::to_string(job)).c_str());
  static const char* const kAttributes[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                            "time-at-processing"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kAttributes);
  const TIpp response(cupsDoRequest(http.get(), request.release(), "/"));
  if (!Succeeded(response.get())) {
    status.service = Answer(http, response.get());
    return status;
  }
  status.service = TService::Answered;
  ipp_t* r = response.get();
  ipp_attribute_t* state = ippFindAttribute(r, "job-state", IPP_TAG_ENUM);
  if (!state) return status;
  status.found = true;
  switch (ippGetInteger(state, 0)) {
    case IPP_JSTATE_PENDING: status.state = TJobState::Pending; break;
    case IPP_JSTATE_HELD: status.state = TJobState::Held; break;
    case IPP_JSTATE_PROCESSING: status.state = TJobState::Processing; break;
    case IPP_JSTATE_STOPPED: status.state = TJobState::Stopped; break;
    case IPP_JSTATE_CANCELED: status.state = TJobState::Cancelled; break;
    case IPP_JSTATE_ABORTED: status.state = TJobState::Aborted; break;
    case IPP_JSTATE_COMPLETED: status.state = TJobState::Completed; break;
    default: break;
  }
  ipp_attribute_t* processing = ippFindAttribute(r, "time-at-processing", IPP_TAG_INTEGER);
  status.processed = processing && ippGetInteger(processing, 0) > 0;
  status.reasons = Keywords(r, "job-state-reasons");
  status.printerMessage = Text(r, "job-printer-state-message");
  return status;
}

void HidePrintSystemFromThisThread(bool hide) { cupsSetServer(hide ? kNoScheduler : nullptr); }

}  // namespace quorel
