// Where the background picture's tiles go for the list and tree views: the tiles cover the client
// area row by row from the origin, and the origin follows the first item as the view scrolls.
#include <gtest/gtest.h>

#include <set>

#include "shell/core/backgroundtiles.h"
#include "shell/core/fileoperation.h"

using namespace quorel;

namespace {

struct TTileCase {
  const char* what;
  int clientW, clientH, tileW, tileH;
  TPoint origin;
  std::vector<int> columns;  // left edges of the tiles in a row
  std::vector<int> rows;     // top edges of the rows
};

class TilePositionsTest : public ::testing::TestWithParam<TTileCase> {};

TEST_P(TilePositionsTest, TilesCoverTheClientRowByRow) {
  const TTileCase& c = GetParam();
  const auto tiles = TilePositions(c.clientW, c.clientH, c.tileW, c.tileH, c.origin);
  std::vector<TPoint> expected;
  for (int y : c.rows)
    for (int x : c.columns) expected.push_back({x, y});
  ASSERT_EQ(tiles.size(), expected.size()) << c.what;
  for (size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_EQ(tiles[i].X, expected[i].X) << c.what << " tile " << i;
    EXPECT_EQ(tiles[i].Y, expected[i].Y) << c.what << " tile " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TilePositionsTest,
    ::testing::Values(
        TTileCase{"32 px picture in 100 x 70: four columns, the last cut, three rows", 100, 70, 32, 32, {0, 0},
                  {0, 32, 64, 96}, {0, 32, 64}},
        TTileCase{"scrolled 10 px to the right: every row starts 10 px further left", 100, 70, 32, 32, {-10, 0},
                  {-10, 22, 54, 86}, {0, 32, 64}},
        TTileCase{"scrolled far down: only the rows that meet the client are laid", 100, 70, 32, 32, {0, -1000},
                  {0, 32, 64, 96}, {-8, 24, 56}},
        TTileCase{"first item below the top: rows start there", 100, 70, 32, 32, {0, 5}, {0, 32, 64, 96}, {5, 37, 69}},
        TTileCase{"picture larger than the client: one tile", 20, 10, 64, 48, {0, 0}, {0}, {0}},
        TTileCase{"tile ending exactly at the client's edge is skipped", 64, 32, 32, 32, {-32, -32}, {0, 32}, {0}},
        TTileCase{"no picture", 100, 70, 0, 32, {0, 0}, {}, {}},
        TTileCase{"no client area", 0, 70, 32, 32, {0, 0}, {}, {}}));

TEST(TileOrigin, ListKeepsTheFirstItemsTopTreeKeepsBothAtOrAboveZero) {
  EXPECT_EQ(ListTileOrigin(std::nullopt), (TPoint{0, 0}));
  EXPECT_EQ(TreeTileOrigin(std::nullopt), (TPoint{0, 0}));
  const TRect scrolled = Rect(-10, -40, 90, -20);
  EXPECT_EQ(ListTileOrigin(scrolled), (TPoint{-10, -40}));
  EXPECT_EQ(TreeTileOrigin(scrolled), (TPoint{-10, -40}));
  const TRect indented = Rect(6, 4, 90, 20);
  EXPECT_EQ(ListTileOrigin(indented), (TPoint{0, 4}));  // never right of 0, top as it is
  EXPECT_EQ(TreeTileOrigin(indented), (TPoint{0, 0}));
}

TEST(FileOperation, StartsAsAnUndoableCopyAndCopiesItsListsWhenAssigned) {
  TGXFileOperation op;
  EXPECT_EQ(op.FileOperation, TGXOperation::foCopy);
  EXPECT_TRUE(op.Has(ofAllowUndo));
  EXPECT_FALSE(op.Has(ofSilent));
  op.SourceFiles = {"/home/u/a.png", "/home/u/b c.png"};
  TGXFileOperation copy = op;
  op.SourceFiles.clear();
  EXPECT_EQ(copy.SourceFiles.size(), 2u);
}

}  // namespace
