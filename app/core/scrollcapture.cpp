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
#include "platform/keys.h"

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

void PressKey(platform::InputInjector& input, int key) {
  input.Key(key, true);
  input.Key(key, false);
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
  // Turns the wheel by Notches and grabs the client area into Page.
  bool Turn(int notches, TDibGraphic& page) const {
    input.Wheel(notches);
    wait();
    return Grab(client, page);
  }
};

// The side columns to leave out when the rows of two pages a key step apart are compared: the scroll bar
// margins, unless the pages differ nowhere between them; then the left side is compared too, else the
// right, else both.
TMargins MarginsFor(const TDibGraphic& a, const TDibGraphic& b) {
  const TMargins choices[] = {{}, {0, kScrollBarMargin}, {kScrollBarMargin, 0}};
  for (const TMargins& margins : choices)
    for (int y = 0; y < a.Height(); ++y)
      if (!RowsEqual(a, y, b, y, margins)) return margins;
  return {0, 0};
}

// What one wheel notch does to the window's view.
struct TWheelNotch {
  bool moves = false;  // the page changed (else the wheel does nothing here)
  TMargins margins;    // the side columns left out when rows are compared
  TFixedFrame frame;   // the rows that stayed in place
  int rows = 0;        // the rows the view moved by; 0 when not to be told
};

// What one notch did, from the page above (Upper) and the page below (Lower): whole rows are compared
// where that finds the move, else rows without the side where a scroll bar's thumb moves in place (the
// right side first). A notch moves the view by less than half its band; a larger move is not told.
TWheelNotch MeasureNotch(const TDibGraphic& upper, const TDibGraphic& lower) {
  const TMargins choices[] = {{0, 0}, {0, kScrollBarMargin}, {kScrollBarMargin, 0}, {}};
  for (const TMargins& margins : choices) {
    TWheelNotch notch{true, margins, FindFixedFrame(upper, lower, margins), 0};
    const int band = upper.Height() - notch.frame.top - notch.frame.bottom;
    TDibGraphic upperBand;
    TDibGraphic lowerBand;
    CopyRows(upper, notch.frame.top, band, upperBand);
    CopyRows(lower, notch.frame.top, band, lowerBand);
    const int repeated = CountOverlapRows(upperBand, lowerBand, band - 1, margins);
    if (repeated < band && 2 * repeated >= band) {
      notch.rows = band - repeated;
      return notch;
    }
  }
  return {true, {}, FindFixedFrame(upper, lower), 0};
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
// Current, what the window shows, becomes the top page. False when the screen cannot be read.
bool WheelToTop(const TScrolledWindow& window, int notches, TDibGraphic& current) {
  TDibGraphic turned;
  for (int turn = 0; turn < kMaxTopTurns; ++turn) {
    if (!window.Turn(-notches, turned)) return false;
    if (CompareBitmaps(current, turned)) break;
    current.Assign(&turned);
  }
  return true;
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

int CountOverlapRows(const TDibGraphic& a, const TDibGraphic& b, int expected, TMargins margins) {
  const int height = std::min(a.Height(), b.Height());
  if (height <= 0) return 0;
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
  // Outwards from the expected count, the larger first at each distance.
  const int start = std::clamp(expected, 1, height);
  for (int distance = 0; distance < height; ++distance) {
    if (start + distance <= height && repeats(start + distance)) return start + distance;
    if (distance > 0 && start - distance >= 1 && repeats(start - distance)) return start - distance;
  }
  return 0;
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

  // The wheel where it moves the view: up to the top, then steps of whole notches. Keys only where it
  // does not: Ctrl+Home, then Page Down.
  TDibGraphic current;
  const std::optional<TWheelNotch> notch = ProbeWheel(window, first, current);
  if (!notch) return result;
  result.byWheel = notch->moves;
  int stepNotches = 1;
  if (result.byWheel) {
    const int band = rc.Height() - notch->frame.top - notch->frame.bottom;
    const int topNotches =
        notch->rows > 0 ? std::clamp(kTopTurnPages * band / notch->rows, 1, kMaxTopNotches) : kTopTurnPages;
    if (!WheelToTop(window, topNotches, current)) return result;
    first.Assign(&current);
    if (notch->rows > 0) stepNotches = std::max(1, (band - band / kScrollRepeatShare) / notch->rows);
  } else {
    window.input.Key(platform::kKeyControl, true);
    PressKey(window.input, platform::kKeyHome);
    window.input.Key(platform::kKeyControl, false);
    wait();
    if (!window.Grab(rc, first)) return result;
  }
  const auto step = [&] {
    if (result.byWheel)
      window.input.Wheel(stepNotches);
    else
      PressKey(window.input, platform::kKeyPageDown);
    wait();
  };
  TDibGraphic second;
  step();
  if (!window.Grab(rc, second)) return result;
  if (CompareBitmaps(first, second)) return onePage(first);

  // A row is fixed only when it stayed in place in every pair of pages looked at.
  const TMargins margins = result.byWheel ? notch->margins : MarginsFor(first, second);
  TFixedFrame frame = FindFixedFrame(first, second, margins);
  if (result.byWheel) frame = {std::min(frame.top, notch->frame.top), std::min(frame.bottom, notch->frame.bottom)};
  const platform::Rect band{rc.left, rc.top + frame.top, rc.right, rc.bottom - frame.bottom};
  auto prev = std::make_unique<TDibGraphic>();
  auto next = std::make_unique<TDibGraphic>();
  CopyRows(first, frame.top, band.Height(), *prev);
  CopyRows(second, frame.top, band.Height(), *next);

  // A wheel step of a known size smaller than the band should leave the rest repeated; a page that
  // repeats less than half of that does not continue the one before. A page down by key may move a
  // whole page and repeat nothing.
  const int stepRows = result.byWheel ? stepNotches * notch->rows : 0;
  const int expected = stepRows > 0 && stepRows < band.Height() ? band.Height() - stepRows : 0;
  const int leastRepeated = expected > 0 ? std::max(1, expected / 2) : 0;

  TPageFiles pages;
  pages.Save(*prev);
  long long budget = static_cast<long long>(band.Height()) * kScrollBudgetWidth;
  while (!CompareBitmaps(*prev, *next)) {
    const int repeated = CountOverlapRows(*prev, *next, expected, margins);
    if (repeated < leastRepeated) break;  // the view jumped or the picture changed: the pages so far
    budget += static_cast<long long>(band.Height()) * kScrollBudgetWidth;
    result.overlaps.push_back(repeated);
    pages.Save(*next);
    std::swap(prev, next);
    if (budget >= kScrollPixelBudget || static_cast<int>(result.overlaps.size()) >= kMaxScrollOverlaps) break;
    step();
    if (!window.Grab(band, *next)) break;
  }
  if (hooks.toClipboard) hooks.toClipboard(*prev);

  if (hooks.status) hooks.status("Combining images...");
  JoinPages(pages.files, result.overlaps, WorkFolderPath(ScrollResultFile()), [&wait] { wait(); });
  pages.files.clear();
  if (hooks.status) hooks.status("Done");
  wait();
  result.pages = static_cast<int>(result.overlaps.size()) + 1;
  return result;
}

}  // namespace quorel
