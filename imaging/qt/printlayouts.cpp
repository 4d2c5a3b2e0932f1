/*
 * Draws the print layouts on a printer, one TPrintJob per command. RunPrintJob builds the job and
 * passes it to a body of layout calls. It ends the job when the body succeeds, aborts it on any
 * exception, and then shows an "Error" box built by PrintFailureText. Each layout checks that its
 * picture has pixels, reads the job's geometry (which throws when the page has no area), asks a
 * planner for placements, and only then calls StartPage. End and Abort both clear open_, so
 * whichever runs first is the only one to reach the printer, and the destructor's Abort does
 * nothing after End.
 */
#include "imaging/qt/printlayouts.h"

#include <locale>
#include <sstream>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/keepanswering.h"
#include "framework/qt/printer.h"
#include "imaging/osmisc.h"

namespace quorel {

const char* const kPrinterNotResponding =
    "Your printer is not responding. Please make sure it is turned on,\n"
    "have paper, and the printer cable is properly connected.";

namespace {

TRect Whole(const TDibGraphic& picture) { return Rect(0, 0, picture.Width(), picture.Height()); }

bool HasPixels(const TDibGraphic& picture) {
  return !picture.IsEmpty() && picture.Width() > 0 && picture.Height() > 0;
}

TPictureSize SizeOf(const TDibGraphic& picture) { return {picture.Width(), picture.Height()}; }

// A number of inches as the user's settings hold it, read the same way whatever the locale.
double InchesValue(const std::string& text) {
  std::istringstream in(text);
  // The classic locale makes the decimal point '.' whatever the user's global locale, so "2.5"
  // reads as 2.5, while "2,5" stops after the 2 and is rejected below.
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  // A failed read or anything but whitespace after the number throws: "" and "5in" are rejected,
  // "5 " is accepted.
  if (in.fail() || !(in >> std::ws).eof())
    throw EConvertError(Format("'%s' is not a valid floating point value", text.c_str()));
  return value;
}

}  // namespace

// ---- TPrintJob ----

TPrintJob::TPrintJob(TPrinter& printer, int screenWidth, int screenHeight, std::string title)
    : printer_(printer), title_(std::move(title)) {
  const TPrinterMetrics m = printer.Metrics();
  geometry_.pageWidth = m.PageWidth;
  geometry_.pageHeight = m.PageHeight;
  // A zero or negative screen size becomes 1, so the geometry never holds a screen dimension below
  // one pixel.
  geometry_.screenWidth = std::max(1, screenWidth);
  geometry_.screenHeight = std::max(1, screenHeight);
  geometry_.lineHeight = printer.LineHeight();
}

// A job dropped by an exception before End is aborted here; after End, open_ is false and this
// does nothing.
TPrintJob::~TPrintJob() { Abort(); }

const TPageGeometry& TPrintJob::Geometry() const {
  // Checked on each call rather than in the constructor, so building a job never throws for this.
  // Layouts call it before StartPage, so no document is opened for an unusable page.
  if (geometry_.pageWidth < 1 || geometry_.pageHeight < 1) throw EPrinter("The printer's page has no printable area");
  return geometry_;
}

void TPrintJob::StartPage() {
  // A long print keeps its windows painted and answering between its pages and pictures.
  KeepAnswering();
  // Only the first call sets the title and opens the document; every later call adds one more page
  // to that same document.
  if (!started_) {
    printer_.SetTitle(title_);
    printer_.BeginDoc();
    started_ = open_ = true;
    return;
  }
  printer_.NewPage();
}

void TPrintJob::DrawPicture(const TRect& target, const TDibGraphic& picture, const TRect& source) {
  printer_.Canvas().StretchDraw(target, picture, source, TStretchMode::smNearest);
  KeepAnswering();
}

void TPrintJob::DrawPicture(const TRect& target, const TDibGraphic& picture) {
  DrawPicture(target, picture, Whole(picture));
}

void TPrintJob::DrawText(TPoint at, const std::string& text) { printer_.TextOut(at.X, at.Y, text); }

void TPrintJob::End() {
  if (!open_) return;
  open_ = false;
  printer_.EndDoc();
}

void TPrintJob::Abort() {
  if (!open_) return;
  open_ = false;
  // open_ is cleared before the printer is asked to abort, so a throwing Abort is not retried by
  // the destructor.
  if (printer_.Printing()) printer_.Abort();
}

bool RunPrintJob(TPrinter& printer, int screenWidth, int screenHeight, const std::function<void(TPrintJob&)>& body) {
  std::string failure;
  bool noPrinter = false;
  {
    // The busy scope covers only this block, so it has ended before the error box below is shown.
    TBusyScope busy;
    try {
      TPrintJob job(printer, screenWidth, screenHeight);
      try {
        body(job);
        // End is inside the try, so a failure in EndDoc is also aborted and reported.
        job.End();
        return true;
      } catch (...) {
        // After the abort, the exception goes to the outer handlers; one not derived from
        // std::exception passes out of RunPrintJob with no box shown.
        job.Abort();
        throw;
      }
    } catch (const ENoPrinter& e) {
      failure = e.what();
      noPrinter = true;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  MessageDlg(PrintFailureText(failure, noPrinter), "Error", TMsgDlgType::mtError, mbOK);
  return false;
}

std::string PrintFailureText(const std::string& cause, bool noPrinter) {
  if (noPrinter) return cause;
  // For example, cause "Paper jam" gives the printer message, a line break, then "Paper jam"; an
  // empty cause gives the printer message alone.
  return cause.empty() ? std::string(kPrinterNotResponding) : kPrinterNotResponding + std::string("\n") + cause;
}

void InstallPrintFailureReports() {
  // Reports from the print system always pass noPrinter as false, so they keep the not-responding
  // text.
  SetPrintJobFailureHandler([](const std::string& cause) {
    MessageDlg(PrintFailureText(cause, false), "Error", TMsgDlgType::mtError, mbOK);
  });
}

// ---- the layouts ----

void PrintRegular(TPrintJob& job, const TDibGraphic& picture) {
  // An empty picture starts no page, so the job is left as it was.
  if (!HasPixels(picture)) return;
  const TPageGeometry& g = job.Geometry();
  // Each planned page is a band of whole rows, FirstRow to FirstRow + Rows at full width,
  // stretched into that page's Target.
  for (const TPrintPage& page : PlanRegularPrint(picture.Width(), picture.Height(), g.pageWidth, g.pageHeight,
                                                 g.screenWidth, g.screenHeight)) {
    job.StartPage();
    job.DrawPicture(page.Target, picture, Rect(0, page.FirstRow, picture.Width(), page.FirstRow + page.Rows));
  }
}

void PrintRegular(TPrinter& printer, const TDibGraphic& picture, int screenWidth, int screenHeight,
                  const std::string& title) {
  // If the layout throws, End is skipped and the job's destructor aborts the job before the
  // exception passes on.
  TBusyScope busy;
  TPrintJob job(printer, screenWidth, screenHeight, title);
  PrintRegular(job, picture);
  job.End();
}

void PrintWithMargins(TPrintJob& job, const TDibGraphic& picture, TPrintMode mode, const std::string& printWidth,
                      const std::string& printHeight) {
  // Both sizes are parsed before the empty-picture check, so a bad number raises EConvertError
  // even for an empty picture, and always before any page starts.
  const double width = InchesValue(printWidth), height = InchesValue(printHeight);
  if (!HasPixels(picture)) return;
  // Called only for its check: a page with no area throws here, before StartPage.
  job.Geometry();
  job.StartPage();
  TDibGraphicPrinter printer(job.Printer());
  printer.ManageDocument = false;
  printer.SetPrintMode(mode);
  printer.PrintWidth = width;
  printer.PrintHeight = height;
  printer.Print(picture);
}

void PrintWithCaption(TPrintJob& job, const TDibGraphic& picture, const std::string& line, bool above) {
  if (!HasPixels(picture)) return;
  const TPageGeometry& g = job.Geometry();
  // The plan needs the caption's printed width, measured on the printer before the page is
  // started.
  const TCaptionPlan plan = PlanCaption(SizeOf(picture), g, job.Printer().TextWidth(line), above);
  job.StartPage();
  // The line goes on after the picture: where the page holds it over a picture higher than the page, it
  // is then still read.
  job.DrawPicture(plan.picture, picture);
  // An empty line is not drawn, though the plan was still made with its width.
  if (!line.empty()) job.DrawText(plan.line, line);
}

namespace {

// Draws a plan's pages: each placed picture through Draw, each name from the items.
void DrawPlan(TPrintJob& job, const TPrintPlan& plan, const std::vector<TPrintItem>& items,
              const std::function<void(const TPlacedPicture&)>& draw) {
  for (const TPlannedPage& page : plan.pages) {
    job.StartPage();
    for (const TPlacedPicture& p : page.pictures) draw(p);
    // Names are drawn after all of the page's pictures, so text lies over any picture it meets.
    for (const TPlacedName& n : page.names) job.DrawText(n.at, items[size_t(n.item)].name);
  }
}

}  // namespace

void PrintManyToAPage(TPrintJob& job, const std::vector<TPrintItem>& items,
                      const std::function<void(int index)>& refused) {
  std::vector<TPictureSize> sizes;
  sizes.reserve(items.size());
  for (const TPrintItem& item : items)
    sizes.push_back(item.picture && HasPixels(*item.picture) ? SizeOf(*item.picture) : TPictureSize{});
  const TPrintPlan plan = PlanManyToAPage(sizes, job.Geometry());
  // Every refused index is reported before DrawPlan starts the first page.
  if (refused)
    for (int index : plan.refused) refused(index);
  DrawPlan(job, plan, items, [&](const TPlacedPicture& p) { job.DrawPicture(p.target, *items[size_t(p.item)].picture); });
}

void PrintThumbnailSheet(TPrintJob& job, const std::vector<TPrintItem>& items) {
  // The plan depends only on the item count; cells with no picture or no pixels are skipped when
  // drawn, but DrawPlan still prints their names.
  const TPrintPlan plan = PlanThumbnailSheet(static_cast<int>(items.size()), job.Geometry());
  DrawPlan(job, plan, items, [&](const TPlacedPicture& p) {
    const TDibGraphic* cell = items[size_t(p.item)].picture;
    if (!cell || !HasPixels(*cell)) return;
    // The framed copy is made at the target's size and freed once it is drawn.
    const std::unique_ptr<TDibGraphic> framed = FramedThumb(*cell, p.target.Width(), p.target.Height());
    job.DrawPicture(p.target, *framed);
  });
}

}  // namespace quorel
