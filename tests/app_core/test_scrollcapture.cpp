// The scrolling capture on a scripted desktop: a window with a tool bar, a status line and a scroll
// bar around a tall document, scrolled by the wheel the capture turns. The joined "big.bmp" must be the
// document, whatever the window does around it, and no key is ever sent to it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/core/scrollcapture.h"
#include "imaging/formats/bmpgraphic.h"
#include "platform/fakedesktop.h"
#include "platform/keys.h"
#include "support/scrollingdocument.h"
#include "support/testdirs.h"

using namespace quorel;


namespace {

// A page of Rows rows of the document starting at row First, Width wide (no scroll bar).
void DocumentPage(TDibGraphic& page, int first, int rows, int width = 100) {
  page.NewImage(width, rows, ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) page.SetPixelColor(x, y, DocumentRow(first + y));
}

// The pixel as 0xRRGGBB (true-colour pixels read blue in the low byte).
uint32_t Rgb(const TDibGraphic& picture, int x, int y) { return picture.GetPixelColor(x, y) & 0xFFFFFFu; }

struct TCapture {
  TTempWorkFolder work;
  platform::FakeDesktop desktop{1024, 768};
  std::unique_ptr<TScrollingDocument> document;
  std::vector<std::string> statuses;
  std::vector<double> waits;
  int clipboardPuts = 0;
  TDibGraphic clipboard;

  explicit TCapture(TScrollingDocument::Layout layout) {
    document = std::make_unique<TScrollingDocument>(desktop, layout);
  }
  TScrollCaptureResult Run(double delay = 0.5) {
    platform::DesktopServices services = desktop.Services();
    services.input = document.get();
    TScrollCaptureHooks hooks;
    hooks.wait = [this](double s) { waits.push_back(s); };
    hooks.status = [this](const std::string& text) { statuses.push_back(text); };
    hooks.toClipboard = [this](const TDibGraphic& page) {
      ++clipboardPuts;
      clipboard.Assign(&page);
    };
    return ScrollCaptureWindow(services, delay, hooks);
  }
  std::unique_ptr<TBitmapGraphic> Big() const {
    auto big = std::make_unique<TBitmapGraphic>();
    big->LoadFromFile(work.WorkFile("big.bmp"));
    return big;
  }
  bool PageFilesLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(work.path + "/quorel"))
      if (entry.path().filename().string().rfind("scr", 0) == 0) return true;
    return false;
  }
};

// Every row of Big is the document's row, left of the scroll bar.
void ExpectDocument(const TDibGraphic& big, int rows, const std::function<uint32_t(int)>& row = DocumentRow) {
  ASSERT_EQ(big.Height(), rows);
  for (int y = 0; y < rows; ++y) {
    ASSERT_EQ(Rgb(big, 0, y), row(y)) << "row " << y;
    ASSERT_EQ(Rgb(big, big.Width() - 13, y), row(y)) << "row " << y;
  }
}

}  // namespace

// A step moves the view by at most what it turned: the rows it leaves repeated are at least Least, and
// a count below it is never taken, however few rows (blank ones) would match there.
TEST(CountOverlapRows, RowsAtTheTopOfTheNextPageThatRepeatTheBottomOfThePageBefore) {
  struct Case {
    const char* what;
    int firstOfB;  // B's first document row; A holds rows 0 .. 9 (or 0 .. 99)
    int rows;
    int least;     // what the step left repeated if it moved the whole step
    int repeated;
  } const cases[] = {
      {"identical pages", 0, 10, 10, 10},
      {"37 rows repeated", 63, 100, 37, 37},
      {"37 rows repeated, the step met the end", 63, 100, 20, 37},
      {"37 rows repeated where the step left 90: a move further than it turned", 63, 100, 90, 0},
      {"one row repeated", 99, 100, 1, 1},
      {"one row repeated where the step left 50", 99, 100, 50, 0},
      {"no common rows", 100, 100, 20, 0},
      {"far apart", 5000, 100, 20, 0},
  };
  for (const Case& c : cases) {
    TDibGraphic a;
    TDibGraphic b;
    DocumentPage(a, 0, c.rows);
    DocumentPage(b, c.firstOfB, c.rows);
    EXPECT_EQ(CountOverlapRows(a, b, c.least), c.repeated) << c.what;
  }
}

namespace {

// A text-like document: "lines" of LineRows rows drawn from a few kinds, so that rows and whole lines
// repeat (blank lines, rules, a line said again and again), periodically or not.
struct TRepeatingDocument {
  std::vector<int> lines;  // the kind of each line: 0 blank, 1 rule, 2 a repeated line, >= 3 unique text
  int lineRows = 7;

  uint32_t Row(int y) const {
    const int line = lines[static_cast<size_t>(y / lineRows) % lines.size()];
    const int inLine = y % lineRows;
    if (line == 0 || inLine == 0) return 0xFFFFFF;  // a blank line, or the gap above a line's ink
    if (line == 1) return 0x202020;
    return DocumentRow(line * lineRows + inLine);
  }
  void Page(TDibGraphic& page, int first, int rows) const {
    page.NewImage(100, rows, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 100; ++x) page.SetPixelColor(x, y, Row(first + y));
  }
};

}  // namespace

// Pages cut from documents whose rows repeat: the overlap found is the true one, wherever runs of equal
// rows would make a walk from the bottom start over in the wrong place; where the repeats are periodic,
// every count a whole period above the true one is a candidate too, and none below what the step left.
TEST(CountOverlapRows, PagesWithRepeatedRowsJoinWhereTheyTrulyOverlap) {
  // A help text: a title, rules, blank lines and paragraphs, no period.
  const TRepeatingDocument help{{3, 1, 0, 4, 5, 0, 2, 2, 0, 6, 1, 1, 0, 0, 7, 2, 8, 0, 1, 9, 0, 0, 0, 10, 11, 2, 2, 2,
                                 0, 12, 1, 0, 13, 0, 14, 2, 0, 1, 15, 16}};
  // The same line over and over, with a rule every fourth line: a period of 28 rows.
  const TRepeatingDocument periodic{{2, 2, 2, 1}};
  struct Case {
    const char* what;
    const TRepeatingDocument& document;
    int firstOfA;
    int shift;  // B starts this many rows below A
    int least;  // what the step left repeated if it moved the whole step
    std::vector<int> candidates;
  } const cases[] = {
      {"help text, overlap of 37 rows", help, 0, 63, 37, {37}},
      {"help text, the step met the end", help, 0, 63, 20, {37}},
      {"help text, blank rows meeting", help, 14, 49, 51, {51}},
      {"help text, one line moved", help, 21, 7, 70, {93}},
      {"help text, rules meeting", help, 56, 58, 35, {42}},
      {"periodic, the whole step", periodic, 0, 62, 38, {38, 66, 94}},
      {"periodic, the step met the end", periodic, 5, 62, 27, {38, 66, 94}},
  };
  constexpr int kRows = 100;
  for (const Case& c : cases) {
    TDibGraphic a;
    TDibGraphic b;
    c.document.Page(a, c.firstOfA, kRows);
    c.document.Page(b, c.firstOfA + c.shift, kRows);
    EXPECT_EQ(OverlapCandidates(a, b, c.least), c.candidates) << c.what;
    EXPECT_EQ(CountOverlapRows(a, b, c.least), c.candidates.front()) << c.what;
  }
}

// Rows differing only where scroll bars are drawn still match; a difference inside the band does not.
TEST(CountOverlapRows, LeavesTheScrollBarColumnsOut) {
  TDibGraphic a;
  TDibGraphic b;
  DocumentPage(a, 0, 100, 200);
  DocumentPage(b, 63, 100, 200);
  for (int y = 0; y < 100; ++y) {
    a.SetPixelColor(199, y, y < 50 ? 0 : 0xFFFFFF);
    b.SetPixelColor(3, y, 0x123456);
  }
  EXPECT_EQ(CountOverlapRows(a, b, 37), 37);
  b.SetPixelColor(20, 36, 0x654321);  // the first compared column of a repeated row
  EXPECT_EQ(CountOverlapRows(a, b, 37), 0);
}

TEST(ScrollPages, JoinPlacesEachPageBelowTheRowsItRepeats) {
  EXPECT_EQ(PageTops(600, {40, 70}), (std::vector<int>{0, 560, 1090}));
  EXPECT_EQ(JoinedHeight(600, {40, 70}), 1690);
  EXPECT_EQ(JoinedHeight(600, {}), 600);

  TTempDir dir;
  std::vector<std::string> files;
  const int firstRows[] = {0, 560, 1090};
  for (int i = 0; i < 3; ++i) {
    TBitmapGraphic page;
    DocumentPage(page, firstRows[i], 600, 30);
    files.push_back(dir.File(ScrollPageFile(i + 1)));
    page.SaveToFile(files.back());
  }
  JoinPages(files, {40, 70}, dir.File("big.bmp"));
  TBitmapGraphic big;
  big.LoadFromFile(dir.File("big.bmp"));
  ExpectDocument(big, 1690);
  for (const std::string& file : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

TEST(ScrollPages, FixedFrameIsTheRowsThatStayInPlace) {
  TDibGraphic first;
  TDibGraphic second;
  DocumentPage(first, 0, 50);
  DocumentPage(second, 30, 50);
  for (int x = 0; x < 100; ++x) {
    for (int y : {0, 1, 2, 47, 48, 49}) {
      first.SetPixelColor(x, y, 0x777777);
      second.SetPixelColor(x, y, 0x777777);
    }
  }
  EXPECT_EQ(FindFixedFrame(first, second), (TFixedFrame{3, 3}));
  // Pages that differ only in the side columns (a moving thumb) have no frame to cut.
  TDibGraphic moved;
  moved.Assign(&first);
  moved.SetPixelColor(99, 10, 0);
  EXPECT_EQ(FindFixedFrame(first, moved), TFixedFrame{});
}

TEST(ScrollDelay, ReadInTheCLocaleAndKeptWithinItsLimits) {
  const std::pair<const char*, double> cases[] = {
      {"0.5", 0.5}, {"2", 2.0}, {"1.5", 1.5}, {"2,5", 2.5}, {" 3 ", 3.0}, {"5", 5.0},
      {"9", 5.0},   {"0.1", 0.5}, {"-2", 0.5}, {"abc", 0.5}, {"", 0.5},   {"nan", 0.5},
  };
  for (const auto& [text, seconds] : cases) EXPECT_DOUBLE_EQ(ScrollDelayFromText(text), seconds) << text;

  EXPECT_DOUBLE_EQ(StepScrollDelay(5.0, +1), 5.0);
  EXPECT_DOUBLE_EQ(StepScrollDelay(0.5, -1), 0.5);
  EXPECT_DOUBLE_EQ(StepScrollDelay(4.5, +1), 5.0);
  EXPECT_DOUBLE_EQ(StepScrollDelay(1.0, -1), 0.5);
  EXPECT_EQ(ScrollDelayText(1.0), "1");
  EXPECT_EQ(ScrollDelayText(1.5), "1.5");
  EXPECT_EQ(ScrollDelayText(0.5), "0.5");
}

// The view moves 40 rows a notch in a band of 620: the capture goes up to the top, then steps 13
// notches (520 rows, leaving 100 repeated) at a time; not one key is pressed.
TEST(ScrollCaptureWindow, WheelJoinsTheWholeDocumentWithoutAKey) {
  TCapture capture({});
  const TScrollCaptureResult result = capture.Run(1.5);
  EXPECT_FALSE(result.notScrolled);
  ExpectDocument(*capture.Big(), 2000);
  EXPECT_EQ(capture.Big()->Width(), 800);
  EXPECT_EQ(result.overlaps, (std::vector<int>{100, 100, 280}));  // the last step met the end
  EXPECT_FALSE(capture.PageFilesLeft());

  // The window came to the front; one notch down told what a notch does; 62 notches (four bands) up
  // reached the top, and the next 62 and one more changed nothing; one notch down told the move again,
  // then the steps down (the first one notch short), the last meeting the end of the document.
  EXPECT_EQ(capture.desktop.Activations(), std::vector<platform::WindowId>{capture.document->window});
  EXPECT_TRUE(capture.document->keys.empty());
  EXPECT_EQ(capture.document->wheel, (std::vector<int>{1, -62, -62, -1, 1, 12, 13, 13}));

  // Every wait is the delay; the last page is on the clipboard; the status line told the join.
  const int viewport = capture.document->Viewport();
  for (double w : capture.waits) EXPECT_DOUBLE_EQ(w, 1.5);
  EXPECT_EQ(capture.clipboardPuts, 1);
  EXPECT_EQ(capture.clipboard.Height(), viewport);
  EXPECT_EQ(Rgb(capture.clipboard, 0, viewport - 1), DocumentRow(1999));
  EXPECT_EQ(capture.statuses, (std::vector<std::string>{"Combining images...", "Done"}));
}

// The step follows what a notch moves: a view at the end of its document is probed upwards; a notch of
// 200 rows gives steps of two notches; a notch of half the band or more steps one notch at a time and
// still joins the document; a notch of a band or more steps one notch at a time (the rows it passes
// over cannot be had).
TEST(ScrollCaptureWindow, WheelStepFollowsWhatANotchMoves) {
  struct Case {
    const char* what;
    int wheelRows;
    int startAt;  // the view's first row when the capture starts
    std::vector<int> wheel;
    std::vector<int> overlaps;
  } const cases[] = {
      {"a view at the end", 40, 1380, {1, -1, -62, -62, -1, 1, 12, 13, 13}, {100, 100, 280}},
      {"200 rows a notch", 200, 300, {1, -12, -12, -1, 1, 1, 2, 2, 2}, {220, 220, 220, 440}},
      {"400 rows a notch", 400, 300, {1, -6, -6, -1, 1, 1, 1, 1}, {220, 220, 220, 440}},
      {"a notch longer than the band", 700, 0, {1, -4, -4, -1, 1, 1, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    TScrollingDocument::Layout layout;
    layout.wheelRows = c.wheelRows;
    TCapture capture(layout);
    capture.document->MoveTo(c.startAt);
    const TScrollCaptureResult result = capture.Run();
    EXPECT_FALSE(result.notScrolled) << c.what;
    EXPECT_EQ(capture.document->wheel, c.wheel) << c.what;
    EXPECT_EQ(result.overlaps, c.overlaps) << c.what;
    EXPECT_TRUE(capture.document->keys.empty()) << c.what;
    if (c.wheelRows < capture.document->Viewport()) ExpectDocument(*capture.Big(), 2000);
  }
}

// A terminal whose program prints while the capture runs jumps to the end of its output: the page
// after the jump repeats nothing of the one before, and the capture ends with the pages before it.
TEST(ScrollCaptureWindow, PageThatDoesNotContinueTheOneBeforeEndsTheCapture) {
  TCapture capture({});
  int turns = 0;
  capture.document->onInput = [&] {
    if (++turns == 7) capture.document->MoveTo(2000);  // the second step down
  };
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 2);
  EXPECT_EQ(result.overlaps, std::vector<int>{100});
  ExpectDocument(*capture.Big(), 1140);
  EXPECT_EQ(capture.clipboard.Height(), 620);
  EXPECT_EQ(Rgb(capture.clipboard, 0, 619), DocumentRow(1139));
  EXPECT_TRUE(capture.document->keys.empty());
  EXPECT_FALSE(capture.PageFilesLeft());
}

// Short lines at the window's edge (numbers in a terminal) lie wholly where scroll bars are looked for:
// whole rows are compared then, and the document joins as ever.
TEST(ScrollCaptureWindow, TextKeepingToTheEdgeIsComparedByWholeRows) {
  TScrollingDocument::Layout layout;
  layout.inkColumns = 15;
  TCapture capture(layout);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_FALSE(result.notScrolled);
  EXPECT_EQ(result.overlaps, (std::vector<int>{100, 100, 280}));
  const auto big = capture.Big();
  ASSERT_EQ(big->Height(), 2000);
  for (int y = 0; y < 2000; ++y) ASSERT_EQ(Rgb(*big, 0, y), DocumentRow(y)) << "row " << y;
}

// Pages of a document whose lines repeat (rules, blank lines, a line said again and again, two lines
// taking turns) join where the step left them, without a line twice.
TEST(ScrollCaptureWindow, RepeatedLinesJoinOnce) {
  TScrollingDocument::Layout layout;
  layout.rows = 2400;
  layout.row = [](int y) {
    const int line = y / 10;
    const int kind = line % 12;
    if (line == 0 || kind == 0) return DocumentRow(y);  // the title, and a line of its own each time
    if (y % 10 == 0 || kind == 10) return 0xFFFFFFu;    // gaps and a blank line
    if (kind == 1) return 0x202020u;                    // a rule
    if (kind == 11) return 0x3060C0u + y % 10;          // the same line again
    return (kind % 2 ? 0x40A040u : 0xA04040u) + y % 10;  // tick, tock
  };
  TCapture capture(layout);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_FALSE(result.notScrolled);
  ExpectDocument(*capture.Big(), 2400, layout.row);
  EXPECT_TRUE(capture.document->keys.empty());
}

// Documents of every length around a step's reach: wherever the end falls within the last step, the
// step that meets it moves less than it turned, and the page still joins with every row once.
TEST(ScrollCaptureWindow, EndOfTheDocumentAnywhereInTheLastStepJoinsEveryRow) {
  for (int rows = 1645; rows <= 1665; ++rows) {
    TScrollingDocument::Layout layout;
    layout.rows = rows;
    TCapture capture(layout);
    capture.Run();
    ExpectDocument(*capture.Big(), rows);
    EXPECT_TRUE(capture.document->keys.empty());
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << rows << " rows";
      break;
    }
  }
}

namespace {

// A document whose rows repeat with Period, but for markers of MarkerRows rows of their own every
// MarkerEvery rows (from row 0): pages between markers are alike wherever a whole period apart.
std::function<uint32_t(int)> PeriodicRows(int period, int markerEvery, int markerRows = 10) {
  return [=](int y) {
    if (y % markerEvery < markerRows) return DocumentRow(y);
    const int inPeriod = y % period;
    return inPeriod % 10 == 0 ? 0xFFFFFFu : DocumentRow(100000 + inPeriod);  // a gap above each line
  };
}

}  // namespace

// Lines that repeat with a period longer than a notch's move (40 rows), from a few lines up to more
// than a page, with markers so far apart that some pages hold none: a step over whole periods, or one
// that met the end, leaves pages that the pixels cannot tell apart, and the view goes on a notch at a
// time from the last page kept. 130 rows divide the step of 520: a whole step leaves a page without a
// marker as it was. Every row once, in order, whatever the length.
TEST(ScrollCaptureWindow, LinesRepeatingByPeriodsLongerThanANotchJoinEveryRowOnce) {
  struct Case {
    int period;
    int markerEvery;
    int rows;
  } const cases[] = {
      {50, 1500, 2995}, {70, 1500, 3010}, {130, 1300, 3000}, {130, 1300, 2950}, {260, 2000, 3333}, {700, 1800, 3100},
  };
  for (const Case& c : cases) {
    TScrollingDocument::Layout layout;
    layout.rows = c.rows;
    layout.row = PeriodicRows(c.period, c.markerEvery);
    TCapture capture(layout);
    capture.document->MoveTo(c.rows);  // the view at the end, as a terminal shows its output
    const TScrollCaptureResult result = capture.Run();
    SCOPED_TRACE(::testing::Message() << "period " << c.period << ", " << c.rows << " rows");
    EXPECT_FALSE(result.notScrolled);
    ExpectDocument(*capture.Big(), c.rows, layout.row);
    EXPECT_TRUE(capture.document->keys.empty());
  }
}

// Lines that repeat by 30 rows, less than the 40 a notch moves, with a gap above each, under a heading
// of their own (which shows what a notch moves): a notch that met the end may have moved by a period
// more or less for all the pixels tell. The capture takes the move that repeats no row: the rows are
// the document's in order, at most one notch short of its end.
TEST(ScrollCaptureWindow, LinesRepeatingWithinANotchJoinWithoutARowTwice) {
  for (const int rows : {2000, 2013, 2027}) {
    TScrollingDocument::Layout layout;
    layout.rows = rows;
    layout.row = PeriodicRows(30, 10000, 100);
    TCapture capture(layout);
    capture.Run();
    const auto big = capture.Big();
    EXPECT_LE(big->Height(), rows) << rows;
    EXPECT_GT(big->Height(), rows - 40) << rows;
    for (int y = 0; y < big->Height(); ++y) ASSERT_EQ(Rgb(*big, 0, y), layout.row(y)) << rows << " rows, row " << y;
  }
}

// A pager's status line changes its text in place (the file name, ":", "(END)") but does not move with
// the document: it is the window's frame, and the join holds the document alone.
TEST(ScrollCaptureWindow, StatusLineChangingInPlaceIsLeftOut) {
  TScrollingDocument::Layout layout;
  layout.pagerStatus = true;
  TCapture capture(layout);
  capture.document->MoveTo(0);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_FALSE(result.notScrolled);
  ExpectDocument(*capture.Big(), 2000);
}

// A window whose picture changes at every turn (an animation under the pointer) never reaches a top or
// an end: it is captured from where the turns up left it until the pixel budget, still without a key.
TEST(ScrollCaptureWindow, WindowThatNeverStopsChangingEndsAtTheBudget) {
  TScrollingDocument::Layout layout;
  int frame = 0;
  layout.row = [&frame](int y) { return DocumentRow(y * 31 + frame * 7919); };
  TCapture capture(layout);
  capture.document->onInput = [&frame] { ++frame; };
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 15);  // 15 x 620 x 800 passes 7,000,000
  EXPECT_TRUE(capture.document->keys.empty());
  const std::vector<int>& wheel = capture.document->wheel;
  EXPECT_EQ(std::count(wheel.begin(), wheel.end(), -kTopTurnPages), kMaxTopTurns);
  EXPECT_FALSE(capture.PageFilesLeft());
}

// A window that the wheel leaves unchanged is not scrolled at all: no key is sent, its client area as
// it is is the capture, and the result says it did not scroll.
TEST(ScrollCaptureWindow, WindowDeafToTheWheelGivesItsVisiblePart) {
  TScrollingDocument::Layout layout;
  layout.takesWheel = false;
  layout.rows = 1500;
  TCapture capture(layout);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_TRUE(result.notScrolled);
  EXPECT_EQ(result.pages, 1);
  EXPECT_TRUE(capture.document->keys.empty());
  EXPECT_EQ(capture.document->wheel, (std::vector<int>{1, -1}));
  const auto big = capture.Big();
  ASSERT_EQ(big->Height(), 640);
  EXPECT_EQ(Rgb(*big, 5, 12), DocumentRow(300));
  EXPECT_EQ(capture.clipboardPuts, 1);
  EXPECT_FALSE(capture.PageFilesLeft());
}

// Without made-up input the client area as it is is the capture, and the result says why.
TEST(ScrollCaptureWindow, DesktopWithoutMadeUpInputGivesTheClientArea) {
  TCapture capture({});
  capture.document->available = false;
  const TScrollCaptureResult result = capture.Run();
  EXPECT_TRUE(result.inputUnavailable);
  EXPECT_EQ(result.pages, 1);
  const auto big = capture.Big();
  ASSERT_EQ(big->Height(), 640);
  EXPECT_EQ(Rgb(*big, 5, 12), DocumentRow(300));
  EXPECT_EQ(capture.clipboardPuts, 1);
}

TEST(ScrollCaptureWindow, DocumentOfOnePageGivesTheClientArea) {
  TScrollingDocument::Layout layout;
  layout.rows = 300;
  TCapture capture(layout);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 1);
  EXPECT_TRUE(result.notScrolled);
  const auto big = capture.Big();
  ASSERT_EQ(big->Width(), 800);
  ASSERT_EQ(big->Height(), 640);  // tool bar and status line included
  EXPECT_EQ(Rgb(*big, 5, 0), kToolBar);
  EXPECT_EQ(Rgb(*big, 5, 12), DocumentRow(0));
  EXPECT_EQ(Rgb(*big, 5, 639), kStatusLine);
  EXPECT_EQ(capture.clipboardPuts, 1);
  EXPECT_FALSE(capture.PageFilesLeft());
}

TEST(ScrollCaptureWindow, PixelBudgetEndsAnEightHundredBySixHundredBandAfterFifteenPages) {
  TScrollingDocument::Layout layout;
  layout.client = {100, 40, 900, 660};  // 620 rows: 600 between tool bar and status line
  layout.rows = 20000;  // steps of 13 notches, 520 rows
  TCapture capture(layout);
  ASSERT_EQ(capture.document->Viewport(), 600);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 15);
  ExpectDocument(*capture.Big(), 600 + 14 * 520);
}

// A band of 40 rows stepped 33 rows at a time (11 notches of 3) would stay under the budget for 218
// pages: the room for 200 overlaps ends it at 201.
TEST(ScrollCaptureWindow, TwoHundredOverlapsEndTheCapture) {
  TScrollingDocument::Layout layout;
  layout.client = {100, 40, 900, 100};
  layout.rows = 8000;
  layout.wheelRows = 3;
  TCapture capture(layout);
  ASSERT_EQ(capture.document->Viewport(), 40);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 201);
  EXPECT_EQ(result.overlaps, std::vector<int>(200, 7));
  ExpectDocument(*capture.Big(), 40 + 200 * 33);
}

TEST(ScrollCaptureWindow, NothingUnderThePointerCapturesNothing) {
  TCapture capture({});
  capture.desktop.MovePointer({1000, 740});
  EXPECT_EQ(capture.Run().pages, 0);
  EXPECT_FALSE(std::filesystem::exists(capture.work.WorkFile("big.bmp")));
  EXPECT_TRUE(capture.document->keys.empty());
}

// A failure while the pages are being joined leaves no page files behind.
TEST(ScrollCaptureWindow, FailureDeletesThePageFiles) {
  TCapture capture({});
  platform::DesktopServices services = capture.desktop.Services();
  services.input = capture.document.get();
  TScrollCaptureHooks hooks;
  hooks.status = [](const std::string&) { throw std::runtime_error("disk full"); };
  EXPECT_THROW(ScrollCaptureWindow(services, 0.5, hooks), std::runtime_error);
  EXPECT_FALSE(capture.PageFilesLeft());
  EXPECT_FALSE(std::filesystem::exists(capture.work.WorkFile("big.bmp")));
}
