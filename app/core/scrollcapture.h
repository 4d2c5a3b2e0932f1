#pragma once
// The scrolling capture ("ZadIzeredud", capture mode 12): the window under the pointer is scrolled
// page by page with made-up keys (or the wheel), each page is grabbed and saved as "scrN.bmp" in the
// work folder, consecutive pages are matched to find the rows they repeat, and the pages are joined
// into one tall true-colour picture "big.bmp".
//
// Nothing is drawn on the screen to find the overlap: the pages themselves are compared. Rows at the
// top and bottom of the client area that stay the same in place while the document scrolls (tool bars,
// tabs, status lines) are the window's fixed frame and are cut off; a page is the band between them.
// Rows are compared without kScrollBarMargin pixels at each side, where toolkits draw scroll bars whose
// thumbs move with the document.
//
// Plain C++ over the platform interfaces, so tests drive it with a scripted desktop; the window's part
// (the tray icon, the status panel, the clipboard, the view) comes in through TScrollCaptureHooks.
#include <functional>
#include <string>
#include <vector>

#include "imaging/dibgraphic.h"
#include "platform/desktop.h"

namespace quorel {

// The delay after each scroll, in seconds: what the delay dialog offers, in steps of 0.5.
inline constexpr double kMinScrollDelay = 0.5;
inline constexpr double kMaxScrollDelay = 5.0;
inline constexpr double kScrollDelayStep = 0.5;

// Each page adds its height times this width to the pixel budget; the capture ends after the page that
// makes the budget reach kScrollPixelBudget (about seven million pixels of an 800-pixel-wide page).
inline constexpr int kScrollBudgetWidth = 800;
inline constexpr int kScrollPixelBudget = 7000000;
// Room for this many overlaps: a capture holds at most one page more.
inline constexpr int kMaxScrollOverlaps = 200;
// Columns left out at each side when rows are compared.
inline constexpr int kScrollBarMargin = 20;
// Wheel notches of one scroll step when the window does not take Page Down.
inline constexpr int kScrollWheelNotches = 5;

// The delay as the dialog and the settings text hold it ("0.5", "1", "1.5"; C locale, a decimal comma
// also read), clamped to the limits; text that is no number gives the minimum.
double ScrollDelayFromText(const std::string& text);
std::string ScrollDelayText(double seconds);
// The delay dialog's arrows: Value one step up (Direction > 0) or down, unchanged at the limits.
double StepScrollDelay(double value, int direction);

// True when both pictures have the same size and format and every pixel byte is equal.
bool CompareBitmaps(const TDibGraphic& a, const TDibGraphic& b);

// True when row RowA of A equals row RowB of B over the compared columns (both pictures true-colour
// and of one width).
bool RowsEqual(const TDibGraphic& a, int rowA, const TDibGraphic& b, int rowB);

// How many rows at the top of B repeat the bottom of A (both pictures true-colour, of one size): the
// rows of B are walked upwards from its bottom, matching A upwards from its bottom row; a mismatch
// starts the match again at A's bottom. Identical pictures give their height, no common rows give 0.
int CountOverlapRows(const TDibGraphic& a, const TDibGraphic& b);

// The window's fixed frame: the rows at the top and at the bottom that are equal in place in the first
// two pages. Pages that differ only beside the compared columns give no frame.
struct TFixedFrame {
  int top = 0;
  int bottom = 0;
  friend bool operator==(const TFixedFrame&, const TFixedFrame&) = default;
};
TFixedFrame FindFixedFrame(const TDibGraphic& first, const TDibGraphic& second);

// Where each page starts in the joined picture: page 1 at 0, page i + 1 at PageHeight x i less the
// overlaps before it. JoinedHeight is PageHeight x pages less all overlaps.
std::vector<int> PageTops(int pageHeight, const std::vector<int>& overlaps);
int JoinedHeight(int pageHeight, const std::vector<int>& overlaps);

// The file names in the work folder.
std::string ScrollPageFile(int number);  // "scrN.bmp"
std::string ScrollResultFile();          // "big.bmp"

// Joins the page files (all of one size) with the overlaps between them (one fewer than the files)
// into the file Result, top to bottom, each page covering the rows it repeats of the page before.
// Every page file is deleted as it is drawn. Raises the image library's exceptions on a page that
// cannot be read and EFCreateError when Result cannot be written.
void JoinPages(const std::vector<std::string>& pageFiles, const std::vector<int>& overlaps, const std::string& result,
               const std::function<void()>& afterPage = {});

struct TScrollCaptureHooks {
  std::function<void(double seconds)> wait;             // waits, keeping the program responsive
  std::function<void(const std::string& text)> status;  // "Combining images...", "Done"
  std::function<void(const TDibGraphic& page)> toClipboard;
};

struct TScrollCaptureResult {
  int pages = 0;              // 0: nothing was captured
  bool byWheel = false;       // the window did not take Page Down
  std::vector<int> overlaps;  // between consecutive pages
};

// Captures the document in the window under the pointer into "big.bmp" in the work folder, leaving
// the last grabbed page on the clipboard. The window is brought to the front, sent Ctrl+Home, then
// Page Down (or, when Page Down changes nothing, kScrollWheelNotches wheel notches at the pointer) once
// per page; Delay seconds are waited after each of these. The capture ends at the first step that
// leaves the page unchanged, after the page that fills the pixel budget, or when the overlaps fill
// their room. A window that scrolls neither way gives its client area as "big.bmp".
// Pages 0 with nothing written when no window is under the pointer, the window is gone or the screen
// cannot be read. Raises the image library's and the file system's exceptions; the page files are
// deleted then too.
TScrollCaptureResult ScrollCaptureWindow(const platform::DesktopServices& desktop, double delay,
                                         const TScrollCaptureHooks& hooks);

}  // namespace quorel
