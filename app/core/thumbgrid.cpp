/*
 * Lays out the thumbnail grid from per-mode size tables and fixed gaps, and keeps the mouse
 * selection as an ordered list of 1-based cell numbers. Each table lookup goes through
 * ValidSizeMode, so the index is always 0..2. The cell rectangle feeds the label, frame and
 * grid-extent rectangles. The selection holds only numbers, so the grid's owner calls Truncate
 * when the cell count drops.
 */
#include "app/core/thumbgrid.h"

#include <algorithm>
#include <cmath>

#include "app/core/choicefiles.h"
#include "app/core/mainview.h"

namespace quorel {
namespace {

constexpr int kCellWidth[] = {88, 128, 168};
constexpr int kCellHeight[] = {68, 98, 128};
constexpr int kPictureMargin = 8;
constexpr int kColumnGap = 20;
constexpr int kRowGap = 35;
constexpr int kLabelGap = 4;
constexpr int kFrameGap = 3;

}  // namespace

int ValidSizeMode(int sizeMode) { return sizeMode >= kThumbSmall && sizeMode <= kThumbLarge ? sizeMode : kThumbSmall; }

TCellRect ThumbCellSize(int sizeMode) {
  const size_t m = static_cast<size_t>(ValidSizeMode(sizeMode) - 1);
  return {0, 0, kCellWidth[m], kCellHeight[m]};
}

TCellRect ThumbPictureSize(int sizeMode) {
  const TCellRect cell = ThumbCellSize(sizeMode);
  return {0, 0, cell.width - kPictureMargin, cell.height - kPictureMargin};
}

int GetColumnCount(int sizeMode, int screenWidth) {
  static constexpr int kNarrow[] = {5, 4, 3};
  static constexpr int kMiddle[] = {7, 5, 4};
  static constexpr int kWide[] = {9, 6, 5};
  const size_t m = static_cast<size_t>(ValidSizeMode(sizeMode) - 1);
  // Widths below 640 fall through to the wide counts, as do widths above 1023.
  if (screenWidth >= 640 && screenWidth <= 799) return kNarrow[m];
  if (screenWidth >= 800 && screenWidth <= 1023) return kMiddle[m];
  return kWide[m];
}

TCellRect ThumbCellRect(int sizeMode, int columns, int cell) {
  const TCellRect size = ThumbCellSize(sizeMode);
  columns = std::max(1, columns);
  // Worked case: small mode, 5 columns, cell 7 gives column 2 and row 2, so left = 108 * 2 - 88 =
  // 128 and top = 103 * 2 - 68 = 138.
  const int col = (cell - 1) % columns + 1;
  const int row = (cell - 1) / columns + 1;
  return {(size.width + kColumnGap) * col - size.width, (size.height + kRowGap) * row - size.height, size.width,
          size.height};
}

TCellRect ThumbLabelRect(const TCellRect& cell, int height) {
  return {cell.left, cell.top + cell.height + kLabelGap, cell.width, height};
}

TCellRect ThumbFrameRect(const TCellRect& cell) {
  // A cell at 20, 35 sized 88 x 68 gives 17, 32 sized 93 x 73; the - 1 puts the frame's last
  // column and row on Left + W + 1 and Top + H + 1.
  return {cell.left - kFrameGap, cell.top - kFrameGap, cell.width + 2 * kFrameGap - 1, cell.height + 2 * kFrameGap - 1};
}

TCellRect ThumbGridExtent(int sizeMode, int columns, int count, int labelHeight) {
  if (count <= 0) return {};
  const TCellRect size = ThumbCellSize(sizeMode);
  // Fewer cells than columns make a narrower grid: 3 small cells in 5 columns give width 108 * 3 +
  // 20 = 344.
  const int usedColumns = std::min(std::max(1, columns), count);
  const TCellRect lastRow = ThumbCellRect(sizeMode, columns, count);
  return {0, 0, (size.width + kColumnGap) * usedColumns + kColumnGap,
          lastRow.top + size.height + kLabelGap + labelHeight + kRowGap};
}

int CentreOffset(int controlSize, int pictureSize) {
  if (pictureSize >= controlSize) return 0;
  // std::nearbyint follows the current rounding mode, which by default rounds to nearest with
  // halves to even.
  return static_cast<int>(std::nearbyint((controlSize - pictureSize) / 2.0));
}

int ThumbCellCount(int captureCount) { return std::clamp(captureCount, 0, kMaxThumbCells); }

int ReadThumbSizeMode(const std::string& path) {
  return ReadIntLine(path, kThumbSmall, kThumbLarge).value_or(kThumbSmall);
}

bool TThumbSelection::IsSelected(int cell) const {
  return std::find(cells_.begin(), cells_.end(), cell) != cells_.end();
}

bool TThumbSelection::MouseUp(int cell, TThumbShift shift) {
  if (!IsSelected(cell)) {
    if (shift == TThumbShift::Shift) {
      cells_.push_back(cell);
      // The range runs from the entry selected before to the new one: with {2, 9}, Shift on 5
      // leaves {5, 6, 7, 8, 9}; with no earlier entry the cell alone is selected.
      if (cells_.size() > 1) SelectRange();
    } else if (shift == TThumbShift::Ctrl) {
      cells_.push_back(cell);
    } else {
      cells_.assign(1, cell);
    }
    return true;
  }
  if (shift == TThumbShift::Ctrl) cells_.erase(std::find(cells_.begin(), cells_.end(), cell));
  else if (shift == TThumbShift::Other) cells_.clear();
  return false;
}

void TThumbSelection::SelectRange() {
  if (cells_.size() < 2) return;
  const int a = cells_[cells_.size() - 1];
  const int b = cells_[cells_.size() - 2];
  cells_.clear();
  for (int k = std::min(a, b); k <= std::max(a, b); ++k) cells_.push_back(k);
}

void TThumbSelection::SelectAll(int count) {
  cells_.clear();
  for (int k = 1; k <= count; ++k) cells_.push_back(k);
}

void TThumbSelection::Truncate(int count) {
  std::erase_if(cells_, [count](int cell) { return cell > count; });
}

}  // namespace quorel
