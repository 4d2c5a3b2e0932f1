#pragma once
// The scrolling capture ("ZadIzeredud", capture mode 12): the window under the pointer is scrolled
// step by step, each page is grabbed and saved as "scrN.bmp" in the work folder, consecutive pages are
// matched to find the rows they repeat, and the pages are joined into one tall true-colour picture
// "big.bmp".
//
// The window is scrolled with the wheel (button presses at the pointer) and with nothing else: no key is
// ever sent, so a terminal or a pager never takes the capture's scrolling for input. A window that the
// wheel does not move (or that has nothing to scroll) gives its visible part, and the result says so.
//
// Nothing is drawn on the screen to find the overlap: the pages themselves are compared, once the view
// has come to rest after a turn (a view may animate, take a burst of notches as fewer, or move by a
// fraction of a line a notch). What a step moved is what its pixels show; the notches a step turns are
// chosen from what notches moved before, so that consecutive pages repeat rows, and count for nothing
// else but where the pixels allow several moves (lines that repeat by whole periods): there a notch
// that has moved the same rows at every turn the pixels could tell is taken to do so again, and the
// view goes on a notch at a time from the last page kept, found again by counting notches from the top.
// A step that moves less than it turned is the end of the document only when a further turn moves
// nothing at all, on a page that no move could leave as it was. Where the pixels cannot tell the move,
// the capture ends with the pages it could place, and the result says why; so it does at the pixel
// budget, at the room for overlaps, and when it could not reach the top.
//
// Rows at the top and bottom of the client area that do not move with the document (tool bars, tabs,
// status lines, also one whose text changes at every scroll) are the window's frame and are cut off; a
// page is the band between them. A row is the frame only where every measured move shows it does not
// move with the document, or where it stayed the same in every page looked at (padding). Toolkits draw
// scroll bars at the sides, whose thumbs move in place while the document scrolls, and short lines
// (numbers in a terminal) may keep wholly to the left edge: rows are compared over whole rows, or
// without kScrollBarMargin pixels at the right, the left or both sides, whichever shows the move best.
// Rows are compared by keys made once per page, so the searches stay short even on a tall page; the
// windows are kept answering between them.
//
// Plain C++ over the platform interfaces, so tests drive it with a scripted desktop; the window's part
// (the tray icon, the status panel, the clipboard, the view) comes in through TScrollCaptureHooks.
#include <functional>
#include <optional>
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
  friend bool operator==(const TMargins&, const TMargins&) = default;
};
// A wheel step turns as many notches as move the view by at most its height less this share of it, so
// that consecutive pages repeat rows to match.
inline constexpr int kScrollRepeatShare = 10;
// After a turn the view is grabbed at the delay less kRestSeconds and again every kRestSeconds until
// two grabs are equal (the view has come to rest), at most kMaxRestGrabs times: a view at rest is
// grabbed when the delay is over, and a window that never rests (a blinking cursor) is taken as the
// last grab shows it.
inline constexpr double kRestSeconds = 0.05;
inline constexpr int kMaxRestGrabs = 6;
// A move is told by at least this many rows that show it.
inline constexpr int kLeastMovedRows = 8;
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
// repeat the bottom K rows of A (both pictures true-colour, of one size; rows are compared by keys
// made once per row, so a page of blank rows costs no more than any other). Rows that repeat (blank
// lines, a pattern) give several; identical pictures have their height among them.
std::vector<int> OverlapCandidates(const TDibGraphic& a, const TDibGraphic& b, int least, TMargins margins = {});

// How many rows at the top of B repeat the bottom of A when B shows the view moved down by at most the
// height less Least: the smallest candidate of at least Least (a count below it would mean a move
// further than the step turned), 0 when there is none.
int CountOverlapRows(const TDibGraphic& a, const TDibGraphic& b, int least, TMargins margins = {});

// The overlaps that OverlapCandidates allows from 1 up, less those whose repeated rows are all alike
// (blank rows meeting blank rows show nothing of where the page goes).
std::vector<int> ShownOverlaps(const TDibGraphic& a, const TDibGraphic& b, TMargins margins = {});

// The window's frame: the rows at the top and at the bottom that do not move with the document.
struct TFixedFrame {
  int top = 0;
  int bottom = 0;
  friend bool operator==(const TFixedFrame&, const TFixedFrame&) = default;
};

// What moved between two grabs of a client area, Upper and then Lower (the view scrolled down), told
// from the pixels alone: Rows, the smallest move that the longest run of rows of Lower showing Upper's
// rows that far down allows (a run of at least kLeastMovedRows rows, at least half the rows left, and
// holding a row that changed in place); Certain when the pixels allow no other move; the compared
// columns where that run holds the most rows that changed in place, of as many the longest run; and
// the frame that run shows: the rows above it, and below the rows it moved into view. Nothing when no
// move shows.
struct TPageMove {
  int rows = 0;
  bool certain = false;
  TMargins margins;
  TFixedFrame frame;
  friend bool operator==(const TPageMove&, const TPageMove&) = default;
};
std::optional<TPageMove> MeasurePageMove(const TDibGraphic& upper, const TDibGraphic& lower);

// The frame of a window from the frames its measured moves show (a row is the frame where any of them
// shows it does not move), widened over the rows next to it that are of one colour and equal in every
// one of Pages (grabs of the client area at different places in the document: padding). The band
// between keeps at least one row.
TFixedFrame DocumentFrame(const std::vector<TFixedFrame>& shown, const std::vector<const TDibGraphic*>& pages,
                          TMargins margins);

// True when Page's rows repeat themselves Shift rows further down for some Shift from FromShift (at
// least 1) to ToShift: a move by such a shift leaves the page as it was.
bool RepeatsWithin(const TDibGraphic& page, int fromShift, int toShift, TMargins margins = {});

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

// Why a capture ended before the end of the document (None: it reached the end).
enum class TScrollEnd {
  None,
  PixelBudget,       // the pages filled the pixel budget
  OverlapRoom,       // the overlaps filled their room
  NotContinued,      // a page did not continue the one before (the view jumped, or the picture changed)
  LinesRepeat,       // the lines repeat so that the pixels could not tell where the next page goes
  NotchNotTold,      // what a notch moves could not be told, and a page did not continue the one before
  PageNotFound,      // counting notches from the top did not lead back to the last page kept
  EndNotTold,        // the last notch's move could not be told: up to two notches' worth may be missing
  ScreenUnreadable,  // the screen could not be read any more
};

struct TScrollCaptureResult {
  int pages = 0;                   // 0: nothing was captured
  bool notScrolled = false;        // the wheel did not move the view: its visible part was captured
  bool inputUnavailable = false;   // the desktop takes no made-up input: the one page was captured
  std::vector<int> overlaps;       // between consecutive pages
  TScrollEnd end = TScrollEnd::None;
  bool belowTop = false;           // the way to the top gave up: the capture starts where it got to
  int rows = 0;                    // the height of the joined picture
};

// What the user is told of a capture that ended early or started below the top, in one text; empty
// when it went from the top to the end (or did not scroll, which has its own message).
std::string ScrollEndText(const TScrollCaptureResult& result);

// Captures the document in the window under the pointer into "big.bmp" in the work folder, leaving
// the last grabbed page on the clipboard. The window is brought to the front; one wheel notch down (or,
// at the end of the document, up) tells whether the wheel moves its view and by how many rows. The wheel
// turns up until the page stops changing (the top), one notch down (more where lines repeat) tells the
// move again, then steps go down, each the notches that move the view by at most its height less a
// tenth. Delay seconds are waited after each turn, and then until the view has come to rest. The
// capture ends at the end of the document (a turn that moves nothing), or early, with the pages joined
// so far and End saying why: at a page that does not continue the one before (that page is not kept),
// where the pixels cannot tell the move, after the page that fills the pixel budget, or when the
// overlaps fill their room. A window that the wheel does not move (notScrolled), or a desktop without
// made-up input (inputUnavailable), gives its client area as "big.bmp".
// Pages 0 with nothing written when no window is under the pointer, the window is gone or the screen
// cannot be read at the start. Raises the image library's and the file system's exceptions; the page
// files are deleted then too.
TScrollCaptureResult ScrollCaptureWindow(const platform::DesktopServices& desktop, double delay,
                                         const TScrollCaptureHooks& hooks);

}  // namespace quorel
