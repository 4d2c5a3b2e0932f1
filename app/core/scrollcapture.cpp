#include "app/core/scrollcapture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>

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

TColumns ComparedColumns(int width) {
  const int margin = width > 2 * kScrollBarMargin ? kScrollBarMargin : 0;
  return {static_cast<size_t>(margin) * 3, static_cast<size_t>(width - 2 * margin) * 3};
}

// Rows Top .. Top + Count - 1 of Source as a new true-colour picture.
void CopyRows(const TDibGraphic& source, int top, int count, TDibGraphic& dest) {
  dest.NewImage(source.Width(), count, ifTrueColor, nullptr, 0, 0);
  const size_t bytes = static_cast<size_t>(source.Width()) * 3;
  for (int y = 0; y < count; ++y) std::memcpy(dest.ScanLine(y), source.ScanLine(top + y), bytes);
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

bool RowsEqual(const TDibGraphic& a, int rowA, const TDibGraphic& b, int rowB) {
  const TColumns columns = ComparedColumns(a.Width());
  return std::memcmp(a.ScanLine(rowA) + columns.offset, b.ScanLine(rowB) + columns.offset, columns.length) == 0;
}

int CountOverlapRows(const TDibGraphic& a, const TDibGraphic& b) {
  const int last = b.Height() - 1;
  int rowA = last;
  int matched = 0;
  for (int rowB = last; rowB >= 0; --rowB) {
    if (!RowsEqual(a, rowA, b, rowB)) {
      rowA = last;  // this row of B is not tried against A's bottom again
      matched = 0;
      continue;
    }
    ++matched;
    if (rowA == 0) break;
    --rowA;
  }
  // A run that started below B's top and reached it: those rows repeat A's bottom. A run cut short by
  // A's top (identical pages) counts as far as it went.
  return matched;
}

TFixedFrame FindFixedFrame(const TDibGraphic& first, const TDibGraphic& second) {
  const int height = first.Height();
  TFixedFrame frame;
  while (frame.top < height && RowsEqual(first, frame.top, second, frame.top)) ++frame.top;
  while (frame.bottom < height - frame.top &&
         RowsEqual(first, height - 1 - frame.bottom, second, height - 1 - frame.bottom))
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
  if (!desktop.windows || !desktop.screen || !desktop.input) return result;
  platform::DesktopWindows& windows = *desktop.windows;
  platform::InputInjector& input = *desktop.input;
  const auto wait = [&hooks, delay] {
    if (hooks.wait) hooks.wait(delay);
  };
  const auto grab = [&desktop](const platform::Rect& r, TDibGraphic& page) {
    return GrabScreenRect(*desktop.screen, page, r, false);
  };

  const platform::WindowId window = windows.WindowAt(windows.Pointer());
  if (window == platform::kNoWindow || !input.Available() || !windows.Activate(window)) return result;
  wait();
  const std::optional<platform::Rect> client = windows.ClientRect(window);
  if (!client || client->IsEmpty()) return result;
  const platform::Rect rc = *client;

  // To the top, then one page down; a window deaf to Page Down is tried with the wheel.
  input.Key(platform::kKeyControl, true);
  PressKey(input, platform::kKeyHome);
  input.Key(platform::kKeyControl, false);
  wait();
  TDibGraphic first;
  TDibGraphic second;
  if (!grab(rc, first)) return result;
  const auto step = [&] {
    if (result.byWheel)
      input.Wheel(kScrollWheelNotches);
    else
      PressKey(input, platform::kKeyPageDown);
    wait();
  };
  step();
  if (!grab(rc, second)) return result;
  if (CompareBitmaps(first, second)) {
    result.byWheel = true;
    step();
    if (!grab(rc, second)) return result;
    if (CompareBitmaps(first, second)) {
      // One page: the client area is the document.
      SaveAsBmp(first, WorkFolderPath(ScrollResultFile()));
      if (hooks.toClipboard) hooks.toClipboard(first);
      result.pages = 1;
      return result;
    }
  }

  const TFixedFrame frame = FindFixedFrame(first, second);
  const platform::Rect band{rc.left, rc.top + frame.top, rc.right, rc.bottom - frame.bottom};
  auto prev = std::make_unique<TDibGraphic>();
  auto next = std::make_unique<TDibGraphic>();
  CopyRows(first, frame.top, band.Height(), *prev);
  CopyRows(second, frame.top, band.Height(), *next);

  TPageFiles pages;
  pages.Save(*prev);
  long long budget = static_cast<long long>(band.Height()) * kScrollBudgetWidth;
  while (!CompareBitmaps(*prev, *next)) {
    budget += static_cast<long long>(band.Height()) * kScrollBudgetWidth;
    result.overlaps.push_back(CountOverlapRows(*prev, *next));
    pages.Save(*next);
    std::swap(prev, next);
    if (budget >= kScrollPixelBudget || static_cast<int>(result.overlaps.size()) >= kMaxScrollOverlaps) break;
    step();
    if (!grab(band, *next)) break;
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
