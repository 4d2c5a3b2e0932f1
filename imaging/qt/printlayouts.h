#pragma once
// The print layouts drawn on a printer. A command runs one print job (RunPrintJob): the job opens when
// its first page is drawn and every further page is a new page of the same job, so a PDF printer keeps
// all of them in one file. Each layout starts on a new page and draws the plan of imaging/printlayouts.h
// for its pictures, in the order given; the pictures are the caller's and stay as they are.
#include <functional>
#include <string>
#include <vector>

#include "imaging/dibgraphic.h"
#include "imaging/printlayouts.h"
#include "imaging/qt/dibprinter.h"

namespace quorel {

// The message of a printer that failed (caption "Error").
extern const char* const kPrinterNotResponding;

// One print job of a command on Printer, for a screen of ScreenWidth x ScreenHeight pixels (the size
// pictures are fitted to). Dropping a job that was not ended aborts it.
class TPrintJob {
public:
  TPrintJob(TPrinter& printer, int screenWidth, int screenHeight, std::string title = "Quorel");
  ~TPrintJob();
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  TPrinter& Printer() { return printer_; }
  // The page, the screen and the line height; EPrinter when the page is smaller than one pixel.
  const TPageGeometry& Geometry() const;
  // Starts the next page: the first opens the job (titled as given), the others are new pages.
  void StartPage();
  // Draws Source of Picture into Target (printer pixels) on the current page.
  void DrawPicture(const TRect& target, const TDibGraphic& picture, const TRect& source);
  void DrawPicture(const TRect& target, const TDibGraphic& picture);
  // Writes Text with the top-left corner of its line at At.
  void DrawText(TPoint at, const std::string& text);
  bool Started() const { return started_; }
  // Ends an open job and hands it to the printer (nothing when no page was started).
  void End();
  // Drops an open job.
  void Abort();

private:
  TPrinter& printer_;
  std::string title_;
  TPageGeometry geometry_;
  bool started_ = false;
  bool open_ = false;
};

// The message of a print that failed: the printer message with the failure's own text (Cause) on a
// second line; where no printer is installed (NoPrinter), only the cause, which says so.
std::string PrintFailureText(const std::string& cause, bool noPrinter);

// Shows what the print system later says of a job it had taken (cancelled, aborted, stopped) as a print
// that failed: the PrintFailureText of its cause in an "Error" box. Installed once at start.
void InstallPrintFailureReports();

// Runs Body on a new job of Printer and ends the job. Any failure aborts the job and shows the
// PrintFailureText ("Error"), and the answer is false.
bool RunPrintJob(TPrinter& printer, int screenWidth, int screenHeight, const std::function<void(TPrintJob&)>& body);

// A picture of a layout with the name printed beside it (the file name without its folder).
struct TPrintItem {
  const TDibGraphic* picture = nullptr;
  std::string name;
};

// The regular print: the picture at the size it has on screen, centred on one page, or in page-high
// strips of whole rows, one page each (imaging/printfit.h). An empty picture prints nothing.
void PrintRegular(TPrintJob& job, const TDibGraphic& picture);
// The regular print in a job of its own; a failure aborts the job and passes on.
void PrintRegular(TPrinter& printer, const TDibGraphic& picture, int screenWidth, int screenHeight,
                  const std::string& title = "Quorel");
// The picture on a page of its own through TDibGraphicPrinter in Mode. PrintWidth and PrintHeight are
// inches in the C locale ("5", "3"); EConvertError when one is not a number.
void PrintWithMargins(TPrintJob& job, const TDibGraphic& picture, TPrintMode mode, const std::string& printWidth,
                      const std::string& printHeight);
// The picture centred on a page of its own with the caption line Line above or below it (no line when
// Line is empty).
void PrintWithCaption(TPrintJob& job, const TDibGraphic& picture, const std::string& line, bool above);
// The pictures packed many to a page with their names. A picture that can never fit a page is not
// printed: Refused is called with its index before any page is drawn.
void PrintManyToAPage(TPrintJob& job, const std::vector<TPrintItem>& items,
                      const std::function<void(int index)>& refused);
// The thumbnail sheet: Items are thumbnail cells (MakeThumbCell), each printed framed with its name.
void PrintThumbnailSheet(TPrintJob& job, const std::vector<TPrintItem>& items);

}  // namespace quorel
