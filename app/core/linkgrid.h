#pragma once
// The link viewer's two-column grid: the cell number of a column and row (row by row, left cell first),
// the cell size its thumbnails are made for, and how many rows a number of records needs.
namespace quorel {

inline constexpr int kLinkGridColumns = 2;
inline constexpr int kLinkCellWidth = 120;
inline constexpr int kLinkCellHeight = 90;

constexpr int GetGridIndex(int col, int row) { return col == 0 ? row * 2 : row * 2 + 1; }

// Rows for Count records: (Count + 1) div 2, so 3 records take 2 rows and 5 take 3.
constexpr int LinkGridRows(int count) { return count > 0 ? (count + 1) / 2 : 0; }

}  // namespace quorel
