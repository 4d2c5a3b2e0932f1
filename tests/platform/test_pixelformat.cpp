// Screen pixels of every layout a display may use become the same blue-green-red bytes; the quick
// paths for the common layouts agree with the general one.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pixelformat.h"

using namespace quorel::platform;

namespace {

std::vector<uint8_t> Convert(const ScreenPixelFormat& f, const std::vector<uint8_t>& src, int width) {
  std::vector<uint8_t> out(size_t(width) * 3);
  ScreenRowConverter(f).Convert(src.data(), out.data(), width);
  return out;
}

TEST(ScreenRowConverter, EveryLayoutGivesBlueGreenRed) {
  ScreenPixelFormat bgrx;  // 32 bits, least significant byte first
  ScreenPixelFormat xrgbMsb;
  xrgbMsb.msbFirst = true;
  ScreenPixelFormat rgbx;  // 32 bits with red in the low byte
  rgbx.redMask = 0xFF;
  rgbx.blueMask = 0xFF0000;
  ScreenPixelFormat packed24;
  packed24.bitsPerPixel = 24;
  ScreenPixelFormat rgb565;
  rgb565.bitsPerPixel = 16;
  rgb565.redMask = 0xF800;
  rgb565.greenMask = 0x07E0;
  rgb565.blueMask = 0x001F;
  ScreenPixelFormat rgb565Msb = rgb565;
  rgb565Msb.msbFirst = true;
  ScreenPixelFormat rgb555 = rgb565;
  rgb555.redMask = 0x7C00;
  rgb555.greenMask = 0x03E0;
  ScreenPixelFormat palette8;
  palette8.bitsPerPixel = 8;
  palette8.palette = {0x000000, 0x102030, 0xFFFFFF};  // values 3..255 are black

  struct Case {
    const char* name;
    const ScreenPixelFormat& format;
    std::vector<uint8_t> source;  // two pixels
    std::vector<uint8_t> want;    // b g r b g r
  } cases[] = {
      {"bgrx", bgrx, {0x30, 0x20, 0x10, 0x99, 0xFF, 0x00, 0x80, 0x00}, {0x30, 0x20, 0x10, 0xFF, 0x00, 0x80}},
      {"xrgb msb", xrgbMsb, {0x99, 0x10, 0x20, 0x30, 0x00, 0x80, 0x00, 0xFF}, {0x30, 0x20, 0x10, 0xFF, 0x00, 0x80}},
      {"rgbx", rgbx, {0x10, 0x20, 0x30, 0x00, 0x80, 0x00, 0xFF, 0x00}, {0x30, 0x20, 0x10, 0xFF, 0x00, 0x80}},
      {"packed 24", packed24, {0x30, 0x20, 0x10, 0xFF, 0x00, 0x80}, {0x30, 0x20, 0x10, 0xFF, 0x00, 0x80}},
      // 565: red 31, green 0, blue 16 -> 255, 0, 131; then red 1, green 32, blue 0 -> 8, 129, 0.
      {"565", rgb565, {0x10, 0xF8, 0x00, 0x0C}, {131, 0, 255, 0, 129, 8}},
      {"565 msb", rgb565Msb, {0xF8, 0x10, 0x0C, 0x00}, {131, 0, 255, 0, 129, 8}},
      // 555: red 31, green 31, blue 0 -> yellow; red 0, green 0, blue 1 -> 8.
      {"555", rgb555, {0xE0, 0x7F, 0x01, 0x00}, {0, 255, 255, 8, 0, 0}},
      {"palette", palette8, {1, 200}, {0x30, 0x20, 0x10, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.format, c.source, 2), c.want) << c.name;
}

TEST(ScreenRowConverter, QuickPathsAgreeWithTheGeneralOne) {
  // The same pixels read once through a quick path and once through the general reader, which a
  // 16-bit palette format and odd masks force.
  ScreenPixelFormat fast16;
  fast16.bitsPerPixel = 16;
  fast16.redMask = 0xF800;
  fast16.greenMask = 0x07E0;
  fast16.blueMask = 0x001F;
  ScreenPixelFormat swapped16 = fast16;  // same colours, channels named in another order
  swapped16.redMask = 0x001F;
  swapped16.blueMask = 0xF800;
  std::vector<uint8_t> src;
  for (int v = 0; v < 65536; v += 7) {
    src.push_back(uint8_t(v));
    src.push_back(uint8_t(v >> 8));
  }
  const int n = int(src.size() / 2);
  const std::vector<uint8_t> a = Convert(fast16, src, n), b = Convert(swapped16, src, n);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(a[i * 3], b[i * 3 + 2]) << i;
    ASSERT_EQ(a[i * 3 + 1], b[i * 3 + 1]) << i;
    ASSERT_EQ(a[i * 3 + 2], b[i * 3]) << i;
  }
}

TEST(ScreenRowConverter, RefusesLayoutsItCannotRead) {
  ScreenPixelFormat f;
  f.bitsPerPixel = 4;
  EXPECT_THROW(ScreenRowConverter{f}, std::invalid_argument);
  f.bitsPerPixel = 32;
  f.greenMask = 0;
  EXPECT_THROW(ScreenRowConverter{f}, std::invalid_argument);
}

TEST(Scale16To8, RoundsToNearest) {
  EXPECT_EQ(Scale16To8(0), 0);
  EXPECT_EQ(Scale16To8(0xFFFF), 255);
  EXPECT_EQ(Scale16To8(0x8080), 128);
  EXPECT_EQ(Scale16To8(0x8000), 128);
  EXPECT_EQ(Scale16To8(0x7F7F), 127);
}

}  // namespace
