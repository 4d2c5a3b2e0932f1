// The print layouts on a printer: the job's pages and failures on a recording printer, and every layout
// printed to PDF through Qt, checked with poppler's tools.
#include <gtest/gtest.h>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <cmath>
#include <sstream>

#include "framework/dialogs.h"
#include "imaging/qt/printlayouts.h"
#include "support/pdfpeers.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// ---- A printer that records what it is asked to do ----

class TLogCanvas : public TCanvas {
public:
  // The canvas writes into the printer's own log, so draws and page calls appear in one ordered
  // sequence.
  explicit TLogCanvas(std::vector<std::string>& log) : log_(log) {}
  void StretchDraw(const TRect& d, const TDibGraphic& src, const TRect& s, TStretchMode, const TDibGraphic*) override {
    // failAfter counts down over draws, and -1 means never fail. With 1, the first draw drops it
    // to 0 and logs normally. The second draw throws and leaves it at -1, so later draws succeed.
    if (failAfter >= 0 && failAfter-- == 0) throw EPrinter("Paper jam");
    std::ostringstream o;
    // Recording the source row range shows how a tall picture is cut into strips across pages.
    o << "draw " << d.Left << "," << d.Top << "," << d.Right << "," << d.Bottom << " rows " << s.Top << "-" << s.Bottom
      << " of " << src.Width() << "x" << src.Height();
    log_.push_back(o.str());
  }
  // Fills and clipping leave no trace, so only draws and printer calls are compared.
  void FillRect(const TRect&, TColor) override {}
  TRect ClipRect() const override { return TRect{}; }
  int failAfter = -1;

private:
  std::vector<std::string>& log_;
};

// The 100-dpi Letter page of the PDF tests: 725 x 975 printable pixels, lines 13 high, letters 7 wide.
class TLogPrinter : public TPrinter {
public:
  // pageWidth comes first, so a test can set it to 0 to get a page without printable area while
  // the 975 height stays fixed.
  TPrinterMetrics Metrics() const override { return {pageWidth, 975, 100, 100, 25, 50, 100, 75}; }
  void SetOrientation(TPrinterOrientation) override { log.push_back("orientation"); }
  void SetTitle(const std::string& t) override { log.push_back("title " + t); }
  void BeginDoc() override {
    log.push_back("begin");
    // Printing() is true only between BeginDoc and EndDoc or Abort.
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
  void NewPage() override { log.push_back("page"); }
  int LineHeight() const override { return 13; }
  // Every letter is 7 wide, so expected text positions can be worked out from the string length.
  int TextWidth(const std::string& text) const override { return 7 * int(text.size()); }
  void TextOut(int x, int y, const std::string& text) override {
    log.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + text);
  }
  bool Printing() const override { return printing; }
  TCanvas& Canvas() override { return canvas; }

  std::vector<std::string> log;
  // log is declared before canvas, so the vector already exists when canvas binds its reference.
  // Swapping these two members would hand canvas an unconstructed vector.
  TLogCanvas canvas{log};
  bool printing = false;
  int pageWidth = 725;
};

using Log = std::vector<std::string>;

// A black picture.
std::unique_ptr<TDibGraphic> Picture(int w, int h) {
  auto g = std::make_unique<TDibGraphic>();
  g->NewImage(w, h, ifTrueColor, nullptr, 100, 100);
  // The picture is filled black so the rendered PDF shows ink exactly where it lands.
  TDibCanvas(*g).FillRect(Rect(0, 0, w, h), RGB(0, 0, 0));
  return g;
}

std::vector<TPrintItem> Items(const std::vector<std::unique_ptr<TDibGraphic>>& pictures) {
  std::vector<TPrintItem> items;
  // The items hold raw pointers borrowed from pictures, so that vector must outlive them. The
  // names follow the index: pic0.bmp, pic1.bmp and so on.
  for (size_t k = 0; k < pictures.size(); ++k) items.push_back({pictures[k].get(), "pic" + std::to_string(k) + ".bmp"});
  return items;
}

}  // namespace

// The log shows a single title, begin and end around both pictures, so both layouts share one job,
// and the "page" entries show each new picture or strip starting on a new page.
TEST(PrintJob, OneJobWhosePagesAreNewPages) {
  TLogPrinter printer;
  const auto tall = Picture(800, 1200), small = Picture(400, 300);
  // With a screen width of 800, the scale is 725/800. The 975 printable rows hold 975*800/725 ≈
  // 1076 source rows. So the 800x1200 picture splits into rows 0-1076 and rows 1076-1200, and the
  // second strip is 124*725/800 ≈ 112 high.
  EXPECT_TRUE(RunPrintJob(printer, 800, 600, [&](TPrintJob& job) {
    PrintRegular(job, *tall);
    PrintWithCaption(job, *small, "Hello", false);
  }));
  // The captioned 400x300 picture scales to 362x271 and is centred at left (725-362)/2 = 181 and
  // top (975-271)/2 = 352. "Hello" is 35 wide, so it sits at x = (725-35)/2 = 345 and y = 623 + 20
  // = 643.
  EXPECT_EQ(printer.log, (Log{"title Quorel", "begin", "draw 0,0,724,974 rows 0-1076 of 800x1200", "page",
                              "draw 0,0,724,112 rows 1076-1200 of 800x1200", "page",
                              "draw 181,352,543,623 rows 0-300 of 400x300", "text 345,643 Hello", "end"}));
}

TEST(PrintJob, NothingToDrawOpensNoJob) {
  TLogPrinter printer;
  TScriptedMessages messages;
  // An empty picture yields no title, no begin and no message, yet the job still counts as
  // successful.
  EXPECT_TRUE(RunPrintJob(printer, 800, 600, [&](TPrintJob& job) { PrintRegular(job, TDibGraphic()); }));
  EXPECT_TRUE(printer.log.empty());
  EXPECT_TRUE(messages.Requests().empty());
}

TEST(PrintJob, FailureAbortsTheJobAndSaysSo) {
  struct Case {
    const char* what;
    int failAfter;
    int pageWidth;
    Log log;
    std::string detail;
  } cases[] = {
      {"drawing the second page", 1, 725,
       {"title Quorel", "begin", "draw 0,0,724,974 rows 0-1076 of 800x1200", "page", "abort"}, "Paper jam"},
      {"a page without printable area", -1, 0, {}, "The printer's page has no printable area"},
  };
  for (const Case& c : cases) {
    TLogPrinter printer;
    // In the first case the second strip's draw throws, so "abort" replaces "end". In the second
    // case the zero width fails before even the title is set.
    printer.canvas.failAfter = c.failAfter;
    printer.pageWidth = c.pageWidth;
    TScriptedMessages messages;
    const auto tall = Picture(800, 1200);
    EXPECT_FALSE(RunPrintJob(printer, 800, 600, [&](TPrintJob& job) { PrintRegular(job, *tall); })) << c.what;
    EXPECT_EQ(printer.log, c.log) << c.what;
    ASSERT_EQ(messages.Requests().size(), 1u) << c.what;
    // Both causes give the same kPrinterNotResponding text, followed by a newline and the cause.
    EXPECT_EQ(messages.Requests()[0].text, std::string(kPrinterNotResponding) + "\n" + c.detail);
    EXPECT_EQ(messages.Requests()[0].caption, "Error");
    EXPECT_EQ(messages.Requests()[0].type, TMsgDlgType::mtError);
  }
}

TEST(PrintJob, ManyToAPageNamesTheRefusedBeforeAnyPage) {
  TLogPrinter printer;
  std::vector<std::unique_ptr<TDibGraphic>> pictures;
  pictures.push_back(Picture(400, 300));
  pictures.push_back(Picture(700, 1400));
  std::vector<int> refused;
  EXPECT_TRUE(RunPrintJob(printer, 1024, 768, [&](TPrintJob& job) {
    PrintManyToAPage(job, Items(pictures), [&](int index) {
      refused.push_back(index);
      // Checking the log inside the callback proves the refusal is reported before the job writes
      // anything.
      EXPECT_TRUE(printer.log.empty());
    });
  }));
  EXPECT_EQ(refused, std::vector<int>{1});
  // At a screen width of 1024, 400x300 becomes 400*725/1024 ≈ 283 by 300*725/1024 ≈ 212. The name
  // stands 10 below at 222.
  EXPECT_EQ(printer.log, (Log{"title Quorel", "begin", "draw 0,0,283,212 rows 0-300 of 400x300", "text 0,222 pic0.bmp", "end"}));
}

TEST(PrintJob, MarginsLayoutReadsItsSizesInTheCLocale) {
  TLogPrinter printer;
  TScriptedMessages messages;
  const auto small = Picture(400, 300);
  // A fit-to-page layout stretches 400x300 to the full 725 width, giving 300*725/400 ≈ 543 high.
  EXPECT_TRUE(RunPrintJob(printer, 1024, 768, [&](TPrintJob& job) { PrintWithMargins(job, *small, pmFitToPage, "5", "3"); }));
  EXPECT_EQ(printer.log, (Log{"title Quorel", "begin", "draw 0,0,725,543 rows 0-300 of 400x300", "end"}));
  printer.log.clear();
  // "5,0" is rejected because the C locale's decimal point is '.'. The job then fails before any
  // printer call and shows exactly one message.
  EXPECT_FALSE(RunPrintJob(printer, 1024, 768, [&](TPrintJob& job) { PrintWithMargins(job, *small, pmFitToPage, "5,0", "3"); }));
  EXPECT_TRUE(printer.log.empty());
  ASSERT_EQ(messages.Requests().size(), 1u);
}

// ---- Printed to PDF through Qt ----

namespace {

// Letter paper at 100 dpi (850 x 1100 pixels) with borders of 0.5 in left, 0.25 in top, 0.75 in right
// and 1 in bottom: a printable area of 725 x 975 starting at (50, 25) on the paper.
constexpr int kLeft = 50, kTop = 25;

struct TPdfJob {
  // dir is declared before pdf, so dir exists when pdf takes its file path from it.
  TPdfJob() : pdf(dir.File("out.pdf")), printer(q) {
    q.setOutputFormat(QPrinter::PdfFormat);
    q.setOutputFileName(QString::fromStdString(pdf));
    q.setResolution(100);
    q.setPageSize(QPageSize(QPageSize::Letter));
    // At 100 dpi these margins leave 725x975 printable pixels at (50, 25), the same page
    // TLogPrinter reports, so the expected rectangles carry over.
    q.setPageMargins(QMarginsF(0.5, 0.25, 0.75, 1.0), QPageLayout::Inch);
  }
  bool Run(int sw, int sh, const std::function<void(TPrintJob&)>& body) { return RunPrintJob(printer, sw, sh, body); }
  // Members initialise in declaration order, so the application exists before QPrinter q is built.
  QApplication& app = TestApp();  // before the printer
  TTempDir dir;
  std::string pdf;
  QPrinter q;
  // printer wraps q, which is declared above it and so is already constructed.
  TQtPrinter printer;
};

// The ink of a picture planned at Target (printer pixels) on a rendered page, looked for a little
// around it only (names stand 10 pixels below).
std::string PictureInk(const TPdfPage& page, const TRect& target) {
  // The rendered page covers the whole paper, so printer coordinates are shifted by the margins.
  const TPixelBox expected{kLeft + target.Left, kTop + target.Top, kLeft + target.Right, kTop + target.Bottom};
  // Only a 3-pixel band around the picture is searched, which keeps out names placed 10 pixels
  // below.
  const TPixelBox around{expected.left - 3, expected.top - 3, expected.right + 3, expected.bottom + 3};
  // The tests expect an empty string when the ink box matches.
  return InkMismatch(page.InkBox(around), expected);
}

// Points to paper pixels at 100 dpi.
double Px(double points) { return points * 100.0 / 72.0; }

// The words of the document, by text.
const TPdfWord* FindWord(const std::vector<TPdfWord>& words, const std::string& text) {
  // The first word with matching text wins, and nullptr comes back when there is none.
  for (const TPdfWord& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

// A word's line stands with its top-left corner at At (printer pixels), within a pixel and a half.
void ExpectWordAt(const std::vector<TPdfWord>& words, const std::string& text, int page, TPoint at) {
  const TPdfWord* w = FindWord(words, text);
  ASSERT_NE(w, nullptr) << text;
  EXPECT_EQ(w->page, page) << text;
  // Word coordinates are in points from the paper corner. They are converted to pixels and
  // compared with the margin-shifted expected corner.
  EXPECT_NEAR(Px(w->xMin), kLeft + at.X, 1.5) << text;
  EXPECT_NEAR(Px(w->yMin), kTop + at.Y, 1.5) << text;
}

}  // namespace

TEST(PrintedLayouts, PageAndLineOfTheTestPrinter) {
  TPdfJob job;
  const TPrinterMetrics m = job.printer.Metrics();
  // TQtPrinter reports the same page and line as TLogPrinter, which ties the log-based
  // expectations to the PDF ones.
  EXPECT_EQ(m.PageWidth, 725);
  EXPECT_EQ(m.PageHeight, 975);
  EXPECT_EQ(job.printer.LineHeight(), 13);
}

TEST(PrintedLayouts, TallCaptureInTwoStripPages) {
  TPdfJob job;
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  const auto tall = Picture(800, 1200);
  ASSERT_TRUE(job.Run(800, 600, [&](TPrintJob& j) { PrintRegular(j, *tall); }));
  const TPdfInfo info = ReadPdfInfo(job.pdf);
  EXPECT_EQ(info.title, "Quorel");
  EXPECT_EQ(info.pages, 2);
  // 612x792 points is Letter: 8.5 by 11 inches at 72 points per inch.
  EXPECT_EQ(info.width, 612);
  EXPECT_EQ(info.height, 792);
  const std::vector<TPdfImage> images = ReadPdfImages(job.pdf);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].page, 1);
  EXPECT_EQ(images[0].width, 800);
  // The image heights equal the strips' row counts, so each strip is embedded as its own cropped
  // image.
  EXPECT_EQ(images[0].height, 1076);
  EXPECT_EQ(images[1].page, 2);
  EXPECT_EQ(images[1].height, 124);
  EXPECT_EQ(PictureInk(RenderPdfPage(job.pdf, 1, job.dir.path), Rect(0, 0, 724, 974)), "");
  EXPECT_EQ(PictureInk(RenderPdfPage(job.pdf, 2, job.dir.path), Rect(0, 0, 724, 112)), "");
}

TEST(PrintedLayouts, ManyToAPageWithNames) {
  TPdfJob job;
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  std::vector<std::unique_ptr<TDibGraphic>> pictures;
  for (int k = 0; k < 7; ++k) pictures.push_back(Picture(400, 300));
  // No refusal is expected, so no callback is given.
  ASSERT_TRUE(job.Run(1024, 768, [&](TPrintJob& j) { PrintManyToAPage(j, Items(pictures), nullptr); }));
  EXPECT_EQ(ReadPdfInfo(job.pdf).pages, 2);
  const std::vector<TPdfImage> images = ReadPdfImages(job.pdf);
  ASSERT_EQ(images.size(), 7u);
  for (size_t k = 0; k < 7; ++k) {
    // Six pictures fill the first page and the seventh starts page 2.
    EXPECT_EQ(images[k].page, k < 6 ? 1 : 2);
    EXPECT_EQ(images[k].width, 400);
    EXPECT_EQ(images[k].height, 300);
  }
  const TPdfPage first = RenderPdfPage(job.pdf, 1, job.dir.path);
  const std::vector<TPdfWord> words = ReadPdfWords(job.pdf);
  for (int k = 0; k < 6; ++k) {
    // The grid has two columns 333 apart and three rows 288 apart. For example, k=5 lands at (333,
    // 576).
    const int x = (k % 2) * 333, y = (k / 2) * 288;
    EXPECT_EQ(PictureInk(first, Rect(x, y, x + 283, y + 212)), "") << k;
    ExpectWordAt(words, "pic" + std::to_string(k) + ".bmp", 1, {x, y + 222});
  }
  EXPECT_EQ(PictureInk(RenderPdfPage(job.pdf, 2, job.dir.path), Rect(0, 0, 283, 212)), "");
  ExpectWordAt(words, "pic6.bmp", 2, {0, 222});
}

TEST(PrintedLayouts, ThumbnailSheetOfTwentyFiveCells) {
  TPdfJob job;
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  std::vector<std::unique_ptr<TDibGraphic>> cells;
  // Each cell comes out 113x84, as the image checks below confirm.
  for (int k = 0; k < 25; ++k) cells.push_back(MakeThumbCell(*Picture(640, 480)));
  ASSERT_TRUE(job.Run(1024, 768, [&](TPrintJob& j) { PrintThumbnailSheet(j, Items(cells)); }));
  EXPECT_EQ(ReadPdfInfo(job.pdf).pages, 2);
  const std::vector<TPdfImage> images = ReadPdfImages(job.pdf);
  ASSERT_EQ(images.size(), 25u);
  for (size_t k = 0; k < 25; ++k) {
    EXPECT_EQ(images[k].page, k < 24 ? 1 : 2);
    EXPECT_EQ(images[k].width, 113);
    EXPECT_EQ(images[k].height, 84);
  }
  const TPdfPage first = RenderPdfPage(job.pdf, 1, job.dir.path);
  const std::vector<TPdfWord> words = ReadPdfWords(job.pdf);
  for (int k : {0, 3, 4, 23}) {
    // The sheet has four columns 163 apart and rows 147 apart, 24 cells per page. The sample
    // covers both edge columns, the second row and the last cell; k=23 lands at (489, 735).
    const int x = (k % 4) * 163, y = (k / 4) * 147;
    EXPECT_EQ(PictureInk(first, Rect(x, y, x + 113, y + 84)), "") << k;
    ExpectWordAt(words, "pic" + std::to_string(k) + ".bmp", 1, {x, y + 94});
  }
  ExpectWordAt(words, "pic24.bmp", 2, {0, 94});
}

TEST(PrintedLayouts, CaptionAboveAndBelow) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  for (bool above : {true, false}) {
    TPdfJob job;
    const auto small = Picture(400, 300);
    ASSERT_TRUE(job.Run(1024, 768, [&](TPrintJob& j) { PrintWithCaption(j, *small, "Quarterly", above); }));
    EXPECT_EQ(ReadPdfInfo(job.pdf).pages, 1);
    // The picture centred: 283 x 212 at (221, 381).
    EXPECT_EQ(PictureInk(RenderPdfPage(job.pdf, 1, job.dir.path), Rect(221, 381, 504, 593)), "");
    const std::vector<TPdfWord> words = ReadPdfWords(job.pdf);
    const TPdfWord* w = FindWord(words, "Quarterly");
    ASSERT_NE(w, nullptr);
    const int width = job.printer.TextWidth("Quarterly");
    // Above the picture the line top is 381 - 13 - 20 = 348, and below it is 593 + 20 = 613.
    // Centring uses the Qt printer's own TextWidth.
    ExpectWordAt(words, "Quarterly", 1, {(725 - width) / 2, above ? 381 - 13 - 20 : 593 + 20});
  }
}

// A picture higher than the page: the caption line is held on the page, over the picture, and is drawn
// after it, so its letters show on the rendered page (the picture is light grey, the letters black).
TEST(PrintedLayouts, CaptionHeldOverATallPictureIsDrawnOnTop) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  for (bool above : {true, false}) {
    TPdfJob job;
    auto tall = std::make_unique<TDibGraphic>();
    tall->NewImage(300, 3000, ifTrueColor, nullptr, 100, 100);
    // A grey of 200 is not black, so the letters can be told apart from the picture.
    TDibCanvas(*tall).FillRect(Rect(0, 0, 300, 3000), RGB(200, 200, 200));
    ASSERT_TRUE(job.Run(1024, 768, [&](TPrintJob& j) { PrintWithCaption(j, *tall, "Quarterly", above); }));
    const TPdfPage page = RenderPdfPage(job.pdf, 1, job.dir.path);
    const TPdfWord* w = FindWord(ReadPdfWords(job.pdf), "Quarterly");
    ASSERT_NE(w, nullptr) << above;
    const TPixelBox line{int(Px(w->xMin)), int(Px(w->yMin)), int(Px(w->xMax)) + 1, int(Px(w->yMax)) + 1};
    // The line stands on the picture: light grey around it, black letters inside.
    EXPECT_TRUE(page.InkBox({line.left - 30, line.top, line.left - 5, line.bottom}).Empty()) << above;
    const int beside = page.grey[size_t(line.top + line.bottom) / 2 * size_t(page.width) + size_t(line.left - 10)];
    EXPECT_NEAR(beside, 200, 20) << "not on the picture, above=" << above;
    EXPECT_FALSE(page.InkBox(line).Empty()) << "the caption is hidden under the picture, above=" << above;
  }
}

TEST(PrintedLayouts, ControlCharactersPrintAsQuestionMarks) {
  TPdfJob job;
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  const auto small = Picture(40, 30);
  // The literal is split so that the 'c' is not read as another hex digit of \x01. The tab and
  // \x01 should each print as '?'.
  ASSERT_TRUE(job.Run(1024, 768, [&](TPrintJob& j) { PrintWithCaption(j, *small, "a\tb\x01" "c", true); }));
  EXPECT_NE(FindWord(ReadPdfWords(job.pdf), "a?b?c"), nullptr);
}
