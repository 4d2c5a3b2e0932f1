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
#include <cerrno>
#include <cstring>
#include <new>
#include <set>
#include <string_view>
#include <typeinfo>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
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

// Qt's print engines cannot be reset: after a job that failed to start they stay "active" and refuse
// every later job and every change, and after a failed write the PDF engine writes empty files. The
// printer object is therefore rebuilt where it stands, with the same setup, so that every reference to
// it (the print dialogs', the program's printer wrappers') reaches the new one.
void RebuildPrinter(QPrinter& printer) noexcept {
  if (typeid(printer) != typeid(QPrinter)) return;  // only a plain QPrinter can be rebuilt in place
  try {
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

}  // namespace

QPrinter& Printer() {
  if (!sharedPrinter) {
    sharedPrinter = new QPrinter(QPrinter::HighResolution);
    qAddPostRoutine(FreePrinter);
  }
  return *sharedPrinter;
}

bool PrinterJobOpen(const QPrinter& printer) { return openJobs.count(&printer) > 0; }

bool RunPrinterDialog(QPrinter& printer, const std::function<bool(QPrinter&)>& dialog) {
  if (PrinterJobOpen(printer)) return false;
  QPrinter copy(QPrinter::HighResolution);
  TPrinterSetup(printer).ApplyTo(copy);
  if (!dialog(copy)) return false;
  TPrinterSetup(copy).ApplyTo(printer);
  return true;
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
  if (!target_.isEmpty()) {
    CheckFileCanBeMade(Text(target_));
    memory_ = ::memfd_create("quorel-print", MFD_CLOEXEC);
    if (memory_ < 0) throw EPrinter(Format("Cannot start printing into \"%s\". %s", Text(target_).c_str(), std::strerror(errno)));
    printer_.setOutputFileName(QStringLiteral("/proc/self/fd/%1").arg(memory_));
  }
  if (!painter_.begin(&printer_)) {
    RestorePrinter();
    const QString name = target_.isEmpty() ? printer_.printerName() : target_;
    throw EPrinter(Format("Cannot start printing on \"%s\"", Text(name).c_str()));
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
    status = QueueStatus(queue_);
    if (status.state == TQueueState::NoService) throw EPrinter(CannotStart(queue_, kServiceDown));
  }
  if (queue_.empty() || status.state == TQueueState::Missing) {
    // A printer without a queue (none was there when it was made) takes the default queue as it was made
    // to; one whose queue was deleted since takes it too, and the user is told.
    const TDefaultQueue fallback = DefaultQueue();
    if (!fallback.service && queue_.empty()) throw ENoPrinter(kPrintServiceNotRunning);
    if (!fallback.service) throw EPrinter(CannotStart(queue_, kServiceDown));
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
    status = QueueStatus(queue_);
  }
  switch (status.state) {
    case TQueueState::Ready:
    case TQueueState::Paused: break;
    case TQueueState::Refusing:
      throw EPrinter(CannotStart(queue_, status.message.empty() ? "The printer does not accept jobs."
                                                                : "The printer does not accept jobs: " + status.message + "."));
    case TQueueState::Missing: throw EPrinter(CannotStart(queue_, status.message));
    case TQueueState::NoService: throw EPrinter(CannotStart(queue_, kServiceDown));
  }
  const TQueueJobs jobs = QueueJobs(queue_);
  if (!jobs.service) throw EPrinter(CannotStart(queue_, kServiceDown));
  lastJob_ = jobs.newest;
}

void TPrinterJob::RestorePrinter() noexcept {
  if (printer_.printerState() != QPrinter::Idle) RebuildPrinter(printer_);
  if (!target_.isEmpty()) printer_.setOutputFileName(target_);
  if (memory_ >= 0) ::close(memory_);
  memory_ = -1;
}

void TPrinterJob::End() {
  if (!open_) throw EPrinter("Printer is not currently printing");
  open_ = false;
  const auto release = qScopeGuard([this] { Release(); });
  const bool ended = painter_.end();
  const QPrinter::PrinterState state = printer_.printerState();
  if (target_.isEmpty()) {
    // Qt's engine hands the document to the print system as the painter ends, and keeps no word of a
    // refusal: the scheduler's answer is read at once, and the queue asked whether the job is there.
    const std::string refusal = LastPrintSystemError();
    const bool failed = !ended || state == QPrinter::Error || state == QPrinter::Aborted;
    RestorePrinter();
    if (failed) throw EPrinter(Format("Printing on \"%s\" failed", queue_.c_str()));
    const TQueueJobs jobs = QueueJobs(queue_, lastJob_);
    if (!jobs.service) throw EPrinter(Format("The job did not reach \"%s\". %s", queue_.c_str(), kServiceDown));
    if (!jobs.sent)
      throw EPrinter(Format("The job did not reach \"%s\". %s", queue_.c_str(),
                            refusal.empty() ? "The print system did not take it." : refusal.c_str()));
    if (jobs.stopped) throw EPrinter(Format("Printing on \"%s\" failed. The print system stopped the job.", queue_.c_str()));
    if (QueueStatus(queue_).state == TQueueState::Paused)
      MessageDlg(Format("The printer \"%s\" is paused: the job waits in its queue.", queue_.c_str()), "Print",
                 TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // The document in memory goes to its file whole, or not at all.
  const int memory = memory_;
  memory_ = -1;
  const std::string target = Text(target_);
  const off_t size = ::lseek(memory, 0, SEEK_END);
  void* mapped = size > 0 ? ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, memory, 0) : MAP_FAILED;
  const std::string_view document =
      mapped == MAP_FAILED ? std::string_view() : std::string_view(static_cast<const char*>(mapped), static_cast<size_t>(size));
  const bool complete = ended && IsCompletePdf(document);
  if (!complete) {
    // The engine that lost part of a document writes nothing whole afterwards.
    if (mapped != MAP_FAILED) ::munmap(mapped, static_cast<size_t>(size));
    ::close(memory);
    RebuildPrinter(printer_);
    RestorePrinter();
    throw EWriteError(Format("Cannot write file \"%s\". %s", target.c_str(), IncompleteCause(size).c_str()));
  }
  RestorePrinter();
  try {
    WriteFileAtomic(target, [&](TStream& s) { s.WriteBuffer(document.data(), static_cast<int64_t>(document.size())); });
  } catch (...) {
    ::munmap(mapped, static_cast<size_t>(size));
    ::close(memory);
    throw;
  }
  ::munmap(mapped, static_cast<size_t>(size));
  ::close(memory);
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
