#include "app/core/scrollcapture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>

#include "app/core/choicefiles.h"
#include "app/core/screencapture.h"
#include "framework/workfolder.h"
#include "imaging/formats/bmpgraphic.h"

namespace quorel {

namespace {

// The byte range of a row that RowsEqual compares.
struct TColumns {
  size_t offset = 0;
  size_t length = 0;
};

TColumns ComparedColumns(int width, TMargins margins) {
  if (width <= margins.left + margins.right) margins = {0, 0};
  return {static_cast<size_t>(margins.left) * 3, static_cast<size_t>(width - margins.left - margins.right) * 3};
}

// Rows Top .. Top + Count - 1 of Source as a new true-colour picture.
void CopyRows(const TDibGraphic& source, int top, int count, TDibGraphic& dest) {
  dest.NewImage(source.Width(), count, ifTrueColor, nullptr, 0, 0);
  const size_t bytes = static_cast<size_t>(source.Width()) * 3;
  for (int y = 0; y < count; ++y) std::memcpy(dest.ScanLine(y), source.ScanLine(top + y), bytes);
}

// A row's compared columns hashed (FNV-1a), to rule out most candidate overlaps without a byte compare.
std::vector<uint64_t> RowHashes(const TDibGraphic& picture, TMargins margins) {
  const TColumns columns = ComparedColumns(picture.Width(), margins);
  std::vector<uint64_t> hashes(static_cast<size_t>(std::max(picture.Height(), 0)));
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* p = picture.ScanLine(y) + columns.offset;
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < columns.length; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
    hashes[static_cast<size_t>(y)] = hash;
  }
  return hashes;
}

// The page files written so far; whatever is left of them is deleted when the capture ends, also when
// it ends by an exception.
class TPageFiles {
public:
  ~TPageFiles() {
    for (const std::string& file : files) ::unlink(file.c_str());
  }
  void Save(const TDibGraphic& page) {
    const std::string file = WorkFolderPath(ScrollPageFile(static_cast<int>(files.size()) + 1));
    TBitmapGraphic bmp;
    bmp.Assign(&page);
    bmp.SaveToFile(file);
    files.push_back(file);
  }
  std::vector<std::string> files;
};

// The window being captured: its client area on the screen, the input that scrolls it and the wait
// after each scroll.
struct TScrolledWindow {
  platform::ScreenGrabber& screen;
  platform::InputInjector& input;
  platform::Rect client;
  std::function<void()> wait;

  bool Grab(const platform::Rect& r, TDibGraphic& page) const { return GrabScreenRect(screen, page, r, false); }
  // Turns the wheel by Notches and grabs Area (the client area unless said) into Page.
  bool Turn(int notches, TDibGraphic& page, std::optional<platform::Rect> area = std::nullopt) const {
    input.Wheel(notches);
    wait();
    return Grab(area.value_or(client), page);
  }
};

// What one wheel notch does to the window's view.
struct TWheelNotch {
  bool moves = false;  // the page changed (else the wheel does nothing here)
  TMargins margins;    // the side columns left out when rows are compared
  TFixedFrame frame;   // the rows that do not move with the document
  int rows = 0;        // the rows the view moved by; 0 when not to be told
  bool certain = false;  // the pixels allow no other move (else Rows is the smallest they allow)
};

const TMargins kMarginChoices[] = {{0, 0}, {0, kScrollBarMargin}, {kScrollBarMargin, 0}, {}};

// The rows of Lower that show what Upper shows Rows further down, over the longest run of such rows
// that holds rows which changed in place (a run of blank rows that merely stayed blank proves no move):
// the run's length, 0 when there is none.
int LongestMovedRun(const TDibGraphic& upper, const TDibGraphic& lower, int rows, TMargins margins,
                    const std::vector<uint64_t>& upperHashes, const std::vector<uint64_t>& lowerHashes) {
  int best = 0;
  int run = 0;
  bool changed = false;
  for (int y = 0; y + rows < upper.Height(); ++y) {
    const size_t at = static_cast<size_t>(y);
    if (lowerHashes[at] == upperHashes[at + static_cast<size_t>(rows)] &&
        RowsEqual(lower, y, upper, y + rows, margins)) {
      ++run;
      changed = changed || lowerHashes[at] != upperHashes[at] || !RowsEqual(lower, y, upper, y, margins);
      if (changed) best = std::max(best, run);
    } else {
      run = 0;
      changed = false;
    }
  }
  return best;
}

// The rows that do not move with the document between Upper and Lower, a view moved by Rows: those
// that stay the same in place at the top and bottom, and beyond them the rows that do not show in Lower
// what Upper shows Rows further down (at the bottom, in Upper what Lower shows Rows further up). A
// status line that changes its text in place (a pager's) is among them as much as a tool bar.
TFixedFrame MovingBandFrame(const TDibGraphic& upper, const TDibGraphic& lower, int rows, TMargins margins) {
  const int height = upper.Height();
  TFixedFrame frame = FindFixedFrame(upper, lower, margins);
  while (frame.top < height - rows && !RowsEqual(lower, frame.top, upper, frame.top + rows, margins)) ++frame.top;
  if (frame.top >= height - rows) return FindFixedFrame(upper, lower, margins);
  const auto lowest = [&] { return height - 1 - frame.bottom; };
  while (lowest() - rows >= frame.top && !RowsEqual(upper, lowest(), lower, lowest() - rows, margins)) ++frame.bottom;
  if (lowest() - rows < frame.top) return FindFixedFrame(upper, lower, margins);
  return frame;
}

// What one notch did, from the page above (Upper) and the page below (Lower). First a move of less than
// half the band between the rows that stayed in place, over whole rows where that finds it, else rows
// without the side where a scroll bar's thumb moves in place (the right side first); then any move that
// most rows between a frame show, which also finds a move of half the band or more and one under rows
// that change in place (a pager's status line). Of the moves the pixels allow, the smallest is taken.
TWheelNotch MeasureNotch(const TDibGraphic& upper, const TDibGraphic& lower) {
  for (const TMargins& margins : kMarginChoices) {
    const TFixedFrame frame = FindFixedFrame(upper, lower, margins);
    const int band = upper.Height() - frame.top - frame.bottom;
    TDibGraphic upperBand;
    TDibGraphic lowerBand;
    CopyRows(upper, frame.top, band, upperBand);
    CopyRows(lower, frame.top, band, lowerBand);
    std::vector<int> counts = OverlapCandidates(upperBand, lowerBand, (band + 1) / 2, margins);
    if (!counts.empty() && counts.back() == band) counts.pop_back();
    if (!counts.empty()) {
      const int rows = band - counts.back();
      return {true, margins, MovingBandFrame(upper, lower, rows, margins), rows, counts.size() == 1};
    }
  }
  // The columns whose rows show the move over the longest run (a moving thumb breaks whole rows).
  const int height = upper.Height();
  TWheelNotch best{true, {}, FindFixedFrame(upper, lower), 0};
  int bestRun = 0;
  for (const TMargins& margins : kMarginChoices) {
    const std::vector<uint64_t> upperHashes = RowHashes(upper, margins);
    const std::vector<uint64_t> lowerHashes = RowHashes(lower, margins);
    for (int rows = 1; rows < height; ++rows) {
      const int run = LongestMovedRun(upper, lower, rows, margins, upperHashes, lowerHashes);
      if (run == 0 || 2 * run < height - rows) continue;
      if (run > bestRun) {
        best = {true, margins, MovingBandFrame(upper, lower, rows, margins), rows, true};
        bestRun = run;
      }
      break;
    }
  }
  return best;
}

// One notch down, or up when the view is at the end already. Shown is the page before; Current becomes
// what the window shows afterwards. Nothing when the screen cannot be read.
std::optional<TWheelNotch> ProbeWheel(const TScrolledWindow& window, const TDibGraphic& shown, TDibGraphic& current) {
  for (const int notch : {1, -1}) {
    if (!window.Turn(notch, current)) return std::nullopt;
    if (!CompareBitmaps(shown, current)) return notch > 0 ? MeasureNotch(shown, current) : MeasureNotch(current, shown);
  }
  return TWheelNotch{};
}

// Turns the wheel up by Notches at a time until the page stops changing, at most kMaxTopTurns times;
// Current, what the window shows, becomes the top page. A turn over whole periods of repeating lines
// leaves the page as it was too: one notch more, which moves less, tells the top from that. False when
// the screen cannot be read.
bool WheelToTop(const TScrolledWindow& window, int notches, TDibGraphic& current) {
  TDibGraphic turned;
  for (int turn = 0; turn < kMaxTopTurns; ++turn) {
    if (!window.Turn(-notches, turned)) return false;
    if (CompareBitmaps(current, turned)) {
      if (notches == 1) break;
      if (!window.Turn(-1, turned)) return false;
      if (CompareBitmaps(current, turned)) break;
    }
    current.Assign(&turned);
  }
  return true;
}

// One capture's way down the document from its top: the window, the band of rows that move with the
// document, what a notch moves there and the pages kept so far. A step turns the notches that move the
// view by at most the band less an eighth, and can move it no further: the rows it leaves repeated are
// at least Least, and exactly that where the document goes on. A notch that moves the whole band or
// more (or whose move is not to be told) leaves nothing to match: such steps are one notch.
class TScrollDown {
public:
  TScrollDown(const TScrolledWindow& window, const platform::Rect& band, TMargins margins, int notchRows,
              std::vector<int>& overlaps)
      : window_(window), band_(band), margins_(margins), height_(band.Height()),
        notchRows_(notchRows < height_ ? notchRows : 0),
        stepNotches_(notchRows_ > 0 ? std::max(1, (height_ - height_ / kScrollRepeatShare) / notchRows_) : 1),
        least_(notchRows_ > 0 ? height_ - stepNotches_ * notchRows_ : 0), overlaps_(overlaps) {}

  // Keeps the band of Top, the top of the document, as the first page; the view is Turned notches below.
  void Start(const TDibGraphic& top, int topRow, int turned) {
    CopyRows(top, topRow, height_, *prev_);
    pages.Save(*prev_);
    budget_ = static_cast<long long>(height_) * kScrollBudgetWidth;
    turned_ = turned;
  }

  // Steps down until the end of the document, a page that does not continue the one before (the view
  // jumped or the picture changed), the budget or the room for overlaps. True when a step leaves the
  // page as it was or allows several moves (the end of the document, or lines that repeat by whole
  // periods): the rest is to be measured a notch at a time.
  bool Step() {
    for (;;) {
      const int notches = prevNotches_ + stepNotches_ - turned_;
      if (notches > 0) {
        window_.input.Wheel(notches);
        window_.wait();
        turned_ += notches;
      }
      if (!window_.Grab(band_, *next_)) return false;
      const bool same = CompareBitmaps(*prev_, *next_);
      if (notchRows_ == 0) {  // how far the view moved is not to be told: whatever repeats
        if (same || !Keep(CountOverlapRows(*prev_, *next_, 1, margins_))) return false;
        continue;
      }
      const std::vector<int> counts = same ? std::vector<int>{} : OverlapCandidates(*prev_, *next_, least_, margins_);
      if (!same && counts.empty()) return false;
      if (same || counts.size() > 1) return true;
      // One move the pixels allow: the whole step, or a shorter one that met the end of the document.
      if (!Keep(counts.front()) || counts.front() > least_) return false;
    }
  }

  // From the last page kept, found again by counting notches down from the top, the view goes on a
  // notch at a time: a notch moves the whole notch but where the document ends, so only the last notch
  // that changed the page may have moved less, and it is told by its pixels; where they allow several
  // moves, the smallest, which repeats no row. A page is kept at every whole step and at the end.
  void Walk() {
    window_.input.Wheel(-(turned_ + 1));
    window_.wait();
    if (prevNotches_ > 0) {
      window_.input.Wheel(prevNotches_);
      window_.wait();
    }
    turned_ = prevNotches_;
    TDibGraphic turnedTo;
    if (!window_.Grab(band_, turnedTo) || !CompareBitmaps(*prev_, turnedTo)) return;
    TDibGraphic before;  // the page a notch above Next
    int changed = 0;     // notches since Prev that changed the page, the last maybe short of a whole notch
    for (;;) {
      if (!window_.Turn(1, turnedTo, band_)) return;
      ++turned_;
      if (CompareBitmaps(changed > 0 ? *next_ : *prev_, turnedTo)) {
        if (changed == 0) return;
        const std::vector<int> counts = OverlapCandidates(before, *next_, height_ - notchRows_, margins_);
        const int lastRows = counts.empty() ? notchRows_ : height_ - counts.back();
        Keep(height_ - (changed - 1) * notchRows_ - lastRows);
        return;
      }
      if (changed == stepNotches_) {  // Next is a whole step below Prev
        if (CountOverlapRows(*prev_, *next_, least_, margins_) != least_ || !Keep(least_)) return;
        prevNotches_ = turned_ - 1;
        changed = 0;
      }
      before.Assign(changed > 0 ? next_.get() : prev_.get());
      next_->Assign(&turnedTo);
      ++changed;
    }
  }

  // The last page kept.
  const TDibGraphic& Last() const { return *prev_; }

  TPageFiles pages;

private:
  // Keeps Next as the page after Prev, Repeated rows repeating it; false when the budget or the room for
  // overlaps is full.
  bool Keep(int repeated) {
    budget_ += static_cast<long long>(height_) * kScrollBudgetWidth;
    overlaps_.push_back(repeated);
    pages.Save(*next_);
    std::swap(prev_, next_);
    prevNotches_ = turned_;
    return budget_ < kScrollPixelBudget && static_cast<int>(overlaps_.size()) < kMaxScrollOverlaps;
  }

  const TScrolledWindow& window_;
  const platform::Rect band_;
  const TMargins margins_;
  const int height_;
  const int notchRows_;
  const int stepNotches_;
  const int least_;
  std::vector<int>& overlaps_;
  std::unique_ptr<TDibGraphic> prev_ = std::make_unique<TDibGraphic>();
  std::unique_ptr<TDibGraphic> next_ = std::make_unique<TDibGraphic>();
  long long budget_ = 0;
  int turned_ = 0;       // notches turned down from the top so far
  int prevNotches_ = 0;  // the notches from the top to Prev
};

// The rows that are the frame by both A and B: a row is the frame only when no notch moved it.
TFixedFrame CommonFrame(const TFixedFrame& a, const TFixedFrame& b) {
  return {std::min(a.top, b.top), std::min(a.bottom, b.bottom)};
}

// What a notch moves, told again from the top of the document (Top), where lines repeat the least:
// one notch down, and where the pixels allow several moves (lines that repeat), further notches until
// a pair of pages allows one, at most kMaxMeasureNotches; then back to the top. Turned becomes the
// notches the view is below the top. Nothing when the screen cannot be read.
std::optional<TWheelNotch> MeasureNotchFromTop(const TScrolledWindow& window, const TDibGraphic& top, int& turned) {
  TDibGraphic above;
  above.Assign(&top);
  TDibGraphic below;
  TWheelNotch notch;
  std::optional<TFixedFrame> frame;
  for (turned = 1; turned <= kMaxMeasureNotches; ++turned) {
    if (!window.Turn(1, below)) return std::nullopt;
    if (CompareBitmaps(above, below)) break;  // the end of the document
    notch = MeasureNotch(above, below);
    frame = frame ? CommonFrame(*frame, notch.frame) : notch.frame;
    notch.frame = *frame;
    if (notch.certain || notch.rows == 0) break;
    above.Assign(&below);
  }
  if (turned > 1) {
    window.input.Wheel(-(turned + 1));
    window.wait();
    turned = 0;
  }
  return notch;
}

// The notch to go by, of the one measured where the capture started (Probe) and the one measured from
// the top: the one the pixels allow no other move for, else the larger (a short document may end within
// the notch from the top, and of moves the pixels allow the smallest is measured). A row is the
// window's frame only when neither notch moved it.
TWheelNotch BetterNotch(const TWheelNotch& probe, const TWheelNotch& fromTop) {
  if (!fromTop.moves) return probe;
  TWheelNotch notch = probe;
  if (probe.certain == fromTop.certain ? fromTop.rows >= probe.rows : fromTop.certain) notch = fromTop;
  notch.frame = CommonFrame(probe.frame, fromTop.frame);
  return notch;
}

void SaveAsBmp(const TDibGraphic& picture, const std::string& file) {
  TBitmapGraphic bmp;
  bmp.Assign(&picture);
  bmp.SaveToFile(file);
}

}  // namespace

double ScrollDelayFromText(const std::string& text) {
  const std::optional<double> value = ParseDecimal(text);
  if (!value) return kMinScrollDelay;
  return std::clamp(*value, kMinScrollDelay, kMaxScrollDelay);
}

std::string ScrollDelayText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  std::string s = text;  // the user's locale may have written a decimal comma: the file holds a point
  std::replace(s.begin(), s.end(), ',', '.');
  return s;
}

double StepScrollDelay(double value, int direction) {
  if (direction > 0 && value < kMaxScrollDelay) return std::min(value + kScrollDelayStep, kMaxScrollDelay);
  if (direction < 0 && value > kMinScrollDelay) return std::max(value - kScrollDelayStep, kMinScrollDelay);
  return value;
}

bool CompareBitmaps(const TDibGraphic& a, const TDibGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount()) return false;
  const size_t bytes = static_cast<size_t>(a.RowStride()) * static_cast<size_t>(std::max(a.Height(), 0));
  return bytes == 0 || std::memcmp(a.Bits(), b.Bits(), bytes) == 0;
}

bool RowsEqual(const TDibGraphic& a, int rowA, const TDibGraphic& b, int rowB, TMargins margins) {
  const TColumns columns = ComparedColumns(a.Width(), margins);
  return std::memcmp(a.ScanLine(rowA) + columns.offset, b.ScanLine(rowB) + columns.offset, columns.length) == 0;
}

std::vector<int> OverlapCandidates(const TDibGraphic& a, const TDibGraphic& b, int least, TMargins margins) {
  std::vector<int> counts;
  const int height = std::min(a.Height(), b.Height());
  if (height <= 0) return counts;
  const std::vector<uint64_t> hashesA = RowHashes(a, margins);
  const std::vector<uint64_t> hashesB = RowHashes(b, margins);
  const auto repeats = [&](int count) {
    const int top = a.Height() - count;
    for (int y = 0; y < count; ++y)
      if (hashesA[static_cast<size_t>(top + y)] != hashesB[static_cast<size_t>(y)]) return false;
    for (int y = 0; y < count; ++y)
      if (!RowsEqual(a, top + y, b, y, margins)) return false;
    return true;
  };
  for (int count = std::max(least, 1); count <= height; ++count)
    if (repeats(count)) counts.push_back(count);
  return counts;
}

int CountOverlapRows(const TDibGraphic& a, const TDibGraphic& b, int least, TMargins margins) {
  const std::vector<int> counts = OverlapCandidates(a, b, least, margins);
  return counts.empty() ? 0 : counts.front();
}

TFixedFrame FindFixedFrame(const TDibGraphic& first, const TDibGraphic& second, TMargins margins) {
  const int height = first.Height();
  TFixedFrame frame;
  while (frame.top < height && RowsEqual(first, frame.top, second, frame.top, margins)) ++frame.top;
  while (frame.bottom < height - frame.top &&
         RowsEqual(first, height - 1 - frame.bottom, second, height - 1 - frame.bottom, margins))
    ++frame.bottom;
  if (frame.top + frame.bottom >= height) return {};  // nothing moved where rows are compared
  return frame;
}

std::vector<int> PageTops(int pageHeight, const std::vector<int>& overlaps) {
  std::vector<int> tops{0};
  int repeated = 0;
  for (size_t i = 0; i < overlaps.size(); ++i) {
    repeated += overlaps[i];
    tops.push_back(pageHeight * static_cast<int>(i + 1) - repeated);
  }
  return tops;
}

int JoinedHeight(int pageHeight, const std::vector<int>& overlaps) {
  return pageHeight * static_cast<int>(overlaps.size() + 1) - std::accumulate(overlaps.begin(), overlaps.end(), 0);
}

std::string ScrollPageFile(int number) { return "scr" + std::to_string(number) + ".bmp"; }

std::string ScrollResultFile() { return "big.bmp"; }

void JoinPages(const std::vector<std::string>& pageFiles, const std::vector<int>& overlaps, const std::string& result,
               const std::function<void()>& afterPage) {
  if (pageFiles.empty() || overlaps.size() + 1 != pageFiles.size()) return;
  TBitmapGraphic page;
  page.LoadFromFile(pageFiles[0]);
  const int width = page.Width();
  const int height = page.Height();
  const std::vector<int> tops = PageTops(height, overlaps);
  TBitmapGraphic joined;
  joined.NewImage(width, JoinedHeight(height, overlaps), ifTrueColor, nullptr, 0, 0);
  for (size_t i = 0; i < pageFiles.size(); ++i) {
    if (i > 0) page.LoadFromFile(pageFiles[i]);
    if (page.Width() != width || page.Height() != height || page.ImageFormat() != ifTrueColor)
      throw EInvalidGraphic("The page \"" + pageFiles[i] + "\" does not match the first page");
    const size_t bytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) std::memcpy(joined.ScanLine(tops[i] + y), page.ScanLine(y), bytes);
    ::unlink(pageFiles[i].c_str());
    if (afterPage) afterPage();
  }
  joined.SaveToFile(result);
}

TScrollCaptureResult ScrollCaptureWindow(const platform::DesktopServices& desktop, double delay,
                                         const TScrollCaptureHooks& hooks) {
  TScrollCaptureResult result;
  if (!desktop.windows || !desktop.screen) return result;
  platform::DesktopWindows& windows = *desktop.windows;
  const platform::WindowId target = windows.WindowAt(windows.Pointer());
  if (target == platform::kNoWindow || !windows.Activate(target)) return result;
  const auto wait = [&hooks, delay] {
    if (hooks.wait) hooks.wait(delay);
  };
  // The client area as it is: the whole capture when the window cannot or need not be scrolled.
  const auto onePage = [&](const TDibGraphic& page) {
    SaveAsBmp(page, WorkFolderPath(ScrollResultFile()));
    if (hooks.toClipboard) hooks.toClipboard(page);
    result.pages = 1;
    return result;
  };
  wait();
  const std::optional<platform::Rect> client = windows.ClientRect(target);
  if (!client || client->IsEmpty()) return result;
  const platform::Rect rc = *client;
  TDibGraphic first;
  if (!GrabScreenRect(*desktop.screen, first, rc, false)) return result;
  if (!desktop.input || !desktop.input->Available()) {
    result.inputUnavailable = true;
    return onePage(first);
  }
  const TScrolledWindow window{*desktop.screen, *desktop.input, rc, wait};

  TDibGraphic top;
  const std::optional<TWheelNotch> probe = ProbeWheel(window, first, top);
  if (!probe) return result;
  if (!probe->moves) {
    result.notScrolled = true;
    return onePage(first);
  }
  const int probeBand = rc.Height() - probe->frame.top - probe->frame.bottom;
  const int topNotches =
      probe->rows > 0 ? std::clamp(kTopTurnPages * probeBand / probe->rows, 1, kMaxTopNotches) : kTopTurnPages;
  if (!WheelToTop(window, topNotches, top)) return result;

  int turned = 0;
  const std::optional<TWheelNotch> fromTop = MeasureNotchFromTop(window, top, turned);
  if (!fromTop) return result;
  const TWheelNotch notch = BetterNotch(*probe, *fromTop);
  const platform::Rect band{rc.left, rc.top + notch.frame.top, rc.right, rc.bottom - notch.frame.bottom};
  TScrollDown down(window, band, notch.margins, notch.rows, result.overlaps);
  down.Start(top, notch.frame.top, turned);
  if (down.Step()) down.Walk();
  if (hooks.toClipboard) hooks.toClipboard(down.Last());

  if (hooks.status) hooks.status("Combining images...");
  JoinPages(down.pages.files, result.overlaps, WorkFolderPath(ScrollResultFile()), [&wait] { wait(); });
  down.pages.files.clear();
  if (hooks.status) hooks.status("Done");
  wait();
  result.pages = static_cast<int>(result.overlaps.size()) + 1;
  return result;
}

}  // namespace quorel
