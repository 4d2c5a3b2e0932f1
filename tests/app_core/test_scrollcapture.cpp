// The scrolling capture on a scripted desktop: a window with a tool bar, a status line and a scroll
// bar around a tall document whose rows all differ, scrolled by the keys and the wheel the capture
// makes. The joined "big.bmp" must be the document, whatever the window does around it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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
void ExpectDocument(const TDibGraphic& big, int rows) {
  ASSERT_EQ(big.Height(), rows);
  for (int y = 0; y < rows; ++y) {
    ASSERT_EQ(Rgb(big, 0, y), DocumentRow(y)) << "row " << y;
    ASSERT_EQ(Rgb(big, big.Width() - 13, y), DocumentRow(y)) << "row " << y;
  }
}

}  // namespace

TEST(CountOverlapRows, RowsAtTheTopOfTheNextPageThatRepeatTheBottomOfThePageBefore) {
  struct Case {
    const char* what;
    int firstOfB;  // B's first document row; A holds rows 0 .. 9 (or 0 .. 99)
    int rows;
    int expected;
  } const cases[] = {
      {"identical pages", 0, 10, 10},
      {"37 rows repeated", 63, 100, 37},
      {"one row repeated", 99, 100, 1},
      {"no common rows", 100, 100, 0},
      {"far apart", 5000, 100, 0},
  };
  for (const Case& c : cases) {
    TDibGraphic a;
    TDibGraphic b;
    DocumentPage(a, 0, c.rows);
    DocumentPage(b, c.firstOfB, c.rows);
    EXPECT_EQ(CountOverlapRows(a, b), c.expected) << c.what;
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
  EXPECT_EQ(CountOverlapRows(a, b), 37);
  b.SetPixelColor(20, 36, 0x654321);  // the first compared column of a repeated row
  EXPECT_EQ(CountOverlapRows(a, b), 0);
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

TEST(ScrollCaptureWindow, PageDownJoinsTheWholeDocument) {
  TCapture capture({});
  const TScrollCaptureResult result = capture.Run(1.5);
  const int viewport = capture.document->Viewport();
  ASSERT_GT(result.pages, 3);
  EXPECT_FALSE(result.byWheel);
  ExpectDocument(*capture.Big(), 2000);
  EXPECT_EQ(capture.Big()->Width(), 800);
  EXPECT_EQ(result.overlaps.front(), 37);
  EXPECT_GT(result.overlaps.back(), 37);  // the last page moved less than a page
  EXPECT_FALSE(capture.PageFilesLeft());

  // The window came to the front, went to the top (Ctrl+Home), then was paged down.
  EXPECT_EQ(capture.desktop.Activations(), std::vector<platform::WindowId>{capture.document->window});
  using KE = platform::FakeDesktop::KeyEvent;
  const std::vector<KE> top{{platform::kKeyControl, true}, {platform::kKeyHome, true}, {platform::kKeyHome, false},
                            {platform::kKeyControl, false}};
  ASSERT_GT(capture.document->keys.size(), top.size());
  EXPECT_EQ(std::vector<KE>(capture.document->keys.begin(), capture.document->keys.begin() + 4), top);
  EXPECT_EQ(capture.document->keys[4], (KE{platform::kKeyPageDown, true}));
  EXPECT_TRUE(capture.document->wheel.empty());

  // Every wait is the delay; the last page is on the clipboard; the status line told the join.
  for (double w : capture.waits) EXPECT_DOUBLE_EQ(w, 1.5);
  EXPECT_EQ(capture.clipboardPuts, 1);
  EXPECT_EQ(capture.clipboard.Height(), viewport);
  EXPECT_EQ(Rgb(capture.clipboard, 0, viewport - 1), DocumentRow(1999));
  EXPECT_EQ(capture.statuses, (std::vector<std::string>{"Combining images...", "Done"}));
}

TEST(ScrollCaptureWindow, WindowDeafToPageDownIsScrolledByTheWheel) {
  TScrollingDocument::Layout layout;
  layout.takesPageDown = false;
  layout.rows = 1500;
  TCapture capture(layout);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_TRUE(result.byWheel);
  ExpectDocument(*capture.Big(), 1500);
  ASSERT_FALSE(capture.document->wheel.empty());
  for (int notches : capture.document->wheel) EXPECT_EQ(notches, kScrollWheelNotches);
  EXPECT_FALSE(capture.PageFilesLeft());
}

TEST(ScrollCaptureWindow, DocumentOfOnePageGivesTheClientArea) {
  TScrollingDocument::Layout layout;
  layout.rows = 300;
  TCapture capture(layout);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 1);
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
  layout.rows = 20000;
  TCapture capture(layout);
  ASSERT_EQ(capture.document->Viewport(), 600);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 15);
  ExpectDocument(*capture.Big(), 600 + 14 * 563);
}

// A band of 40 rows paged 3 rows at a time would stay under the budget for 218 pages: the room for 200
// overlaps ends it at 201.
TEST(ScrollCaptureWindow, TwoHundredOverlapsEndTheCapture) {
  TScrollingDocument::Layout layout;
  layout.client = {100, 40, 900, 100};
  layout.rows = 5000;
  TCapture capture(layout);
  ASSERT_EQ(capture.document->Viewport(), 40);
  const TScrollCaptureResult result = capture.Run();
  EXPECT_EQ(result.pages, 201);
  EXPECT_EQ(result.overlaps, std::vector<int>(200, 37));
  ExpectDocument(*capture.Big(), 40 + 200 * 3);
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
