/*
 * Checks that the color count and its text follow the display's color depth, by setting each depth
 * in turn on a copy of the current display info.
 */
#include <gtest/gtest.h>

#include "framework/screencolors.h"
#include "platform/displayinfo.h"

using namespace quorel;

TEST(ScreenColors, CountAndTextFollowTheDisplayDepth) {
  struct Case {
    int depth;
    int64_t count;
    const char* text;
  };
  const Case cases[] = {
      {1, 2, "2 Colors MonoChrome"},
      {4, 16, "16 Colors "},
      {8, 256, "256 Colors "},
      {16, 65536, "65536 Colors HiColor (16 Bit)"},
      {24, 16777216, "16777216 Colors TrueColor (24 Bit)"},
      {32, 4294967296, "4294967296 Colors TrueColor (32 Bit)"},
  };
  const platform::DisplayInfo saved = platform::GetDisplayInfo();
  for (const Case& c : cases) {
    platform::DisplayInfo info = saved;
    info.colorDepth = c.depth;
    platform::SetDisplayInfo(info);
    EXPECT_EQ(GetScreenColorCount(), c.count) << c.depth;
    EXPECT_EQ(GetColorDepthText(), c.text) << c.depth;
  }
  // Puts back the info read before the loop, so later tests see the real display.
  platform::SetDisplayInfo(saved);
}
