#include "framework/qt/printer.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QScopeGuard>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/answeringwork.h"
#include "framework/dialogs.h"
#include "framework/eventloop.h"
#include "framework/exceptions.h"
#include "framework/jobwatch.h"
#include "framework/printgate.h"
#include "framework/qt/printqueues.h"
#include "framework/streams.h"

namespace quorel {
namespace {

QPrinter* sharedPrinter = nullptr;
std::set<const QPrinter*> openJobs;  // the printers a TPrinterJob has now

void FreePrinter() {
  delete sharedPrinter;
  sharedPrinter = nullptr;
}

std::string Text(const QString& text) { return QFile::encodeName(text).toStdString(); }

// Everything a user or the program chose on a printer, to carry over to a rebuilt one.
struct TPrinterSetup {
  QString printerName;
  QPrinter::OutputFormat format;
  QString outputFileName;
  QPageLayout layout;
  int resolution;
  int copies;
  bool collate;
  QPrinter::ColorMode colorMode;
  QPrinter::DuplexMode duplex;
  bool fullPage;
  QString docName;
  QString creator;
  QPrinter::PageOrder pageOrder;
  QPrinter::PrintRange range;
  int fromPage;
  int toPage;
  bool fontEmbedding;

  explicit TPrinterSetup(const QPrinter& p)
      : printerName(p.printerName()), format(p.outputFormat()), outputFileName(p.outputFileName()),
        layout(p.pageLayout()), resolution(p.resolution()), copies(p.copyCount()), collate(p.collateCopies()),
        colorMode(p.colorMode()), duplex(p.duplex()), fullPage(p.fullPage()), docName(p.docName()),
        creator(p.creator()), pageOrder(p.pageOrder()), range(p.printRange()), fromPage(p.fromPage()),
        toPage(p.toPage()), fontEmbedding(p.fontEmbeddingEnabled()) {}

  void ApplyTo(QPrinter& p) const {
    // The queue first: choosing one resets the page to that printer's defaults.
    if (!printerName.isEmpty()) p.setPrinterName(printerName);
    p.setOutputFormat(format);
    p.setOutputFileName(outputFileName);
    p.setPageLayout(layout);
    p.setResolution(resolution);
    p.setCopyCount(copies);
    p.setCollateCopies(collate);
    p.setColorMode(colorMode);
    p.setDuplex(duplex);
    p.setFullPage(fullPage);
    p.setDocName(docName);
    p.setCreator(creator);
    p.setPageOrder(pageOrder);
    p.setPrintRange(range);
    p.setFromTo(fromPage, toPage);
    p.setFontEmbeddingEnabled(fontEmbedding);
  }
};

// Runs Question on a worker while the windows keep answering; its limits end it within a few seconds.
template <typename T>
T Ask(const std::function<T()>& question) {
  T answer{};
  RunWhileAnswering([&] { answer = question(); });
  return answer;
}

// Qt's printers and print dialogs ask the print system over libcups' own connection of the GUI thread,
// which waits for an answer without any limit (a new printer waits as long as a hung scheduler does).
// So before Qt asks, the scheduler is asked within the limit; while this object lives after it did not
// answer, libcups on this thread reaches no scheduler at all, and Qt does what it does without a print
// system: a printer without a queue, a print dialog that offers only a file.
class TQtAsksPrintSystem {
public:
  TQtAsksPrintSystem() : hidden_(Ask<TService>(PrintSystemAnswers) == TService::NoAnswer) {
    if (hidden_) HidePrintSystemFromThisThread(true);
  }
  ~TQtAsksPrintSystem() {
    if (hidden_) HidePrintSystemFromThisThread(false);
  }
  TQtAsksPrintSystem(const TQtAsksPrintSystem&) = delete;
  TQtAsksPrintSystem& operator=(const TQtAsksPrintSystem&) = delete;

private:
  const bool hidden_;
};

// Qt's print engines cannot be reset: after a job that failed to start they stay "active" and refuse
// every later job and every change, and after a failed write the PDF engine writes empty files. The
// printer object is therefore rebuilt where it stands, with the same setup, so that every reference to
// it (the print dialogs', the program's printer wrappers') reaches the new one.
void RebuildPrinter(QPrinter& printer) noexcept {
  if (typeid(printer) != typeid(QPrinter)) return;  // only a plain QPrinter can be rebuilt in place
  try {
    const TQtAsksPrintSystem asking;
    const TPrinterSetup setup(printer);
    printer.~QPrinter();
    new (&printer) QPrinter(QPrinter::HighResolution);
    setup.ApplyTo(printer);
  } catch (...) {
    // Out of memory while copying the setup: the printer stays as it is.
  }
}

// Points Printer at the queue Name, keeping the page and the rest of the setup the user chose.
void UseQueue(QPrinter& printer, const std::string& name) {
  TPrinterSetup setup(printer);
  setup.printerName = QFile::decodeName(QByteArray::fromStdString(name));
  setup.format = QPrinter::NativeFormat;
  setup.outputFileName.clear();
  setup.ApplyTo(printer);
  if (printer.printerName() != setup.printerName || printer.outputFormat() != QPrinter::NativeFormat)
    throw EPrinter(Format("Cannot start printing on \"%s\"", name.c_str()));
}

constexpr char kServiceDown[] = "The print service (CUPS) is not running.";

// "Cannot start printing on "Queue"." followed by Cause.
std::string CannotStart(const std::string& queue, const std::string& cause) {
  return Format("Cannot start printing on \"%s\". %s", queue.c_str(), cause.c_str());
}

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Raises EPrinter when no file can be made beside Target (a missing folder, one without room for a
// new name, one the user may not write).
void CheckFileCanBeMade(const std::string& target) {
  std::string probe = FolderOf(target) + "/.print-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) throw EPrinter(Format("Cannot start printing into \"%s\". %s", target.c_str(), std::strerror(errno)));
  ::close(fd);
  ::unlink(probe.c_str());
}

// True when Document is a whole PDF file: it ends with the end-of-file marker, and the cross-reference
// table starts where the trailer says it does (a write lost anywhere on the way moves it).
bool IsCompletePdf(std::string_view document) {
  size_t end = document.size();
  while (end > 0 && (document[end - 1] == '\n' || document[end - 1] == '\r' || document[end - 1] == ' ')) --end;
  const std::string_view body = document.substr(0, end);
  if (!body.ends_with("%%EOF")) return false;
  const size_t startxref = body.rfind("startxref");
  if (startxref == std::string_view::npos) return false;
  size_t at = startxref + 9;
  while (at < body.size() && (body[at] == '\n' || body[at] == '\r' || body[at] == ' ')) ++at;
  size_t offset = 0;
  bool digits = false;
  for (; at < body.size() && body[at] >= '0' && body[at] <= '9'; ++at) {
    offset = offset * 10 + static_cast<size_t>(body[at] - '0');
    if (offset > document.size()) return false;
    digits = true;
  }
  return digits && document.substr(offset).starts_with("xref");
}

// Why an in-memory document of Size bytes came out incomplete: the file-size limit, when it stopped it.
std::string IncompleteCause(int64_t size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(size) >= static_cast<uint64_t>(limit.rlim_cur))
    return std::strerror(EFBIG);
  return "The printed document is incomplete.";
}

// "The print service (CUPS) did not answer within N seconds."
std::string NoAnswerText() {
  return Format("The print service (CUPS) did not answer within %d seconds.", kPrintSystemLimitMs / 1000);
}

TQueueStatus AskQueue(const std::string& name) {
  return Ask<TQueueStatus>([&name] { return QueueStatus(name); });
}

// What a queue the scheduler stopped after its device failed says.
std::string StoppedPrinterText(const std::string& queue, const std::string& message) {
  std::string cause = message.empty() ? "printing on its device failed" : message;
  while (!cause.empty() && cause.back() == '.') cause.pop_back();
  return Format("The printer \"%s\" has stopped: %s. The job waits in its queue.", queue.c_str(), cause.c_str());
}

// The print system's options for what the user set up on Printer, as Qt's own print engine gives them:
// the paper, two-sided printing when chosen, and the copies.
std::vector<std::pair<std::string, std::string>> JobOptions(const QPrinter& printer) {
  std::vector<std::pair<std::string, std::string>> options;
  options.emplace_back("media", printer.pageLayout().pageSize().key().toStdString());
  const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
  switch (printer.duplex()) {
    case QPrinter::DuplexNone: break;  // the destination's own setting stands
    case QPrinter::DuplexAuto:
      options.emplace_back("sides", landscape ? "two-sided-short-edge" : "two-sided-long-edge");
      break;
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
  }
  if (printer.copyCount() > 1) {
    options.emplace_back("copies", std::to_string(printer.copyCount()));
    options.emplace_back("Collate", printer.collateCopies() ? "true" : "false");
  }
  return options;
}

// The document a job drew into memory, mapped for reading; closed with the object.
class TDocument {
public:
  explicit TDocument(int fd) : fd_(fd) {
    const off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    size_ = size > 0 ? size : 0;
    if (size_ > 0) mapped_ = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_SHARED, fd, 0);
  }
  ~TDocument() {
    if (mapped_ != MAP_FAILED) ::munmap(mapped_, static_cast<size_t>(size_));
    if (fd_ >= 0) ::close(fd_);
  }
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  int Fd() const { return fd_; }
  int64_t Size() const { return size_; }
  std::string_view Text() const {
    return mapped_ == MAP_FAILED ? std::string_view()
                                 : std::string_view(static_cast<const char*>(mapped_), static_cast<size_t>(size_));
  }

private:
  int fd_;
  int64_t size_ = 0;
  void* mapped_ = MAP_FAILED;
};

// ---- the jobs handed to the print system, watched until each has ended ----

std::function<void(const std::string&)>& JobFailureHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

// What the print system says of Job, as the watch reports it.
TJobVerdict JudgeJob(const TWatchedJob& job, const std::atomic<bool>& stop) {
  const TJobStatus status = JobStatus(job.id, &stop);
  if (status.service != TService::Answered) return {};  // asked again at the next round
  if (!status.found) return {TJobVerdict::TKind::Done, ""};
  std::string why = status.reasons.empty() ? "" : " (" + status.reasons + ")";
  if (!status.printerMessage.empty()) why += ": " + status.printerMessage;
  const char* done = nullptr;
  switch (status.state) {
    case TJobState::Completed: return {TJobVerdict::TKind::Done, ""};
    case TJobState::Cancelled: done = "cancelled"; break;
    case TJobState::Aborted: done = "aborted"; break;
    case TJobState::Stopped: done = "stopped"; break;
    case TJobState::Pending:
    case TJobState::Held:
      // A job given back to its queue after it was being printed: the scheduler stopped the queue when
      // the device failed.
      if (!job.stoppedQueueTold && status.processed && status.reasons.find("printer-stopped") != std::string::npos)
        return {TJobVerdict::TKind::Failed, StoppedPrinterText(job.queue, status.printerMessage)};
      return {};
    default: return {};
  }
  return {TJobVerdict::TKind::Failed,
          Format("The print system %s the job on \"%s\"%s.", done, job.queue.c_str(), why.c_str())};
}

// The watch and the poster that brings its reports to the GUI thread, made with the first job handed
// over and ended with the application; the watch is declared last, so it is joined first and nothing
// posts through a poster that is gone.
struct TWatching {
  TLoopPoster poster;
  std::unique_ptr<TJobWatch> watch;
};
TWatching* watching = nullptr;

void EndWatching() {
  delete watching;
  watching = nullptr;
}

void WatchJob(TWatchedJob job) {
  if (!watching) {
    watching = new TWatching;
    const TLoopPoster* poster = &watching->poster;
    watching->watch = std::make_unique<TJobWatch>(JudgeJob, [poster](const TWatchedJob&, const std::string& cause) {
      // A box shown inside a running print would hold that print until answered: it waits for its end.
      poster->Post([cause] {
        AfterPrint([cause] {
          if (JobFailureHandler()) JobFailureHandler()(cause);
          else MessageDlg(cause, "Error", TMsgDlgType::mtError, mbOK);
        });
      });
    });
    qAddPostRoutine(EndWatching);
  }
  watching->watch->Watch(std::move(job));
}

}  // namespace

QPrinter& Printer() {
  if (!sharedPrinter) {
    const TQtAsksPrintSystem asking;
    sharedPrinter = new QPrinter(QPrinter::HighResolution);
    qAddPostRoutine(FreePrinter);
  }
  return *sharedPrinter;
}

bool PrinterJobOpen(const QPrinter& printer) { return openJobs.count(&printer) > 0; }

bool RunPrinterDialog(QPrinter& printer, const std::function<bool(QPrinter&)>& dialog) {
  if (PrinterJobOpen(printer)) return false;
  const TQtAsksPrintSystem asking;
  QPrinter copy(QPrinter::HighResolution);
  TPrinterSetup(printer).ApplyTo(copy);
  if (!dialog(copy)) return false;
  TPrinterSetup(copy).ApplyTo(printer);
  return true;
}

void SetPrintJobFailureHandler(std::function<void(const std::string& cause)> handler) {
  JobFailureHandler() = std::move(handler);
}

TPrinterJob::TPrinterJob(QPrinter& printer) : printer_(printer) {
  // The open job's engine, painter and target file stay its own until it ends.
  if (PrinterJobOpen(printer_)) throw EPrinter("Printing in progress");
  openJobs.insert(&printer_);
  auto release = qScopeGuard([this] { Release(); });  // a job that cannot start frees the printer
  // A printer some earlier job left stuck, now that no job has it, is made usable first.
  if (printer_.printerState() != QPrinter::Idle) RebuildPrinter(printer_);
  target_ = printer_.outputFileName();
  if (target_.isEmpty()) ChooseQueue();
  else CheckFileCanBeMade(Text(target_));
  // Every document is drawn into memory: a file's is written whole when the job ends, and a queue's is
  // handed to the print system then, within the limits of printqueues (Qt's own hand-over would wait
  // for a hung scheduler without any).
  memory_ = ::memfd_create("quorel-print", MFD_CLOEXEC);
  if (memory_ < 0) throw EPrinter(Format("Cannot start printing %s \"%s\". %s", target_.isEmpty() ? "on" : "into",
                                         target_.isEmpty() ? queue_.c_str() : Text(target_).c_str(), std::strerror(errno)));
  printer_.setOutputFileName(QStringLiteral("/proc/self/fd/%1").arg(memory_));
  if (!painter_.begin(&printer_)) {
    RestorePrinter();
    const std::string name = target_.isEmpty() ? queue_ : Text(target_);
    throw EPrinter(Format("Cannot start printing on \"%s\"", name.c_str()));
  }
  open_ = true;
  release.dismiss();
}

TPrinterJob::~TPrinterJob() { Abort(); }

void TPrinterJob::Release() noexcept { openJobs.erase(&printer_); }

void TPrinterJob::ChooseQueue() {
  queue_ = Text(printer_.printerName());
  TQueueStatus status;
  if (!queue_.empty()) {
    status = AskQueue(queue_);
    if (status.state == TQueueState::NoService) throw EPrinter(CannotStart(queue_, kServiceDown));
    if (status.state == TQueueState::NoAnswer) throw EPrinter(CannotStart(queue_, NoAnswerText()));
  }
  if (queue_.empty() || status.state == TQueueState::Missing) {
    // A printer without a queue (none was there when it was made) takes the default queue as it was made
    // to; one whose queue was deleted since takes it too, and the user is told.
    const TDefaultQueue fallback = Ask<TDefaultQueue>(DefaultQueue);
    if (fallback.service == TService::NoAnswer)
      throw EPrinter(queue_.empty() ? "Cannot start printing. " + NoAnswerText() : CannotStart(queue_, NoAnswerText()));
    if (fallback.service == TService::NotRunning && queue_.empty()) throw ENoPrinter(kPrintServiceNotRunning);
    if (fallback.service == TService::NotRunning) throw EPrinter(CannotStart(queue_, kServiceDown));
    if (fallback.name.empty()) {
      if (fallback.queues == 0) throw ENoPrinter(kNoPrinterInstalled);
      if (queue_.empty()) throw EPrinter("No printer is the default. Choose one in the print dialog.");
      throw EPrinter(CannotStart(queue_, "The printer is no longer installed and no other printer is the default."));
    }
    UseQueue(printer_, fallback.name);
    if (!queue_.empty())
      MessageDlg(Format("The printer \"%s\" is no longer installed. Printing on \"%s\", the default printer.",
                        queue_.c_str(), fallback.name.c_str()),
                 "Print", TMsgDlgType::mtInformation, mbOK);
    queue_ = fallback.name;
    status = AskQueue(queue_);
  }
  switch (status.state) {
    case TQueueState::Ready:
    case TQueueState::Paused:
    case TQueueState::Stopped: break;  // the job waits in the queue, which the end of the job says
    case TQueueState::Refusing:
      throw EPrinter(CannotStart(queue_, status.message.empty() ? "The printer does not accept jobs."
                                                                : "The printer does not accept jobs: " + status.message + "."));
    case TQueueState::Missing: throw EPrinter(CannotStart(queue_, status.message));
    case TQueueState::NoService: throw EPrinter(CannotStart(queue_, kServiceDown));
    case TQueueState::NoAnswer: throw EPrinter(CannotStart(queue_, NoAnswerText()));
  }
}

void TPrinterJob::RestorePrinter() noexcept {
  if (printer_.printerState() != QPrinter::Idle) RebuildPrinter(printer_);
  printer_.setOutputFileName(target_);
  if (memory_ >= 0) ::close(memory_);
  memory_ = -1;
}

void TPrinterJob::End() {
  if (!open_) throw EPrinter("Printer is not currently printing");
  open_ = false;
  const auto release = qScopeGuard([this] { Release(); });
  const bool ended = painter_.end();
  const QPrinter::PrinterState state = printer_.printerState();
  // The document in memory goes to its file or its queue whole, or not at all.
  const TDocument document(memory_);
  memory_ = -1;
  if (!ended || state == QPrinter::Error || state == QPrinter::Aborted || !IsCompletePdf(document.Text())) {
    // The engine that lost part of a document writes nothing whole afterwards.
    RebuildPrinter(printer_);
    RestorePrinter();
    const std::string cause = IncompleteCause(document.Size());
    if (target_.isEmpty()) throw EPrinter(Format("Printing on \"%s\" failed. %s", queue_.c_str(), cause.c_str()));
    throw EWriteError(Format("Cannot write file \"%s\". %s", Text(target_).c_str(), cause.c_str()));
  }
  RestorePrinter();
  if (target_.isEmpty()) return Deliver(document.Fd());
  const std::string_view text = document.Text();
  WriteFileAtomic(Text(target_), [&](TStream& s) { s.WriteBuffer(text.data(), static_cast<int64_t>(text.size())); });
}

void TPrinterJob::Deliver(int document) {
  const std::string title = Text(printer_.docName());
  const std::vector<std::pair<std::string, std::string>> options = JobOptions(printer_);
  const std::string queue = queue_;
  TSentJob sent;
  RunWhileAnswering([&] { sent = SendDocument(queue, title, document, options); });
  switch (sent.service) {
    case TService::NotRunning: throw EPrinter(Format("The job did not reach \"%s\". %s", queue_.c_str(), kServiceDown));
    case TService::NoAnswer:
      throw EPrinter(Format("The job did not reach \"%s\". %s", queue_.c_str(), NoAnswerText().c_str()));
    case TService::Answered: break;
  }
  if (sent.job <= 0)
    throw EPrinter(Format("The job did not reach \"%s\". %s", queue_.c_str(),
                          sent.error.empty() ? "The print system did not take it." : sent.error.c_str()));
  const TQueueStatus status = AskQueue(queue_);
  WatchJob({sent.job, queue_, status.state == TQueueState::Stopped});
  if (status.state == TQueueState::Paused)
    MessageDlg(Format("The printer \"%s\" is paused: the job waits in its queue.", queue_.c_str()), "Print",
               TMsgDlgType::mtInformation, mbOK);
  // A queue whose device failed holds the job: the print did not happen.
  else if (status.state == TQueueState::Stopped)
    throw EPrinter(StoppedPrinterText(queue_, status.message));
}

void TPrinterJob::Abort() noexcept {
  if (!open_) return;
  open_ = false;
  printer_.abort();
  if (painter_.isActive()) painter_.end();
  RestorePrinter();
  Release();
}

}  // namespace quorel
