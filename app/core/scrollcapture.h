#pragma once
// The scrolling capture ("ZadIzeredud", capture mode 12): the window under the pointer is scrolled
// step by step, each page is grabbed and saved as "scrN.bmp" in the work folder, consecutive pages are
// matched to find the rows they repeat, and the pages are joined into one tall true-colour picture
// "big.bmp".
//
// The window is scrolled with the wheel (button presses at the pointer) and with nothing else: no key is
// ever sent, so a terminal or a pager never takes the capture's scrolling for input. A window that the
// wheel does not move (or that has nothing to scroll) gives its visible part, and the result says so.
// Each wheel step moves the view by less than its height, so that consecutive pages repeat rows; a page
// that does not continue the one before (the view jumped, or the picture changed) ends the capture with
// the pages joined so far.
//
// Nothing is drawn on the screen to find the overlap: the pages themselves are compared. A step moves
// the view by the notches it turned or less (where the document ends), never further, so a page repeats
// at least the band less that move. Where the pixels allow several moves (the end of the document, or
// lines that repeat by whole periods), the view goes on a notch at a time from the last page kept,
// found again by counting notches from the top: only the last notch that changed the page can have
// moved less than a whole notch. Rows at the top and bottom of the client area that do not move with
// the document (tool bars, tabs, status lines, also one whose text changes in place) are the window's
// frame and are cut off; a page is the band between them. Toolkits draw scroll bars at the sides, whose
// thumbs move in place while the document scrolls, and short lines (numbers in a terminal) may keep
// wholly to the left edge. The first wheel notch settles which columns are compared: whole rows where
// they show the move, else rows without kScrollBarMargin pixels at the right, the left, or both sides.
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
// The columns left out at the sides when rows are compared: where scroll bars are drawn.
inline constexpr int kScrollBarMargin = 20;
struct TMargins {
  int left = kScrollBarMargin;
  int right = kScrollBarMargin;
};
// A wheel step turns as many notches as move the view by at most its height less this share of it, so
// that consecutive pages repeat rows to match.
inline constexpr int kScrollRepeatShare = 8;
// The way to the top turns the wheel up by about kTopTurnPages pages at a time (at most kMaxTopNotches
// notches) until the page stops changing, at most kMaxTopTurns times: a window that never stops changing
// is captured from where these turns left it.
inline constexpr int kTopTurnPages = 4;
inline constexpr int kMaxTopNotches = 200;
inline constexpr int kMaxTopTurns = 50;
// Where lines repeat, what a notch moves is told from the top of the document over at most this many
// notches down, until a pair of pages allows one move.
inline constexpr int kMaxMeasureNotches = 30;

// The delay as the dialog and the settings text hold it ("0.5", "1", "1.5"; C locale, a decimal comma
// also read), clamped to the limits; text that is no number gives the minimum.
double ScrollDelayFromText(const std::string& text);
std::string ScrollDelayText(double seconds);
// The delay dialog's arrows: Value one step up (Direction > 0) or down, unchanged at the limits.
double StepScrollDelay(double value, int direction);

// True when both pictures have the same size and format and every pixel byte is equal.
bool CompareBitmaps(const TDibGraphic& a, const TDibGraphic& b);

// True when row RowA of A equals row RowB of B over the compared columns: all but Margins at the sides
// (both pictures true-colour and of one width; whole rows of pictures too narrow for the margins).
bool RowsEqual(const TDibGraphic& a, int rowA, const TDibGraphic& b, int rowB, TMargins margins = {});

// The counts K from Least (at least 1) to the height, smallest first, for which the top K rows of B
// repeat the bottom K rows of A (both pictures true-colour, of one size; rows are compared by hash
// first, then byte by byte). Rows that repeat (blank lines, a pattern) give several; identical pictures
// have their height among them.
std::vector<int> OverlapCandidates(const TDibGraphic& a, const TDibGraphic& b, int least, TMargins margins = {});

// How many rows at the top of B repeat the bottom of A when B shows the view moved down by at most the
// height less Least: the smallest candidate of at least Least (a count below it would mean a move
// further than the step turned), 0 when there is none.
int CountOverlapRows(const TDibGraphic& a, const TDibGraphic& b, int least, TMargins margins = {});

// The window's fixed frame: the rows at the top and at the bottom that are equal in place in the first
// two pages. Pages that differ only beside the compared columns give no frame.
struct TFixedFrame {
  int top = 0;
  int bottom = 0;
  friend bool operator==(const TFixedFrame&, const TFixedFrame&) = default;
};
TFixedFrame FindFixedFrame(const TDibGraphic& first, const TDibGraphic& second, TMargins margins = {});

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
  int pages = 0;                   // 0: nothing was captured
  bool notScrolled = false;        // the wheel did not move the view: its visible part was captured
  bool inputUnavailable = false;   // the desktop takes no made-up input: the one page was captured
  std::vector<int> overlaps;       // between consecutive pages
};

// Captures the document in the window under the pointer into "big.bmp" in the work folder, leaving
// the last grabbed page on the clipboard. The window is brought to the front; one wheel notch down (or,
// at the end of the document, up) tells whether the wheel moves its view and by how many rows. The wheel
// turns up until the page stops changing (the top), one notch down (more where lines repeat) tells the
// move again, then steps go down, each the notches that move the view by at most its height less an eighth. Delay seconds are
// waited after each turn. The capture ends at the end of the document, at a step whose page repeats
// none of the rows the step can have left repeated (that page is not kept), after the page that fills
// the pixel budget, or when the overlaps fill their room. A window that the wheel does not move
// (notScrolled), or a desktop without made-up input (inputUnavailable), gives its client area as
// "big.bmp".
// Pages 0 with nothing written when no window is under the pointer, the window is gone or the screen
// cannot be read. Raises the image library's and the file system's exceptions; the page files are
// deleted then too.
TScrollCaptureResult ScrollCaptureWindow(const platform::DesktopServices& desktop, double delay,
                                         const TScrollCaptureHooks& hooks);

}  // namespace quorel
