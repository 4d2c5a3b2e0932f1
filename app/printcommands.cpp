/*
 * Turns the print menu commands into print jobs. Each command checks the capture list's selection,
 * runs the print dialog, and hands the selected paths in list order to a PrintFiles body. Each
 * body holds a TPrintRunning guard for its whole run and reads pictures through ReadPrintPicture,
 * which reports and drops unreadable files. It then hands them to a layout inside
 * RunProgramPrintJob. Caption and stretched prints read one file at a time inside the job, while
 * thumbnail prints read through TThumbFiller as a local event loop waits; InstallPrintCommands
 * binds the actions through AfterPrint and sets the capture hooks.
 */
#include "app/printcommands.h"

#include <QEventLoop>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QProgressBar>

#include "app/bannerscreen.h"
#include "app/core/capturelist.h"
#include "app/hotkeycapture.h"
#include "app/mainwindow.h"
#include "app/notedialogs.h"
#include "app/thumbfill.h"
#include "framework/dialogs.h"
#include "framework/keepanswering.h"
#include "framework/printgate.h"
#include "framework/qt/printer.h"
#include "imaging/dibgraphic.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/imagescrollbox.h"
#include "platform/displayinfo.h"

namespace quorel {
namespace {

// One clock for the whole program, held in a function-local static; while it is empty, the system
// clock is used.
std::function<QDateTime()>& CaptionClock() {
  static std::function<QDateTime()> clock;
  return clock;
}

// Only a forward slash separates: "a/b/c.png" gives "c.png", and a path with no slash comes back
// whole.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pictures of the files that can be read, each with its name, in the order given; those 1025 rows
// high or more get the print-error window instead when Refuse is on.
struct TReadPictures {
  // pictures owns the bitmaps and items points into them, so both vectors must be kept together.
  std::vector<std::unique_ptr<TDibGraphic>> pictures;
  std::vector<TPrintItem> items;
};
TReadPictures ReadPictures(const std::vector<std::string>& paths, bool refuseTooTall, QWidget* owner) {
  TReadPictures read;
  for (const std::string& path : paths) {
    KeepAnswering();
    std::unique_ptr<TDibGraphic> picture = ReadPrintPicture(path);
    // An unreadable file was already reported by ReadPrintPicture and drops out of both vectors.
    if (!picture) continue;
    // With refuseTooTall off, as for the regular print, tall pictures are kept; with it on, each
    // gets the print-error window and is left out.
    if (refuseTooTall && IsTooTallToPrint(picture->Height())) {
      ShowPrintError(owner, FileNameOf(path));
      continue;
    }
    // The item is pushed before the move, while picture.get() is still set; the pointer stays
    // valid because only the unique_ptr moves, not the bitmap.
    read.items.push_back({picture.get(), FileNameOf(path)});
    read.pictures.push_back(std::move(picture));
  }
  return read;
}

// A capture file that cannot be printed, and why.
void CannotPrint(const std::string& path, const std::string& reason) {
  MessageDlg("Cannot print \"" + path + "\": " + reason, "Error", TMsgDlgType::mtError, mbOK);
}

std::vector<std::string> SelectedPaths(TMainWindowServices& services) {
  std::vector<std::string> paths;
  const TCaptureList& list = services.CaptureList();
  for (int index : list.SelectedIndexes()) paths.push_back(list.Entry(index).path);
  return paths;
}

}  // namespace

void ShowSelectImageMessage() { MessageDlg("Please select an image.", "Error", TMsgDlgType::mtWarning, mbOK); }

bool RunPrintDialog() {
  TPrintDialogRequest request;
  return ExecutePrintDialog(request);
}

bool RunProgramPrintJob(const std::function<void(TPrintJob&)>& body) {
  const platform::DisplayInfo screen = platform::GetDisplayInfo();
  // The default printer runs with the screen's pixel width and height, which the layouts are given
  // for the job.
  return RunPrintJob(DefaultPrinter(), screen.width, screen.height, body);
}

std::pair<std::string, std::string> MarginSizes() {
  if (Printer().pageLayout().orientation() == QPageLayout::Landscape) return {"3", "5"};
  return {"5", "3"};
}

std::unique_ptr<TDibGraphic> ReadPrintPicture(const std::string& path) {
  try {
    // Any std::exception from loading becomes an error box naming the path, and an empty picture
    // gets its own reason; both cases return nullptr.
    std::unique_ptr<TDibGraphic> picture = LoadCapturePicture(path);
    if (!picture->IsEmpty()) return picture;
    CannotPrint(path, "the file holds no picture.");
  } catch (const std::exception& e) {
    CannotPrint(path, e.what());
  }
  return nullptr;
}

void SetCaptionClock(std::function<QDateTime()> clock) { CaptionClock() = std::move(clock); }

std::string CaptionLine(const std::string& text, bool withDateTime) {
  if (!withDateTime) return text;
  // A clock set by a test is used when present, else the current local time.
  const QDateTime now = CaptionClock() ? CaptionClock()() : QDateTime::currentDateTime();
  const QLocale locale = QLocale::system();
  const std::string stamp = locale.toString(now.date(), QLocale::ShortFormat).toStdString() + " " +
                            locale.toString(now.time(), QLocale::ShortFormat).toStdString();
  // An empty caption yields the stamp alone, without a leading blank.
  return text.empty() ? stamp : text + " " + stamp;
}

std::string CaptionTitle(bool above, bool withDateTime) {
  if (withDateTime) return above ? "Caption, Date, Time Above Image" : "Caption, Date, Time Below Image";
  return above ? "Caption Above Image" : "Caption Below Image";
}

// ---- the command bodies ----

void PrintFilesRegular(const std::vector<std::string>& paths) {
  // The guard is declared before reading, so the gate covers the file reads as well as the job.
  const TPrintRunning running;
  // The regular print refuses no picture, so it needs no owner for the print-error window.
  const TReadPictures read = ReadPictures(paths, false, nullptr);
  RunProgramPrintJob([&](TPrintJob& job) {
    for (const TPrintItem& item : read.items) PrintRegular(job, *item.picture);
  });
}

void PrintFilesWithCaption(const std::vector<std::string>& paths, bool above, bool withDateTime, QWidget* owner) {
  const TPrintRunning running;
  RunProgramPrintJob([&](TPrintJob& job) {
    // One picture at a time: each asks for its own caption.
    for (const std::string& path : paths) {
      // Each path is read inside the job, so its caption is asked right before it prints; a
      // refused or unreadable file never shows the input box.
      const TReadPictures read = ReadPictures({path}, true, owner);
      if (read.items.empty()) continue;
      // An empty answer still prints; with the date and time, the caption is then the stamp alone.
      const std::string text = InputBox(CaptionTitle(above, withDateTime), "Enter Comment", "");
      PrintWithCaption(job, *read.items[0].picture, CaptionLine(text, withDateTime), above);
    }
  });
}

void PrintFilesStretched(const std::vector<std::string>& paths, QWidget* owner) {
  const TPrintRunning running;
  // The pair is bound as width then height, so portrait hands 5 and 3.
  const auto [width, height] = MarginSizes();
  RunProgramPrintJob([&](TPrintJob& job) {
    for (const std::string& path : paths) {
      const TReadPictures read = ReadPictures({path}, true, owner);
      if (!read.items.empty()) PrintWithMargins(job, *read.items[0].picture, pmFitToPage, width, height);
    }
  });
}

void PrintFilesManyToAPage(const std::vector<std::string>& paths, QWidget* owner) {
  const TPrintRunning running;
  const TReadPictures read = ReadPictures(paths, true, owner);
  // With no readable picture, no print job is started.
  if (read.items.empty()) return;
  RunProgramPrintJob([&](TPrintJob& job) {
    // The layout reports a picture it cannot place by its index into items, which is mapped back
    // to the file name for the error window.
    PrintManyToAPage(job, read.items, [&](int index) { ShowPrintError(owner, read.items[size_t(index)].name); });
  });
}

void PrintFilesAsThumbnails(const std::vector<std::string>& paths, const std::function<void(int done)>& progress) {
  const TPrintRunning running;
  // The files are read and shrunk by the thumbnails' background filler, several at a time; the GUI
  // thread takes the results as they come and goes on when the last is in.
  std::vector<TFillResult> results(paths.size());
  // An empty list skips the loop, because no result would ever arrive to call quit.
  if (!paths.empty()) {
    TThumbFiller filler;
    QEventLoop loop;
    int done = 0;
    // Results can come in any order, so each goes to its own slot by index; done counts arrivals
    // and quits the loop at the last one.
    filler.Start(paths, kThumbCellWidth, kThumbCellHeight, [&](const TFillResult& r) {
      results[size_t(r.index)] = r;
      ++done;
      if (progress) progress(done);
      if (done == static_cast<int>(paths.size())) loop.quit();
    });
    loop.exec();
  }
  std::vector<std::unique_ptr<TDibGraphic>> cells;
  std::vector<TPrintItem> items;
  for (size_t k = 0; k < paths.size(); ++k) {
    KeepAnswering();
    const TFillResult& r = results[k];
    if (r.status == TFillResult::TStatus::Missing) continue;  // gone since it was listed
    // A failure or an empty picture is reported with the filler's message, or with the no-picture
    // reason when the filler gives none.
    if (r.status == TFillResult::TStatus::Failed || r.picture.isNull()) {
      CannotPrint(paths[k], r.message.empty() ? "the file holds no picture." : r.message);
      continue;
    }
    TDibGraphic thumb;
    AssignFromQImage(thumb, r.picture);
    // cells owns the pictures ThumbCell returns, and items points into them, as TReadPictures
    // does.
    cells.push_back(ThumbCell(thumb));
    items.push_back({cells.back().get(), FileNameOf(paths[k])});
  }
  // Progress is reported as 0 once reading is over, before any job starts.
  if (progress) progress(0);
  if (items.empty()) return;
  RunProgramPrintJob([&](TPrintJob& job) { PrintThumbnailSheet(job, items); });
}

// ---- the main window's commands ----

void Images1perpageClick(TMainWindowServices& services) {
  const TCaptureList& list = services.CaptureList();
  // An empty list returns with no message; a list with entries but no selection gets the select
  // message.
  if (list.Empty()) return;
  if (list.SelectedCount() == 0) return ShowSelectImageMessage();
  if (!RunPrintDialog()) return;
  PrintFilesRegular(SelectedPaths(services));
}

void PrintWithCaptionClick(TMainWindowServices& services, bool above, bool withDateTime) {
  if (services.CaptureList().SelectedCount() == 0) return ShowSelectImageMessage();
  if (!RunPrintDialog()) return;
  PrintFilesWithCaption(SelectedPaths(services), above, withDateTime, services.DialogOwner());
}

void ImagesStretchToFullPageClick(TMainWindowServices& services) {
  if (services.CaptureList().Empty()) return ShowSelectImageMessage();
  if (!RunPrintDialog()) return;
  PrintFilesStretched(SelectedPaths(services), services.DialogOwner());
}

void ImagesAsManyToAPageClick(TMainWindowServices& services) {
  if (services.CaptureList().SelectedCount() == 0) return ShowSelectImageMessage();
  if (!RunPrintDialog()) return;
  PrintFilesManyToAPage(SelectedPaths(services), services.DialogOwner());
}

void ImagesAsThumbnailsClick(TMainWindowServices& services, const std::function<void(int done, int total)>& progress) {
  if (services.CaptureList().SelectedCount() == 0) return ShowSelectImageMessage();
  if (!RunPrintDialog()) return;
  const std::vector<std::string> paths = SelectedPaths(services);
  // The total is fixed before reading, so every progress call gets the same denominator.
  const int total = static_cast<int>(paths.size());
  PrintFilesAsThumbnails(paths, [&](int done) {
    if (progress) progress(done, total);
  });
}

// A scrolling capture ignores fitToPage and always takes the regular layout.
bool PrintCapture(const TDibGraphic& picture, bool scrollCapture, bool fitToPage) {
  const TPrintRunning running;
  const auto [width, height] = MarginSizes();
  return RunProgramPrintJob([&](TPrintJob& job) {
    if (scrollCapture)
      PrintRegular(job, picture);
    else
      PrintWithMargins(job, picture, fitToPage ? pmFitToPage : pmImageDpi, width, height);
  });
}

void InstallPrintCommands(TfrmMain& window) {
  // The command lambdas hold a raw pointer to the window, so the window must outlive its actions.
  TfrmMain* w = &window;
  // Each command waits for a print that is running (framework/printgate.h).
  const auto wire = [](QAction* item, std::function<void()> command) {
    TfrmMain::Wire(item, [command] { AfterPrint(command); });
  };
  wire(window.Images1perpage, [w] { Images1perpageClick(*w); });
  wire(window.CaptionAboveImage, [w] { PrintWithCaptionClick(*w, true, false); });
  wire(window.CaptionBelowImage, [w] { PrintWithCaptionClick(*w, false, false); });
  wire(window.TimeDateAboveImage, [w] { PrintWithCaptionClick(*w, true, true); });
  wire(window.TimeDateBelowImage, [w] { PrintWithCaptionClick(*w, false, true); });
  wire(window.ImagesStretchToFullPage2, [w] { ImagesStretchToFullPageClick(*w); });
  wire(window.ImagesAsManyToAPage1, [w] { ImagesAsManyToAPageClick(*w); });
  wire(window.ImagesAsThumbnails1, [w] {
    // The progress bar follows the files as they are read, then goes back to the transforms' scale.
    QProgressBar* bar = w->ProgressBar;
    ImagesAsThumbnailsClick(*w, [bar](int done, int total) {
      // The range is at least 1, so a zero total still gives a usable 0..1 bar.
      bar->setRange(0, std::max(total, 1));
      bar->setValue(done);
      bar->show();
    });
    bar->hide();
    bar->setRange(0, 100);
    bar->setValue(0);
  });
  wire(window.Printer1, [] { ExecutePageSetupDialog(); });

  // The print hook ignores the window, passes the run's two flags to PrintCapture, and returns its
  // result.
  window.CaptureHooks.print = [](TfrmMain&, const TDibGraphic& picture, const TCaptureRun& run) {
    return PrintCapture(picture, run.scrollCapture, run.fitToPage);
  };
  // After the print hook, the capture road can show the banner screen for entering after a print,
  // owned by the main window.
  window.CaptureHooks.bannerScreen = [](TfrmMain& main) { ShowBannerScreen(kBannerEnterAfterPrint, &main); };
}

}  // namespace quorel
