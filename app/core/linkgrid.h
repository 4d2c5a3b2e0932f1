#pragma once
// The link viewer's two-column grid: the cell number of a column and row (row by row, left cell first).
namespace quorel {

constexpr int GetGridIndex(int col, int row) { return col == 0 ? row * 2 : row * 2 + 1; }

}  // namespace quorel
