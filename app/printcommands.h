#pragma once
// The print commands of the main window ("&Print" in the main menu and the list's pop-up menu, the
// toolbar's print button, File > "Printer Setup") and the capture road's print. Each command prints the
// selected captures in list order in one print job on the program's printer, in one of the layouts of
// imaging/qt/printlayouts.h, for the screen's size; the main view is left as it was. Each file is read
// once per command; a file that cannot be read is named in an "Error" box and skipped. A print runs from
// its first picture read to the end of its job and its boxes (framework/printgate.h); a command asked
// for meanwhile waits for its end.
//
// The command bodies over a list of capture files are public so that the thumbnails viewer runs the
// same layouts on its own selection.
#include <QDateTime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/qt/printlayouts.h"

class QWidget;

namespace quorel {

class TfrmMain;
class TMainWindowServices;
class TDibGraphic;

void InstallPrintCommands(TfrmMain& window);

// "Please select an image." (caption "Error", warning icon).
void ShowSelectImageMessage();
// The print dialog over the program's printer: true when accepted.
bool RunPrintDialog();
// Runs Body on one job of the program's printer for the screen's size (platform::DisplayInfo); a
// failure aborts the job and shows the printer message.
bool RunProgramPrintJob(const std::function<void(TPrintJob&)>& body);
// The sizes in inches the margins layout is handed: "5" and "3" when the printer is in portrait
// orientation, "3" and "5" in landscape.
std::pair<std::string, std::string> MarginSizes();
// A capture file read for printing; nullptr after an "Error" box naming the file when it cannot be read.
std::unique_ptr<TDibGraphic> ReadPrintPicture(const std::string& path);

// The date and time of the time-date stamp: the system's clock unless a test set another.
void SetCaptionClock(std::function<QDateTime()> clock);
// The caption line: Text, then the date and time (the system locale's short formats) when WithDateTime.
std::string CaptionLine(const std::string& text, bool withDateTime);
// The input box's title for the caption commands.
std::string CaptionTitle(bool above, bool withDateTime);

// The command bodies over capture files in the order given, after the checks and the print dialog.
// The layouts that refuse pictures 1025 rows high or more show the print-error window (owned by Owner)
// for them and go on.
void PrintFilesRegular(const std::vector<std::string>& paths);
void PrintFilesWithCaption(const std::vector<std::string>& paths, bool above, bool withDateTime, QWidget* owner);
void PrintFilesStretched(const std::vector<std::string>& paths, QWidget* owner);
void PrintFilesManyToAPage(const std::vector<std::string>& paths, QWidget* owner);
// The thumbnail sheet of the files that exist (missing files are skipped silently); Progress is told
// each file's position as it is read.
void PrintFilesAsThumbnails(const std::vector<std::string>& paths, const std::function<void(int done)>& progress);

// The main window's commands on the selected captures of Services' list.
void Images1perpageClick(TMainWindowServices& services);
void PrintWithCaptionClick(TMainWindowServices& services, bool above, bool withDateTime);
void ImagesStretchToFullPageClick(TMainWindowServices& services);
void ImagesAsManyToAPageClick(TMainWindowServices& services);
void ImagesAsThumbnailsClick(TMainWindowServices& services, const std::function<void(int done, int total)>& progress);

// The capture road's print of a capture's picture: the regular print for the scrolling capture, else
// the margins layout fitted to the page or at the picture's resolution. False after the failure was said.
bool PrintCapture(const TDibGraphic& picture, bool scrollCapture, bool fitToPage);

}  // namespace quorel
