#pragma once
// The program's one printer object: the system's default printer (through CUPS), shared by every
// window that prints and by the print and page-setup dialogs, so a choice made in a dialog holds for
// the next print. Created on first use (after the QApplication exists), freed with the application.
//
// Every print job runs as a TPrinterJob, which judges a job by what it produced and leaves the printer
// ready for the next one with the setup the user chose, whatever happened to the job.
#include <QPainter>
#include <QString>

class QPrinter;

namespace quorel {

QPrinter& Printer();

// What a job that has nowhere to go says: no printer queue and no file chosen.
inline constexpr char kNoPrinterInstalled[] =
    "No printer is installed. To print into a PDF file, choose \"Print to File (PDF)\" in the print dialog.";

// One print job on a QPrinter, from its start to its end. A job into a PDF file is drawn into memory
// and reaches its file only when the job has ended and the document is complete, through a temporary
// file renamed over the file; a job for a printer queue is judged by the printer's state after its end.
// A printer whose engine failed (Qt's engines stay "active" or keep a broken file after a failed job) is
// rebuilt in place with the same setup: paper, orientation, margins, resolution, copies and target.
class TPrinterJob {
public:
  // Starts the job on Printer. Raises EPrinter naming the printer or the file and why when none can
  // start, ENoPrinter (kNoPrinterInstalled) when there is nowhere to print; the printer is then as it was.
  explicit TPrinterJob(QPrinter& printer);
  // Drops a job that was not ended, as Abort does.
  ~TPrinterJob();
  TPrinterJob(const TPrinterJob&) = delete;
  TPrinterJob& operator=(const TPrinterJob&) = delete;

  // The painter of the open job.
  QPainter& Painter() { return painter_; }
  // Ends the job. A PDF document that is incomplete or cannot be written raises EWriteError or
  // EFCreateError naming the file and the system's cause, and no part of it is left; a queue that
  // reports a failure raises EPrinter.
  void End();
  // Drops the job: nothing reaches the printer or the file. Never raises.
  void Abort() noexcept;

private:
  // Puts the user's target back, rebuilding the printer when its engine is not idle.
  void RestorePrinter() noexcept;

  QPrinter& printer_;
  QPainter painter_;
  QString target_;  // the PDF file the user chose; empty for a printer queue
  int memory_ = -1;  // the in-memory document of a PDF job
  bool open_ = false;
};

}  // namespace quorel
