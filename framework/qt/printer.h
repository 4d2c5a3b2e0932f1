#pragma once
// The program's one printer object: the system's default printer (through CUPS), shared by every
// window that prints and by the print and page-setup dialogs, so a choice made in a dialog holds for
// the next print. Created on first use (after the QApplication exists), freed with the application.
//
// Every print job runs as a TPrinterJob, which judges a job by what it produced and leaves the printer
// ready for the next one with the setup the user chose, whatever happened to the job.
#include <QPainter>
#include <QString>
#include <functional>
#include <string>

class QPrinter;

namespace quorel {

QPrinter& Printer();

// What a job that has nowhere to go says: no printer queue and no file chosen.
inline constexpr char kNoPrinterInstalled[] =
    "No printer is installed. To print into a PDF file, choose \"Print to File (PDF)\" in the print dialog.";
// ... and when the print system that would know the queues cannot be reached.
inline constexpr char kPrintServiceNotRunning[] =
    "The print service (CUPS) is not running. To print into a PDF file, choose \"Print to File (PDF)\" in the "
    "print dialog.";

// True while a TPrinterJob has Printer, from the job's start to its end or abort.
bool PrinterJobOpen(const QPrinter& printer);

// Runs Dialog (a print or page-setup dialog) on a copy of Printer's setup; Printer takes the copy's setup
// only when Dialog returns true, so a cancelled dialog leaves it exactly as it was. Returns Dialog's result;
// false without showing Dialog while a job has the printer.
bool RunPrinterDialog(QPrinter& printer, const std::function<bool(QPrinter&)>& dialog);

// One print job on a QPrinter, from its start to its end. A job into a PDF file is drawn into memory
// and reaches its file only when the job has ended and the document is complete, through a temporary
// file renamed over the file. A job for a printer queue is judged by the print system: the queue chosen is
// looked up again at the start (one that is gone gives way to the default queue, which the user is told),
// must exist and accept jobs, and the job must be among the queue's jobs after its end; a paused queue
// that holds the job is said.
// A printer whose engine failed (Qt's engines stay "active" or keep a broken file after a failed job) is
// rebuilt in place with the same setup: paper, orientation, margins, resolution, copies and target. A
// printer that a job has open is never rebuilt or set up anew: a second job on it is refused.
class TPrinterJob {
public:
  // Starts the job on Printer. Raises EPrinter "Printing in progress" while another job has Printer,
  // EPrinter naming the printer or the file and why when none can start, ENoPrinter (kNoPrinterInstalled,
  // kPrintServiceNotRunning) when there is nowhere to print; the printer is then as it was, or set to the
  // default queue when its own is gone.
  explicit TPrinterJob(QPrinter& printer);
  // Drops a job that was not ended, as Abort does.
  ~TPrinterJob();
  TPrinterJob(const TPrinterJob&) = delete;
  TPrinterJob& operator=(const TPrinterJob&) = delete;

  // The painter of the open job.
  QPainter& Painter() { return painter_; }
  // Ends the job. A PDF document that is incomplete or cannot be written raises EWriteError or
  // EFCreateError naming the file and the system's cause, and no part of it is left; a job the queue
  // refused, never received or stopped raises EPrinter naming the queue and the print system's cause.
  void End();
  // Drops the job: nothing reaches the printer or the file. Never raises.
  void Abort() noexcept;

private:
  // Puts the user's target back, rebuilding the printer when its engine is not idle.
  void RestorePrinter() noexcept;
  // The printer is free for the next job.
  void Release() noexcept;

  // Points the printer at a queue the print system has and that takes jobs, and notes the queue's
  // newest job; raises otherwise.
  void ChooseQueue();

  QPrinter& printer_;
  QPainter painter_;
  QString target_;  // the PDF file the user chose; empty for a printer queue
  std::string queue_;  // the queue of a job for a printer queue
  int lastJob_ = 0;    // the queue's newest job of this user before this one
  int memory_ = -1;    // the in-memory document of a PDF job
  bool open_ = false;
};

}  // namespace quorel
