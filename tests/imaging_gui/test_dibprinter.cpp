#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "imaging/qt/dibprinter.h"
#include "platform/displayinfo.h"
#include "framework/qt/printer.h"
#include "support/fulldisk.h"
#include "support/pdfpeers.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// ---- A scripted printer that records what it is asked to do ----

class TRecordingCanvas : public TCanvas {
public:
  std::vector<std::string>* log = nullptr;
  bool fail = false;
  void StretchDraw(const TRect& d, const TDibGraphic& src, const TRect& s, TStretchMode, const TDibGraphic*) override {
    if (fail) throw EOutOfMemory("Out of memory");
    std::ostringstream o;
    o << "draw " << d.Left << "," << d.Top << "," << d.Right << "," << d.Bottom << " from " << s.Width() << "x"
      << s.Height() << " of " << src.Width() << "x" << src.Height();
    log->push_back(o.str());
  }
  void FillRect(const TRect&, TColor) override {}
  TRect ClipRect() const override { return TRect{}; }
};

// A 600-dpi letter page with 1/6-inch borders; landscape turns it.
class TFakePrinter : public TPrinter {
public:
  TFakePrinter() { canvas.log = &log; }
  TPrinterMetrics Metrics() const override {
    TPrinterMetrics m{4900, 6400, 600, 600, 100, 100, 100, 100};
    if (landscape) std::swap(m.PageWidth, m.PageHeight);
    return m;
  }
  void SetOrientation(TPrinterOrientation o) override {
    landscape = o == TPrinterOrientation::poLandscape;
    log.push_back(landscape ? "landscape" : "portrait");
  }
  void SetTitle(const std::string& t) override { log.push_back("title " + t); }
  void BeginDoc() override {
    log.push_back("begin");
    printing = true;
  }
  void EndDoc() override {
    log.push_back("end");
    printing = false;
  }
  void Abort() override {
    log.push_back("abort");
    printing = false;
  }
  bool Printing() const override { return printing; }
  TCanvas& Canvas() override {
    if (!printing) throw EPrinter("Printer is not currently printing");
    return canvas;
  }

  std::vector<std::string> log;
  TRecordingCanvas canvas;
  bool landscape = false;
  bool printing = false;
};

// A black picture.
std::unique_ptr<TDibGraphic> Picture(int w, int h, uint16_t dpi = 100, TImageFormat f = ifTrueColor) {
  auto g = std::make_unique<TDibGraphic>();
  g->NewImage(w, h, f, nullptr, dpi, dpi);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g->SetPixelColor(x, y, 0);
  return g;
}

// A picture of noise: its document does not compress much.
std::unique_ptr<TDibGraphic> NoisePicture(int w, int h) {
  auto g = Picture(w, h);
  uint32_t state = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      g->SetPixelColor(x, y, state >> 8);
    }
  return g;
}

using Log = std::vector<std::string>;

// A print mode with its sizes and margins (inches).
struct TLayout {
  TPrintMode mode;
  double printWidth, printHeight, left, top;
};

void Apply(TDibGraphicPrinter& p, const TLayout& l) {
  p.SetPrintMode(l.mode);
  p.PrintWidth = l.printWidth;
  p.PrintHeight = l.printHeight;
  p.LeftMargin = l.left;
  p.TopMargin = l.top;
}

}  // namespace

// ---- Rectangles ----

TEST(DibGraphicPrinter, RectangleOfEachModeFromTheMetrics) {
  platform::DisplayInfo screen;
  screen.pixelsPerInchX = screen.pixelsPerInchY = 96;
  platform::SetDisplayInfo(screen);
  struct Case {
    const char* what;
    int w, h, xDpi, yDpi;
    TLayout layout;
    TRect expected;
  };
  // Page 4900 x 6400 printer pixels at 600 dpi, printable area 100 pixels in from the paper's edges.
  const Case cases[] = {
      {"300 dpi image at 600 dpi", 300, 300, 300, 300, {pmImageDpi, 5, 5, 0, 0}, Rect(0, 0, 600, 600)},
      {"different resolutions across and down", 100, 100, 50, 200, {pmImageDpi, 5, 5, 0, 0}, Rect(0, 0, 1200, 300)},
      {"no stored resolution is the screen's", 96, 48, 0, 0, {pmImageDpi, 5, 5, 0, 0}, Rect(0, 0, 600, 300)},
      {"too wide: shrunk to the page width", 3000, 2000, 100, 100, {pmImageDpi, 5, 5, 0, 0}, Rect(0, 0, 4900, 3266)},
      {"too high: shrunk to the page height", 1000, 4000, 100, 100, {pmImageDpi, 5, 5, 0, 0}, Rect(0, 0, 1600, 6400)},
      {"margins from the paper edge", 300, 300, 300, 300, {pmImageDpi, 5, 5, 1.0, 0.5}, Rect(500, 200, 1100, 800)},
      {"margin inside the unprintable border", 300, 300, 300, 300, {pmImageDpi, 5, 5, 0.1, 0.1}, Rect(0, 0, 600, 600)},
      {"fit: fills the width", 1000, 500, 100, 100, {pmFitToPage, 5, 5, 0, 0}, Rect(0, 0, 4900, 2450)},
      {"fit: fills the height", 500, 1000, 100, 100, {pmFitToPage, 5, 5, 0, 0}, Rect(0, 0, 3200, 6400)},
      {"fit: exact page proportions", 49, 64, 100, 100, {pmFitToPage, 5, 5, 0, 0}, Rect(0, 0, 4900, 6400)},
      {"fit ignores margins", 1000, 500, 100, 100, {pmFitToPage, 5, 5, 2, 2}, Rect(0, 0, 4900, 2450)},
      {"fit: a hairline is one pixel high", 100000, 1, 100, 100, {pmFitToPage, 5, 5, 0, 0}, Rect(0, 0, 4900, 1)},
      {"fixed width", 400, 300, 100, 100, {pmFixedWidth, 2.5, 5, 0.5, 0.5}, Rect(200, 200, 1700, 1325)},
      {"fixed width of 0 inches", 400, 300, 100, 100, {pmFixedWidth, 0, 5, 0, 0}, Rect(0, 0, 1, 1)},
      {"fixed height", 400, 300, 100, 100, {pmFixedHeight, 5, 2.0, 0, 0}, Rect(0, 0, 1600, 1200)},
      {"fixed size ignores proportions", 100, 100, 100, 100, {pmFixedSize, 3, 2, 0, 0}, Rect(0, 0, 1800, 1200)},
      {"full page", 10, 10, 100, 100, {pmFullPage, 5, 5, 1, 1}, Rect(0, 0, 4899, 6399)},
  };
  TFakePrinter printer;
  for (const Case& c : cases) {
    TDibGraphicPrinter p(printer);
    Apply(p, c.layout);
    EXPECT_EQ(p.PrintRect(c.w, c.h, c.xDpi, c.yDpi), c.expected) << c.what;
  }
}

// ---- The job ----

TEST(DibGraphicPrinter, RunsItsOwnJobOnPaperTurnedToSuitTheImage) {
  TFakePrinter printer;
  TDibGraphicPrinter p(printer);
  EXPECT_EQ(p.PrintMode(), pmFitToPage);
  EXPECT_EQ(p.Metrics().PageWidth, 4900);

  // A wide image turns the paper, and the rectangle is worked out on the landscape page
  // (6400 x 4900), not on the page read before.
  p.Print(*Picture(400, 300));
  EXPECT_EQ(printer.log, (Log{"landscape", "title Quorel", "begin", "draw 0,0,6400,4800 from 400x300 of 400x300", "end"}));
  EXPECT_EQ(p.Metrics().PageWidth, 6400);

  printer.log.clear();
  p.Title = "Capture";
  p.Print(*Picture(300, 400));
  EXPECT_EQ(printer.log, (Log{"portrait", "title Capture", "begin", "draw 0,0,4800,6400 from 300x400 of 300x400", "end"}));
}

TEST(DibGraphicPrinter, DrawsOnTheCallersJobWhenNotManagingTheDocument) {
  TFakePrinter printer;
  TDibGraphicPrinter p(printer);
  p.ManageDocument = false;
  printer.BeginDoc();
  p.Print(*Picture(400, 300));
  p.Print(*Picture(300, 400));
  printer.EndDoc();
  EXPECT_EQ(printer.log, (Log{"begin", "draw 0,0,4900,3675 from 400x300 of 400x300",
                              "draw 0,0,4800,6400 from 300x400 of 300x400", "end"}));
  // Without a job there is nothing to draw on.
  EXPECT_THROW(p.Print(*Picture(4, 4)), EPrinter);
}

TEST(DibGraphicPrinter, EmptyImagePrintsNothing) {
  TFakePrinter printer;
  TDibGraphicPrinter p(printer);
  p.Print(TDibGraphic());
  EXPECT_TRUE(printer.log.empty());
}

TEST(DibGraphicPrinter, FailureWhileDrawingAbortsTheJob) {
  TFakePrinter printer;
  printer.canvas.fail = true;
  TDibGraphicPrinter p(printer);
  EXPECT_THROW(p.Print(*Picture(10, 10)), EOutOfMemory);
  EXPECT_EQ(printer.log, (Log{"portrait", "title Quorel", "begin", "abort"}));
  EXPECT_FALSE(printer.Printing());
}

TEST(DibGraphicPrinter, LeavingFixedSizeTurnsThePaperToTheFixedSize) {
  struct Case {
    TPrintMode from;
    double printWidth, printHeight;
    Log expected;
  };
  const Case cases[] = {
      {pmFixedSize, 6, 4, {"landscape"}},
      {pmFixedSize, 4, 6, {"portrait"}},
      {pmFixedSize, 5, 5, {"portrait"}},
      {pmFixedWidth, 6, 4, {}},
      {pmImageDpi, 6, 4, {}},
  };
  for (const Case& c : cases) {
    TFakePrinter printer;
    TDibGraphicPrinter p(printer);
    p.SetPrintMode(c.from);
    p.PrintWidth = c.printWidth;
    p.PrintHeight = c.printHeight;
    printer.log.clear();
    p.SetPrintMode(pmFitToPage);
    EXPECT_EQ(printer.log, c.expected) << int(c.from) << " " << c.printWidth << "x" << c.printHeight;
    // The metrics are those of the page as turned.
    EXPECT_EQ(p.Metrics().PageWidth, printer.landscape ? 6400 : 4900);
  }
}

// ---- Printing to PDF through Qt, checked with poppler ----

namespace {

// Letter paper at 100 dpi (850 x 1100 pixels) with borders of 0.5 in left, 0.25 in top, 0.75 in right
// and 1 in bottom.
void SetUpPdfPrinter(QPrinter& q, const std::string& file) {
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setOutputFileName(QString::fromStdString(file));
  q.setResolution(100);
  q.setPageSize(QPageSize(QPageSize::Letter));
  q.setPageMargins(QMarginsF(0.5, 0.25, 0.75, 1.0), QPageLayout::Inch);
}

// A private folder and a PDF printer writing "out.pdf" in it.
struct TPdfJob {
  TPdfJob() : pdf(dir.File("out.pdf")), printer(q) { SetUpPdfPrinter(q, pdf); }
  TTempDir dir;
  std::string pdf;
  QPrinter q;
  TQtPrinter printer;
};

// The bounding box of the dark pixels of page 1 rendered at 100 dpi (paper pixels, right and bottom
// exclusive).
TRect InkBox(const std::string& pdf, const TTempDir& dir) {
  const TPixelBox box = RenderPdfPage(pdf, 1, dir.path).InkBox();
  return Rect(box.left, box.top, box.right, box.bottom);
}

// Poppler's image scaler may colour one more pixel past an image's right and bottom edges.
void ExpectInk(const TRect& box, const TRect& expected) {
  EXPECT_EQ(InkMismatch({box.Left, box.Top, box.Right, box.Bottom},
                        {expected.Left, expected.Top, expected.Right, expected.Bottom}),
            "");
}

}  // namespace

TEST(QtPrinter, MetricsComeFromThePageLayout) {
  TestApp();
  TPdfJob job;
  TQtPrinter& printer = job.printer;
  EXPECT_EQ(printer.Metrics(), (TPrinterMetrics{725, 975, 100, 100, 25, 50, 100, 75}));
  printer.SetOrientation(TPrinterOrientation::poLandscape);
  EXPECT_EQ(printer.Metrics(), (TPrinterMetrics{975, 725, 100, 100, 25, 50, 100, 75}));
  // The canvas's own size is the printable area.
  EXPECT_EQ(job.q.width(), 975);
  EXPECT_EQ(job.q.height(), 725);
}

TEST(QtPrinter, EachModePrintsThePictureAtItsPlaceAndSize) {
  TestApp();
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* what;
    int w, h;
    uint16_t dpi;
    TLayout layout;
    bool landscape;
    TRect ink;           // on the paper, 100 dpi pixels
    int xPpi, yPpi;      // as pdfimages rounds them
  };
  // The printable area starts at (50, 25) on the paper: 975 x 725 in landscape, 725 x 975 in portrait.
  const Case cases[] = {
      {"image dpi with margins", 200, 100, 50, {pmImageDpi, 5, 5, 1.0, 0.5}, true, Rect(100, 50, 500, 250), 50, 50},
      {"image dpi shrunk to the page", 400, 200, 20, {pmImageDpi, 5, 5, 0, 0}, true, Rect(50, 25, 1025, 512), 41, 41},
      {"fit to page, tall", 100, 200, 100, {pmFitToPage, 5, 5, 1, 1}, false, Rect(50, 25, 537, 1000), 21, 21},
      {"fit to page, wide", 300, 100, 100, {pmFitToPage, 5, 5, 0, 0}, true, Rect(50, 25, 1025, 350), 31, 31},
      {"fixed width", 300, 150, 100, {pmFixedWidth, 2.0, 5, 0, 0}, true, Rect(50, 25, 250, 125), 150, 150},
      {"fixed height", 150, 300, 100, {pmFixedHeight, 5, 3.0, 2.0, 1.0}, false, Rect(200, 100, 350, 400), 100, 100},
      {"fixed size", 100, 100, 100, {pmFixedSize, 4.0, 1.0, 0, 0}, false, Rect(50, 25, 450, 125), 25, 100},
      {"full page", 120, 160, 100, {pmFullPage, 5, 5, 0, 0}, false, Rect(50, 25, 774, 999), 17, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPdfJob job;
    TDibGraphicPrinter p(job.printer);
    Apply(p, c.layout);
    p.Print(*Picture(c.w, c.h, c.dpi));
    EXPECT_FALSE(job.printer.Printing());

    const TPdfInfo info = ReadPdfInfo(job.pdf);
    EXPECT_EQ(info.title, "Quorel");
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.width, c.landscape ? 792 : 612);
    EXPECT_EQ(info.height, c.landscape ? 612 : 792);

    // The picture goes to the printer whole; its ppi in the PDF gives the printed size in inches.
    const std::vector<TPdfImage> images = ReadPdfImages(job.pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, c.w);
    EXPECT_EQ(images[0].height, c.h);
    EXPECT_EQ(images[0].xPpi, c.xPpi);
    EXPECT_EQ(images[0].yPpi, c.yPpi);

    ExpectInk(InkBox(job.pdf, job.dir), c.ink);
  }
}

TEST(QtPrinter, EveryPixelLayoutPrintsItsOwnPixels) {
  TestApp();
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor}) {
    SCOPED_TRACE(ImageFormatName(f));
    // Black left half, white right half, printed at its own size (1 inch square) at the paper corner.
    auto g = Picture(100, 100, 100, f);
    for (int y = 0; y < 100; ++y)
      for (int x = 50; x < 100; ++x) g->SetPixelColor(x, y, 0xFFFFFF);
    TPdfJob job;
    TDibGraphicPrinter p(job.printer);
    p.SetPrintMode(pmImageDpi);
    p.Print(*g);
    ExpectInk(InkBox(job.pdf, job.dir), Rect(50, 25, 100, 125));
  }
}

TEST(QtPrinter, CallersJobHoldsSeveralPictures) {
  TestApp();
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  TPdfJob job;
  TQtPrinter& printer = job.printer;
  TDibGraphicPrinter p(printer);
  p.ManageDocument = false;
  p.SetPrintMode(pmFixedSize);
  p.PrintWidth = p.PrintHeight = 1.0;
  printer.BeginDoc();
  p.Print(*Picture(10, 10));
  p.LeftMargin = 3.0;
  p.Print(*Picture(20, 20));
  printer.EndDoc();
  EXPECT_EQ(ReadPdfInfo(job.pdf).pages, 1);
  EXPECT_EQ(ReadPdfImages(job.pdf).size(), 2u);
  ExpectInk(InkBox(job.pdf, job.dir), Rect(50, 25, 400, 125));
}

TEST(QtPrinter, FailureWhilePrintingAbortsTheJob) {
  TestApp();
  TPdfJob job;
  TQtPrinter& qt = job.printer;

  // The real job, with drawing that fails.
  struct TFailingPrinter : TPrinter {
    TQtPrinter& inner;
    TRecordingCanvas failing;
    explicit TFailingPrinter(TQtPrinter& p) : inner(p) { failing.fail = true; }
    TPrinterMetrics Metrics() const override { return inner.Metrics(); }
    void SetOrientation(TPrinterOrientation o) override { inner.SetOrientation(o); }
    void SetTitle(const std::string& t) override { inner.SetTitle(t); }
    void BeginDoc() override { inner.BeginDoc(); }
    void EndDoc() override { inner.EndDoc(); }
    void Abort() override { inner.Abort(); }
    bool Printing() const override { return inner.Printing(); }
    TCanvas& Canvas() override {
      inner.Canvas();
      return failing;
    }
  } failing(qt);

  EXPECT_THROW(TDibGraphicPrinter(failing).Print(*Picture(10, 10)), EOutOfMemory);
  EXPECT_FALSE(qt.Printing());
  EXPECT_FALSE(std::filesystem::exists(job.pdf)) << "an aborted job leaves no document";

  // The printer is free for the next job.
  TDibGraphicPrinter(qt).Print(*Picture(10, 10));
  EXPECT_TRUE(std::filesystem::exists(job.pdf));
}

// A job that could not start leaves the printer as it was before it: the paper the user set up stays,
// and the next job into a PDF file gives a whole document. (Qt's engine stays "active" after a start
// that failed, and then refuses every later job and every change of its target.)
TEST(QtPrinter, AJobThatCouldNotStartLeavesThePrinterAsItWas) {
  TestApp();
  TTempDir dir;
  QPrinter q;
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setPageOrientation(QPageLayout::Landscape);
  q.setPageMargins(QMarginsF(1.0, 0.5, 0.25, 0.75), QPageLayout::Inch);
  const QPageLayout chosen = q.pageLayout();
  TQtPrinter printer(q);

  // Nowhere to print: said as it is, and nothing opens.
  if (q.printerName().isEmpty()) {
    try {
      printer.BeginDoc();
      ADD_FAILURE() << "a job started with nowhere to print";
    } catch (const ENoPrinter& e) {
      // No queue, or no print service that would know of one.
      EXPECT_TRUE(std::string(e.what()) == kNoPrinterInstalled || std::string(e.what()) == kPrintServiceNotRunning)
          << e.what();
    }
  } else {
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
  }
  EXPECT_FALSE(printer.Printing());

  // A printer some other start left stuck is made usable again.
  QPainter stuck;
  EXPECT_FALSE(stuck.begin(&q));
  EXPECT_THROW(printer.BeginDoc(), EPrinter);
  EXPECT_FALSE(printer.Printing());

  // The user then picks a PDF file: the choice holds, the paper is the one set up, the file is whole.
  const std::string pdf = dir.File("after.pdf");
  q.setOutputFileName(QString::fromStdString(pdf));
  EXPECT_EQ(q.outputFileName().toStdString(), pdf);
  EXPECT_TRUE(q.pageLayout().isEquivalentTo(chosen));
  TDibGraphicPrinter(printer).Print(*Picture(40, 30));
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  EXPECT_EQ(ReadPdfInfo(pdf).pages, 1);
}

// A PDF file that cannot be written whole (the file-size limit cuts the document, or the disk has no
// room for it) is reported with the file and the system's reason, leaves no file at all, and the next
// job gives a whole document.
TEST(QtPrinter, APdfThatCannotBeWrittenWholeIsReportedAndLeavesNothing) {
  TestApp();
  TTempDir dir;
  // Prints into Folder while Refuse holds (it makes the write fail) and expects Reason, then prints
  // again after MakeRoom.
  const auto check = [&](const std::string& folder, const char* reason, const std::function<std::unique_ptr<TFileSizeLimit>()>& refuse,
                         const std::function<void()>& makeRoom) {
    SCOPED_TRACE(reason);
    QPrinter q;
    const std::string pdf = folder + "/out.pdf";
    SetUpPdfPrinter(q, pdf);
    TQtPrinter printer(q);
    try {
      const std::unique_ptr<TFileSizeLimit> limit = refuse();
      TDibGraphicPrinter(printer).Print(*NoisePicture(300, 200));
      ADD_FAILURE() << "the print was not refused";
    } catch (const EStreamError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + pdf + "\". " + reason);
    }
    EXPECT_FALSE(printer.Printing());
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(q.outputFileName().toStdString(), pdf);
    makeRoom();
    TDibGraphicPrinter(printer).Print(*Picture(20, 10));
    if (HavePoppler()) {
      EXPECT_EQ(ReadPdfInfo(pdf).pages, 1);
    }
  };
  check(dir.path, "File too large", [] { return std::make_unique<TFileSizeLimit>(2000); }, [] {});

  TSmallDisk disk(dir.File("small"), 64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk; the file-size limit was tested";
  // Full but for a few blocks: the job fits in memory but not on the disk.
  const std::string filler = disk.Folder() + "/filler";
  std::ofstream(filler, std::ios::binary) << std::string(62 * 1024, 'x');
  check(disk.Folder(), "No space left on device", [] { return std::unique_ptr<TFileSizeLimit>(); },
        [&] { std::filesystem::remove(filler); });
}

TEST(QtPrinter, JobStateErrors) {
  TestApp();
  TPdfJob job;
  TQtPrinter& printer = job.printer;
  EXPECT_THROW(printer.EndDoc(), EPrinter);
  EXPECT_THROW(printer.Canvas(), EPrinter);
  printer.BeginDoc();
  EXPECT_THROW(printer.BeginDoc(), EPrinter);
  EXPECT_TRUE(printer.Printing());
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());

  // A printer that cannot start a job: the error passes on and nothing stays open.
  QPrinter bad;
  SetUpPdfPrinter(bad, job.dir.File("missing/out.pdf"));
  TQtPrinter badPrinter(bad);
  EXPECT_THROW(TDibGraphicPrinter(badPrinter).Print(*Picture(10, 10)), EPrinter);
  EXPECT_FALSE(badPrinter.Printing());
}

TEST(QtPrinter, WithoutAPrinterTheJobIsRefusedAndAFileChosenLaterPrints) {
  TestApp();
  TTempDir dir;
  // What Qt sets up where no printer is installed: a PDF file without a name.
  QPrinter q;
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setOutputFileName(QString());
  TQtPrinter printer(q);
  EXPECT_THROW(TDibGraphicPrinter(printer).Print(*Picture(10, 10)), EPrinter);
  EXPECT_FALSE(printer.Printing());
  // The file the user then chooses in the print dialog takes, and the next job prints to it.
  const std::string pdf = dir.File("chosen.pdf");
  q.setOutputFileName(QString::fromStdString(pdf));
  EXPECT_EQ(q.outputFileName().toStdString(), pdf);
  TDibGraphicPrinter(printer).Print(*Picture(10, 10));
  EXPECT_TRUE(std::filesystem::exists(pdf));
}

TEST(QtPrinter, ProgramPrinterIsShared) {
  TestApp();
  TPrinter& printer = DefaultPrinter();
  EXPECT_EQ(&printer, &DefaultPrinter());
  TDibGraphicPrinter p;
  EXPECT_GT(p.Metrics().PageWidth, 0);
  EXPECT_GT(p.Metrics().PixelsPerInchX, 0);
  EXPECT_FALSE(printer.Printing());
}

// A printer that a job has open is never rebuilt or set up anew: a second job on it, through another
// wrapper or directly, is refused with "Printing in progress", a dialog on it is not shown, and the open
// job goes on to a whole document. Once it has ended the printer takes the next job.
TEST(QtPrinter, APrinterThatAJobHasOpenIsNeitherRebuiltNorSetUpAnew) {
  TestApp();
  TPdfJob job;
  const auto draw = [&job] {
    job.printer.Canvas().StretchDraw(Rect(0, 0, 100, 100), *Picture(10, 10), Rect(0, 0, 10, 10),
                                     TStretchMode::smNearest);
  };
  job.printer.BeginDoc();
  draw();
  const QString target = job.q.outputFileName();  // the open job's own document
  TQtPrinter other(job.q);
  try {
    other.BeginDoc();
    ADD_FAILURE() << "a second job started on an open printer";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), "Printing in progress");
  }
  EXPECT_THROW(TPrinterJob second(job.q), EPrinter);
  bool shown = false;
  EXPECT_FALSE(RunPrinterDialog(job.q, [&](QPrinter&) { return shown = true; }));
  EXPECT_FALSE(shown);
  EXPECT_EQ(job.q.outputFileName(), target);
  EXPECT_TRUE(job.printer.Printing());
  job.printer.NewPage();
  draw();
  job.printer.EndDoc();
  if (HavePoppler()) {
    EXPECT_EQ(ReadPdfInfo(job.pdf).pages, 2);
  }
  std::filesystem::remove(job.pdf);
  TDibGraphicPrinter(other).Print(*Picture(10, 10));
  EXPECT_TRUE(std::filesystem::exists(job.pdf));
}
