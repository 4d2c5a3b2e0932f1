#pragma once
// The thumbnails viewer without its widgets: the cell sizes of the three size modes, the number of
// columns for a screen width, where cell k, its label and its selection frame lie, how a shrunk picture
// is centred in its cell, the ordered selection the mouse builds, and the size-mode file.
//
// Cells are numbered from 1; cell k shows capture-list entry k - 1. Plain C++: no Qt.
#include <string>
#include <vector>

namespace quorel {

// The size modes: 1 small, 2 medium, 3 large.
inline constexpr int kThumbSmall = 1;
inline constexpr int kThumbLarge = 3;

// A rectangle by its left, top, width and height, in the grid's pixels.
struct TCellRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const TCellRect&, const TCellRect&) = default;
};

// A size mode outside 1..3 counts as small.
int ValidSizeMode(int sizeMode);
// The cell window's width and height (88 x 68, 128 x 98, 168 x 128); the picture inside it is 8 pixels
// narrower and lower.
TCellRect ThumbCellSize(int sizeMode);
TCellRect ThumbPictureSize(int sizeMode);
// Cells per row for a screen width: 640..799 gives 5, 4, 3; 800..1023 gives 7, 5, 4; any other width
// 9, 6, 5 (small, medium, large).
int GetColumnCount(int sizeMode, int screenWidth);
// Cell k (1-based) with Columns per row: columns W + 20 apart from left 20, rows H + 35 apart from top 35.
TCellRect ThumbCellRect(int sizeMode, int columns, int cell);
// The label under a cell: 4 pixels below it, as wide as the cell; Height is the label's own.
TCellRect ThumbLabelRect(const TCellRect& cell, int height);
// The 1-pixel selection frame around a cell: its outline runs from Left - 3 to Left + W + 1 and from
// Top - 3 to Top + H + 1.
TCellRect ThumbFrameRect(const TCellRect& cell);
// The size of the whole grid of Count cells: the right and bottom edges of its last column and row
// with their labels' room (LabelHeight).
TCellRect ThumbGridExtent(int sizeMode, int columns, int count, int labelHeight);
// The offset that centres a picture of PictureSize in a control of ControlSize: half the difference
// rounded to the nearest integer, halves to even (5 gives 2, 7 gives 4); 0 when the picture is not
// smaller.
int CentreOffset(int controlSize, int pictureSize);
// The number of cells for a capture count: at most kMaxThumbCells.
int ThumbCellCount(int captureCount);

// The viewer's size mode from "thumbview.dat" (Path): 1, 2 or 3; anything else, or no file, is 1.
int ReadThumbSizeMode(const std::string& path);

// How the keys stood at a click, as a whole.
enum class TThumbShift { Other, Shift, Ctrl };

// The cells selected with the mouse, in the order they were selected (no cell twice).
class TThumbSelection {
public:
  const std::vector<int>& Cells() const { return cells_; }
  bool Empty() const { return cells_.empty(); }
  int Count() const { return static_cast<int>(cells_.size()); }
  bool IsSelected(int cell) const;

  // A left or middle button released over Cell. An unselected cell is added: with Shift the range from
  // the previous selected cell to it replaces the selection, with Ctrl it joins it, otherwise it
  // replaces it. A selected cell: Ctrl removes it, Shift does nothing, otherwise the whole selection
  // goes. Returns true when Cell was not selected before (the caller then shows its path).
  bool MouseUp(int cell, TThumbShift shift);
  // The cells from the one before the last entry to the last entry, both included, ascending.
  void SelectRange();
  void Clear() { cells_.clear(); }
  // Cells 1..Count in order.
  void SelectAll(int count);
  // Drops the cells beyond Count (the grid shrank).
  void Truncate(int count);

private:
  std::vector<int> cells_;
};

}  // namespace quorel
