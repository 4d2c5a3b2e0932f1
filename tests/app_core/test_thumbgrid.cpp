// The thumbnails grid without widgets: columns per screen width, where cells and frames lie, centring,
// the selection the mouse builds, and the size-mode file.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "app/core/thumbgrid.h"
#include "support/testdirs.h"

namespace quorel {
namespace {

TEST(ThumbGrid, ColumnsFollowTheScreenWidthAndSize) {
  struct Case {
    int width;
    int small, medium, large;
  };
  for (const Case c : {Case{600, 9, 6, 5}, Case{640, 5, 4, 3}, Case{799, 5, 4, 3}, Case{800, 7, 5, 4},
                       Case{1023, 7, 5, 4}, Case{1024, 9, 6, 5}, Case{1920, 9, 6, 5}}) {
    EXPECT_EQ(GetColumnCount(1, c.width), c.small) << c.width;
    EXPECT_EQ(GetColumnCount(2, c.width), c.medium) << c.width;
    EXPECT_EQ(GetColumnCount(3, c.width), c.large) << c.width;
  }
}

TEST(ThumbGrid, CellsLabelsAndFramesLieOnTheGrid) {
  // Small cells, 5 columns: cell 1 at (20, 35), cell 6 opens the second row at (20, 138).
  EXPECT_EQ(ThumbCellRect(1, 5, 1), (TCellRect{20, 35, 88, 68}));
  EXPECT_EQ(ThumbCellRect(1, 5, 2), (TCellRect{128, 35, 88, 68}));
  EXPECT_EQ(ThumbCellRect(1, 5, 6), (TCellRect{20, 138, 88, 68}));
  EXPECT_EQ(ThumbCellRect(3, 5, 7), (TCellRect{208, 198, 168, 128}));
  EXPECT_EQ(ThumbPictureSize(2), (TCellRect{0, 0, 120, 90}));
  EXPECT_EQ(ThumbLabelRect(ThumbCellRect(1, 5, 6), 15), (TCellRect{20, 210, 88, 15}));
  // The frame's outline runs from Left - 3 to Left + W + 1.
  EXPECT_EQ(ThumbFrameRect(ThumbCellRect(1, 5, 1)), (TCellRect{17, 32, 93, 73}));
  // A size mode that no file should hold counts as small.
  EXPECT_EQ(ThumbCellSize(0), ThumbCellSize(1));
  EXPECT_EQ(ThumbCellSize(4), ThumbCellSize(1));
}

TEST(ThumbGrid, CentringRoundsHalvesToEven) {
  EXPECT_EQ(CentreOffset(85, 80), 2);   // difference 5
  EXPECT_EQ(CentreOffset(87, 80), 4);   // difference 7
  EXPECT_EQ(CentreOffset(120, 120), 0);
  EXPECT_EQ(CentreOffset(80, 100), 0);  // not narrower
  EXPECT_EQ(ThumbCellCount(300), 255);
  EXPECT_EQ(ThumbCellCount(12), 12);
}

TEST(ThumbGrid, MouseBuildsTheOrderedSelection) {
  TThumbSelection s;
  EXPECT_TRUE(s.MouseUp(3, TThumbShift::Other));
  EXPECT_TRUE(s.MouseUp(6, TThumbShift::Shift));
  EXPECT_EQ(s.Cells(), (std::vector<int>{3, 4, 5, 6}));
  // The range runs from the last entry (6) to the new one.
  EXPECT_TRUE(s.MouseUp(1, TThumbShift::Shift));
  EXPECT_EQ(s.Cells(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(s.MouseUp(4, TThumbShift::Ctrl));
  EXPECT_EQ(s.Cells(), (std::vector<int>{1, 2, 3, 5, 6}));
  EXPECT_FALSE(s.MouseUp(5, TThumbShift::Shift));  // Shift on a selected cell: nothing
  EXPECT_EQ(s.Count(), 5);
  EXPECT_TRUE(s.MouseUp(9, TThumbShift::Ctrl));
  EXPECT_EQ(s.Cells(), (std::vector<int>{1, 2, 3, 5, 6, 9}));
  // A plain click on a selected cell clears everything, that cell included.
  EXPECT_FALSE(s.MouseUp(2, TThumbShift::Other));
  EXPECT_TRUE(s.Empty());
  // Shift with nothing selected selects the one cell; a plain click replaces the selection.
  EXPECT_TRUE(s.MouseUp(7, TThumbShift::Shift));
  EXPECT_TRUE(s.MouseUp(2, TThumbShift::Other));
  EXPECT_EQ(s.Cells(), (std::vector<int>{2}));
  s.SelectAll(4);
  EXPECT_EQ(s.Cells(), (std::vector<int>{1, 2, 3, 4}));
  s.Truncate(2);
  EXPECT_EQ(s.Cells(), (std::vector<int>{1, 2}));
}

TEST(ThumbGrid, SizeModeFileHoldsOneTwoOrThree) {
  TTempDir dir;
  const std::string path = dir.File("thumbview.dat");
  EXPECT_EQ(ReadThumbSizeMode(path), 1);  // no file
  struct Case {
    const char* text;
    int mode;
  };
  for (const Case c : {Case{"2\r\n", 2}, Case{"3", 3}, Case{"1\n", 1}, Case{"0\r\n", 1}, Case{"4\r\n", 1},
                       Case{"-2", 1}, Case{"large", 1}, Case{"", 1}}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(ReadThumbSizeMode(path), c.mode) << c.text;
  }
}

}  // namespace
}  // namespace quorel
