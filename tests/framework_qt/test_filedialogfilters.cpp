// The file dialog's name filters: Qt shows "caption (masks)", so a caption that already names its masks
// must not show them twice.
#include <gtest/gtest.h>

#include "framework/qt/qtframework.h"

namespace quorel {
namespace {

TEST(FileDialogFilters, EachFilterShowsItsMasksOnce) {
  struct Case {
    const char* filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"Bitmap (*.bmp)|*.bmp|GIF (*.gif)|*.gif", {"Bitmap (*.bmp)", "GIF (*.gif)"}},
      {"All Files|*", {"All Files (*)"}},
      // A caption with a stray closing parenthesis loses its whole group.
      {"All Formats (*.bmp, *.gif))|*.bmp;*.gif;*.BMP", {"All Formats (*.bmp *.gif *.BMP)"}},
      // A caption that is nothing but a group keeps it rather than becoming empty.
      {"(*.txt)|*.txt", {"(*.txt) (*.txt)"}},
      // Parentheses inside a caption stay; an odd trailing entry without masks is dropped.
      {"Targa (truevision) files|*.tga|Orphan", {"Targa (truevision) files (*.tga)"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
}

}  // namespace
}  // namespace quorel
