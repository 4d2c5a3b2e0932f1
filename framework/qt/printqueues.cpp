#include "framework/qt/printqueues.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace quorel {
namespace {

struct THttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using THttp = std::unique_ptr<http_t, THttpClose>;

struct TIppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using TIpp = std::unique_ptr<ipp_t, TIppDelete>;

// A connection of its own to the scheduler, so that one stopped and started since the last call is
// reached afresh; null when it cannot be reached.
THttp Connect() {
  return THttp(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr));
}

bool Failed(const ipp_t* response) { return !response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

std::string LastErrorText() {
  const char* text = cupsLastErrorString();
  return text ? text : "";
}

}  // namespace

TQueueStatus QueueStatus(const std::string& name) {
  TQueueStatus status;
  const THttp http = Connect();
  if (!http) {
    status.message = LastErrorText();
    return status;
  }
  TIpp request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", name.c_str());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kAttributes[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-message"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kAttributes);
  const TIpp response(cupsDoRequest(http.get(), request.release(), "/"));
  if (Failed(response.get())) {
    status.message = LastErrorText();
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) status.state = TQueueState::Missing;
    return status;
  }
  ipp_t* r = response.get();
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-state-message", IPP_TAG_TEXT))
    if (const char* text = ippGetString(a, 0, nullptr)) status.message = text;
  ipp_attribute_t* accepting = ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  ipp_attribute_t* state = ippFindAttribute(r, "printer-state", IPP_TAG_ENUM);
  if (accepting && !ippGetBoolean(accepting, 0)) status.state = TQueueState::Refusing;
  else if (state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) status.state = TQueueState::Paused;
  else status.state = TQueueState::Ready;
  return status;
}

TDefaultQueue DefaultQueue() {
  TDefaultQueue result;
  const THttp http = Connect();
  if (!http) return result;
  TIpp request(ippNewRequest(IPP_OP_CUPS_GET_PRINTERS));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  const TIpp response(cupsDoRequest(http.get(), request.release(), "/"));
  // A scheduler without queues answers "not found".
  if (Failed(response.get()) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) return result;
  result.service = true;
  for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get()))
    if (ippGetName(a) && std::string_view(ippGetName(a)) == "printer-name") ++result.queues;
  // The user's own default (lpoptions, LPDEST, PRINTER) before the scheduler's.
  if (cups_dest_t* dest = cupsGetNamedDest(http.get(), nullptr, nullptr)) {
    result.name = dest->name;
    cupsFreeDests(1, dest);
  }
  return result;
}

TQueueJobs QueueJobs(const std::string& queue, int after) {
  TQueueJobs result;
  const THttp http = Connect();
  if (!http) return result;
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(http.get(), &jobs, queue.c_str(), 1, CUPS_WHICHJOBS_ALL);
  if (count < 0) return result;
  result.service = true;
  for (int i = 0; i < count; ++i) {
    result.newest = std::max(result.newest, jobs[i].id);
    if (jobs[i].id <= after) continue;
    result.sent = true;
    if (jobs[i].state == IPP_JSTATE_CANCELED || jobs[i].state == IPP_JSTATE_ABORTED) result.stopped = true;
  }
  cupsFreeJobs(count, jobs);
  return result;
}

std::string LastPrintSystemError() {
  return cupsLastError() >= IPP_STATUS_ERROR_BAD_REQUEST ? LastErrorText() : std::string();
}

}  // namespace quorel
