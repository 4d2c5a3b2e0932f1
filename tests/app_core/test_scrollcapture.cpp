// The scrolling capture on a scripted desktop: a window with a tool bar, a status line and a scroll
// bar around a tall document, scrolled by the wheel the capture turns. The joined "big.bmp" must be the
// document, whatever the window does around it, and no key is ever sent to it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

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

// Rows of one colour that stay in place on every page are the frame; a row that changed on any page is
// not, nor is one with more than one colour (text that repeats in place).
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
  EXPECT_EQ(DocumentFrame({}, {&first, &second}, {}), (TFixedFrame{3, 3}));
  // A row that stays in place with something drawn in it is left in the band.
  first.SetPixelColor(50, 47, 0);
  second.SetPixelColor(50, 47, 0);
  EXPECT_EQ(DocumentFrame({}, {&first, &second}, {}), (TFixedFrame{3, 2}));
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
// notches (520 rows, leaving 100 repeated) at a time, until a step moves nothing; not one key is
// pressed.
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
  // then the steps down (the first one notch short), the third meeting the end of the document, and
  // the fourth moving nothing: the end.
  EXPECT_EQ(capture.desktop.Activations(), std::vector<platform::WindowId>{capture.document->window});
  EXPECT_TRUE(capture.document->keys.empty());
  EXPECT_EQ(capture.document->wheel, (std::vector<int>{1, -62, -62, -1, 1, 12, 13, 13, 13}));
  EXPECT_EQ(result.end, TScrollEnd::None);

  // Every wait is the delay, whole or in two parts, the second until the view is at rest; the last
  // page is on the clipboard; the status line told the join.
  const int viewport = capture.document->Viewport();
  for (double w : capture.waits) EXPECT_TRUE(w == 1.5 || w == 1.5 - kRestSeconds || w == kRestSeconds) << w;
  EXPECT_EQ(capture.clipboardPuts, 1);
  EXPECT_EQ(capture.clipboard.Height(), viewport);
  EXPECT_EQ(Rgb(capture.clipboard, 0, viewport - 1), DocumentRow(1999));
  EXPECT_EQ(capture.statuses, (std::vector<std::string>{"Combining images...", "Done"}));
}

// The step follows what a notch moves: a view at the end of its document is probed upwards; a notch of
// 200 rows gives steps of two notches; a notch of half the band or more steps one notch at a time and
// still joins the document; a notch of a band or more leaves no rows to tell its move by: the capture
// is the first page, and says why.
TEST(ScrollCaptureWindow, WheelStepFollowsWhatANotchMoves) {
  struct Case {
    const char* what;
    int wheelRows;
    int startAt;  // the view's first row when the capture starts
    std::vector<int> wheel;
    std::vector<int> overlaps;
    TScrollEnd end;
  } const cases[] = {
      {"a view at the end", 40, 1380, {1, -1, -62, -62, -1, 1, 12, 13, 13, 13}, {100, 100, 280}, TScrollEnd::None},
      {"200 rows a notch", 200, 300, {1, -12, -12, -1, 1, 1, 2, 2, 2, 2}, {220, 220, 220, 440}, TScrollEnd::None},
      {"400 rows a notch", 400, 300, {1, -6, -6, -1, 1, 1, 1, 1, 1}, {220, 220, 220, 440}, TScrollEnd::None},
      {"a notch longer than the band", 700, 0, {1, -4, -4, -1, 1}, {}, TScrollEnd::NotchNotTold},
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
    EXPECT_EQ(result.end, c.end) << c.what;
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
    const TScrollCaptureResult result = capture.Run();
    const auto big = capture.Big();
    EXPECT_LE(big->Height(), rows) << rows;
    EXPECT_GT(big->Height(), rows - 40) << rows;
    if (big->Height() < rows) {
      EXPECT_EQ(result.end, TScrollEnd::EndNotTold) << rows;
    }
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

// A window whose picture changes at every turn (an animation under the pointer) never reaches a top,
// and no page continues another: the capture is the page where the turns up left it, still without a
// key, and the result says both.
TEST(ScrollCaptureWindow, WindowThatNeverStopsChangingIsOnePageAndSaysWhy) {
  TScrollingDocument::Layout layout;
  int frame = 0;
  layout.row = [&frame](int y) { return DocumentRow(y * 31 + frame * 7919); };
  TCapture capture(layout);
  capture.document->onInput = [&frame] { ++frame; };
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 1);
  EXPECT_EQ(result.end, TScrollEnd::NotchNotTold);
  EXPECT_TRUE(result.belowTop);
  EXPECT_TRUE(capture.document->keys.empty());
  const std::vector<int>& wheel = capture.document->wheel;
  EXPECT_EQ(std::count(wheel.begin(), wheel.end(), -kTopTurnPages), kMaxTopTurns);
  EXPECT_FALSE(capture.PageFilesLeft());
}

// A window that the wheel leaves unchanged (a notch each way, then a long turn up, for lines that repeat
// by what a notch moves) is not scrolled at all: no key is sent, its client area as it is is the
// capture, and the result says it did not scroll.
TEST(ScrollCaptureWindow, WindowDeafToTheWheelGivesItsVisiblePart) {
  TScrollingDocument::Layout layout;
  layout.takesWheel = false;
  layout.rows = 1500;
  TCapture capture(layout);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_TRUE(result.notScrolled);
  EXPECT_EQ(result.pages, 1);
  EXPECT_TRUE(capture.document->keys.empty());
  EXPECT_EQ(capture.document->wheel, (std::vector<int>{1, -1, -kMaxTopNotches}));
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

// A band of 40 rows stepped 36 rows at a time (12 notches of 3) would stay under the budget for 218
// pages: the room for 200 overlaps ends it at 201, and the result says so.
TEST(ScrollCaptureWindow, TwoHundredOverlapsEndTheCapture) {
  TScrollingDocument::Layout layout;
  layout.client = {100, 40, 900, 100};
  layout.rows = 8000;
  layout.wheelRows = 3;
  TCapture capture(layout);
  ASSERT_EQ(capture.document->Viewport(), 40);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 201);
  EXPECT_EQ(result.overlaps, std::vector<int>(200, 4));
  EXPECT_EQ(result.end, TScrollEnd::OverlapRoom);
  ExpectDocument(*capture.Big(), 40 + 200 * 36);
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

namespace {

// A client area of 100 x 120 as a text view draws it: a tool bar of 6 rows, white padding of 3 rows,
// the document in lines of 10 rows (2 white rows above 8 rows of the line's own colour), 3 rows of
// padding and a status line of 8 rows that shows the first row in view (a colour of its own for each)
// when Follows. Lines repeat with Period when it is not 0, but for the first line.
struct TViewPage {
  int toolBar = 6;
  int padding = 3;
  int status = 8;
  bool follows = true;
  int period = 0;
  int thumbColumns = 0;  // > 0: a scroll bar this wide at the right whose thumb follows the position

  static constexpr int kHeight = 120;
  int Band() const { return kHeight - toolBar - status - 2 * padding; }
  uint32_t Document(int y) const {
    const int line = y / 10;
    if (y % 10 < 2) return 0xFFFFFF;
    return DocumentRow(period > 0 && line > 0 ? 1 + (line - 1) % period : line);
  }
  void Draw(TDibGraphic& page, int first) const {
    page.NewImage(100, kHeight, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < kHeight; ++y) {
      uint32_t colour = 0xFFFFFF;
      const int inBand = y - toolBar - padding;
      if (y < toolBar) colour = kToolBar;
      else if (y >= kHeight - status) colour = follows ? DocumentRow(first + 100000) : kStatusLine;
      else if (inBand >= 0 && inBand < Band()) colour = Document(first + inBand);
      for (int x = 0; x < 100; ++x) page.SetPixelColor(x, y, colour);
      if (thumbColumns > 0 && y >= toolBar && y < kHeight - status) {
        const bool thumb = y - toolBar >= first / 10 && y - toolBar < first / 10 + 12;
        for (int x = 100 - thumbColumns; x < 100; ++x) page.SetPixelColor(x, y, thumb ? kThumb : kTrack);
      }
    }
  }
};

}  // namespace

// What moved between two grabs is told by the pixels alone, whatever the window draws around the view:
// the move, whether the pixels allow another, the columns compared and the frame the move shows (never a
// row that moves with the document; a status line that changes at every scroll left out whole).
TEST(ScrollPages, MoveAndFrameAreWhatThePixelsShow) {
  struct Case {
    const char* what;
    TViewPage view;
    int first;
    int move;
    std::optional<TPageMove> expected;
  } const cases[] = {
      {"a move of 23 rows between a tool bar and a status line that follows", {}, 35, 23,
       TPageMove{23, true, {0, 0}, {9, 11}}},
      {"a move of 67 rows, more than half the band", {}, 38, 67, TPageMove{67, true, {0, 0}, {9, 11}}},
      {"a status line that stays as it is", {.follows = false}, 35, 23, TPageMove{23, true, {0, 0}, {9, 11}}},
      // The two white rows of padding under the band show what the upper page shows 23 rows further
      // down: the blank rows above a line. This move alone leaves them in the band; the window's frame
      // is not taken from one move (DocumentFrame).
      {"white padding meeting blank rows between lines", {}, 30, 23, TPageMove{23, true, {0, 0}, {9, 9}}},
      {"a scroll bar whose thumb moves in place", {.thumbColumns = 12}, 35, 23, TPageMove{23, true, {0, 20}, {9, 11}}},
      {"lines repeating by three below the first: moves a period apart", {.period = 3}, 35, 23,
       TPageMove{23, false, {0, 0}, {9, 11}}},
      {"a move of whole periods with nothing else changed", {.follows = false, .period = 3}, 30, 30, std::nullopt},
      {"no move", {}, 30, 0, std::nullopt},
      {"a move of more than the band", {}, 30, 120, std::nullopt},
  };
  for (const Case& c : cases) {
    TDibGraphic upper;
    TDibGraphic lower;
    c.view.Draw(upper, c.first);
    c.view.Draw(lower, c.first + c.move);
    EXPECT_EQ(MeasurePageMove(upper, lower), c.expected) << c.what;
  }
}

// The frame of a window takes a row wherever any measured move shows it does not move with the
// document, and the rows next to it that stayed the same on every page looked at; a row that changed on
// any page stays in the band.
TEST(ScrollPages, DocumentFrameIsWhatNoMoveMovedAndNoPageChanged) {
  const TViewPage view;
  TDibGraphic pages[3];
  view.Draw(pages[0], 34);
  view.Draw(pages[1], 57);
  view.Draw(pages[2], 0);
  const std::vector<const TDibGraphic*> all{&pages[0], &pages[1], &pages[2]};
  EXPECT_EQ(DocumentFrame({{9, 9}}, all, {}), (TFixedFrame{9, 11}));            // the padding rows left
  EXPECT_EQ(DocumentFrame({{9, 9}, {7, 11}}, {}, {}), (TFixedFrame{9, 11}));    // shown by another move
  EXPECT_EQ(DocumentFrame({{9, 11}}, all, {}), (TFixedFrame{9, 11}));           // no row of the band taken
  // Pages that are all alike leave one row of band at least.
  const TFixedFrame alike = DocumentFrame({}, {&pages[0], &pages[0]}, {});
  EXPECT_EQ(alike.top + alike.bottom, TViewPage::kHeight - 1);
}

// A page repeats itself by a shift when lines repeat by whole periods that fit in it; a move by such a
// shift leaves it as it was, so a turn that changes nothing there does not tell the end.
TEST(ScrollPages, PageRepeatingItselfIsToldWithinAShift) {
  TDibGraphic periodic;
  TViewPage{.toolBar = 0, .padding = 0, .status = 0, .period = 3}.Draw(periodic, 40);
  EXPECT_TRUE(RepeatsWithin(periodic, 1, 30));
  EXPECT_TRUE(RepeatsWithin(periodic, 29, 31));
  EXPECT_FALSE(RepeatsWithin(periodic, 1, 29));
  EXPECT_FALSE(RepeatsWithin(periodic, 31, 59));
  TDibGraphic plain;
  TViewPage{.toolBar = 0, .padding = 0, .status = 0}.Draw(plain, 40);
  EXPECT_FALSE(RepeatsWithin(plain, 1, 119));
}

// Views that move a notch by a fraction of a row (67.5: 67 and 68 rows by turns), that take a burst of
// notches as fewer, that sit between padding and a status line showing the first row in view: the move
// of each step is what the pixels show, a step that moved less than it turned goes on, and the document
// joins every row once with nothing to say.
TEST(ScrollCaptureWindow, MoveOfEachStepIsWhatThePixelsShow) {
  struct Case {
    const char* what;
    double notchRows;
    int burstRows;
    bool statusFollows;
    int padding;
    int rows;
  } const cases[] = {
      {"a notch of 67.5 rows", 67.5, 0, false, 0, 2000},
      {"a notch of 67.5 rows, the end anywhere in the last step", 67.5, 0, false, 0, 1777},
      {"bursts taken as at most 96 rows", 40, 96, false, 0, 1500},
      {"a status line that follows and padding", 40, 0, true, 3, 2000},
      {"all of them", 67.5, 150, true, 3, 1900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TScrollingDocument::Layout layout;
    layout.notchRows = c.notchRows;
    layout.burstRows = c.burstRows;
    layout.statusFollows = c.statusFollows;
    layout.padding = c.padding;
    layout.rows = c.rows;
    TCapture capture(layout);
    const TScrollCaptureResult result = capture.Run();
    EXPECT_EQ(result.end, TScrollEnd::None);
    EXPECT_FALSE(result.belowTop);
    EXPECT_EQ(ScrollEndText(result), "");
    ExpectDocument(*capture.Big(), c.rows);
    EXPECT_EQ(result.rows, c.rows);
    EXPECT_TRUE(capture.document->keys.empty());
  }
}

// Lines repeating from the top of the document by whole notches, with unique lines far apart or none:
// where the pixels cannot place a page the capture ends with the pages it placed, every row the
// document's in order, at least a band of them, and says why; where every line is the same, the wheel
// shows no move and the window is captured as it is.
TEST(ScrollCaptureWindow, LinesRepeatingFromTheTopJoinOnceOrSayWhereTheyStopped) {
  struct Case {
    int period;       // rows; the notch moves 40
    int markerEvery;  // rows between the unique markers
    int rows;
  } const cases[] = {{40, 370, 3100}, {40, 110, 3000}, {20, 370, 3100}, {40, 100000, 2400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << ", markers every " << c.markerEvery);
    TScrollingDocument::Layout layout;
    layout.rows = c.rows;
    layout.row = PeriodicRows(c.period, c.markerEvery);
    TCapture capture(layout);
    capture.document->MoveTo(c.rows);
    const TScrollCaptureResult result = capture.Run();
    EXPECT_TRUE(capture.document->keys.empty());
    const auto big = capture.Big();
    EXPECT_GE(big->Height(), capture.document->Viewport());
    for (int y = 0; y < big->Height(); ++y) ASSERT_EQ(Rgb(*big, 0, y), layout.row(y)) << "row " << y;
    if (big->Height() < c.rows) {
      EXPECT_NE(ScrollEndText(result), "") << big->Height() << " rows, nothing said";
    }
  }
}

// Every early end is said, with the reason, and the part joined is kept.
TEST(ScrollCaptureWindow, EarlyEndsAreSaid) {
  {  // the pixel budget
    TScrollingDocument::Layout layout;
    layout.rows = 20000;
    TCapture capture(layout);
    const TScrollCaptureResult result = capture.Run();
    EXPECT_EQ(result.end, TScrollEnd::PixelBudget);
    EXPECT_EQ(result.rows, capture.Big()->Height());
    EXPECT_EQ(ScrollEndText(result),
              "The capture stopped before the end of the document: the picture reached its limit of 7,000,000 "
              "pixels. The part captured (" + std::to_string(result.rows) + " pixels high) is kept.");
  }
  {  // a page that does not continue the one before
    TCapture capture({});
    int turns = 0;
    capture.document->onInput = [&] {
      if (++turns == 7) capture.document->MoveTo(2000);
    };
    const TScrollCaptureResult result = capture.Run();
    EXPECT_EQ(result.end, TScrollEnd::NotContinued);
    EXPECT_NE(ScrollEndText(result).find("a page did not continue the one before"), std::string::npos);
  }
  {  // the way to the top gives up: the capture starts below it
    TScrollingDocument::Layout layout;
    int frame = 0;
    layout.row = [&frame](int y) { return DocumentRow(y * 31 + frame * 7919); };
    TCapture capture(layout);
    capture.document->onInput = [&frame] { ++frame; };
    const TScrollCaptureResult result = capture.Run();
    EXPECT_TRUE(result.belowTop);
    EXPECT_NE(ScrollEndText(result).find("may not start at the top of the document"), std::string::npos);
  }
  {  // a capture that went from the top to the end says nothing
    TCapture capture({});
    const TScrollCaptureResult result = capture.Run();
    EXPECT_EQ(result.end, TScrollEnd::None);
    EXPECT_EQ(ScrollEndText(result), "");
  }
}
