// Drawing a pointer picture into a screen copy: premultiplied blending, clipping at every edge of the
// target, and the program's own arrow.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cursorimage.h"
#include "platform/keys.h"

using namespace quorel::platform;

namespace {

// A top-down buffer of three bytes a pixel with no row padding. Every byte starts at fill, so any
// pixel the blend leaves alone still reads as fill.
struct TopDown {
  int width, height;
  std::vector<uint8_t> bits;
  TopDown(int w, int h, uint8_t fill) : width(w), height(h), bits(size_t(w) * h * 3, fill) {}
  PixelTarget Target() { return {bits.data(), width * 3, width, height}; }
  // Returns the pixel's three bytes. The checks below read byte 2 as red and byte 0 as blue, so
  // the order is blue, green, red.
  const uint8_t* At(int x, int y) const { return bits.data() + (size_t(y) * width + x) * 3; }
};

TEST(BlendCursor, PremultipliedOverWithHotSpot) {
  CursorImage c;
  c.width = 2;
  c.height = 1;
  c.hotX = 1;
  c.hotY = 0;
  // Opaque red, then half-transparent white premultiplied (0x80 alpha, 0x80 colour).
  c.argb = {0xFFFF0000u, 0x80808080u};
  TopDown img(4, 2, 100);
  // The cursor's left edge lands at pointer minus origin minus hot spot, 12 - 10 - 1 = 1, and its
  // row at 21 - 20 - 0 = 1.
  BlendCursor(img.Target(), {10, 20}, c, {12, 21});  // hot spot at target (2, 1): cursor spans x 1..2
  EXPECT_EQ(img.At(1, 1)[2], 255);  // red
  EXPECT_EQ(img.At(1, 1)[0], 0);
  // 0x80 + 100 * (255 - 128) / 255 = 128 + 50 = 178.
  EXPECT_EQ(img.At(2, 1)[0], 178);
  EXPECT_EQ(img.At(0, 1)[0], 100);
  EXPECT_EQ(img.At(2, 0)[0], 100);
}

TEST(BlendCursor, ClipsAtEveryEdge) {
  const CursorImage& arrow = MousePointerArrow();
  struct Case {
    Point pointer;
  } cases[] = {{{-5, -5}}, {{-10, 3}}, {{7, -18}}, {{8, 8}}, {{1000, 0}}, {{0, 1000}}, {{-11, -19}}};
  for (const Case& c : cases) {
    TopDown img(9, 9, 50);
    BlendCursor(img.Target(), {0, 0}, arrow, c.pointer);  // must not touch memory outside
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 9; ++x) {
        // The arrow's hot spot is (0, 0) and the origin is (0, 0), so target (x, y) shows arrow
        // pixel (x - pointer.x, y - pointer.y).
        const int cx = x - c.pointer.x, cy = y - c.pointer.y;
        const bool inside = cx >= 0 && cy >= 0 && cx < arrow.width && cy < arrow.height;
        const uint32_t a = inside ? arrow.argb[size_t(cy) * arrow.width + cx] >> 24 : 0;
        // Only pixels the arrow leaves fully transparent or never reaches are checked. Pointer
        // (-11, -19) puts the 11 x 19 arrow just past the top-left corner, so every pixel must
        // keep 50.
        if (a == 0) {
          ASSERT_EQ(img.At(x, y)[0], 50) << x << "," << y;
        }
      }
    }
  }
}

TEST(MousePointerArrow, IsElevenByNineteenWithTransparentBackgroundColour) {
  const CursorImage& arrow = MousePointerArrow();
  ASSERT_EQ(arrow.width, 11);
  ASSERT_EQ(arrow.height, 19);
  EXPECT_EQ(arrow.hotX, 0);
  EXPECT_EQ(arrow.hotY, 0);
  // Row 2, column 5 of the index table is taken as the background index. Every pixel with that
  // index must map to 0, and every other one to a colour with alpha 0xFF.
  const uint8_t background = kMousePointerIndices[2 * 11 + 5];
  int opaque = 0;
  for (int i = 0; i < 11 * 19; ++i) {
    const bool transparent = kMousePointerIndices[i] == background;
    EXPECT_EQ(arrow.argb[i] == 0, transparent) << i;
    if (!transparent) {
      ++opaque;
      EXPECT_EQ(arrow.argb[i] >> 24, 0xFFu);
    }
  }
  EXPECT_GT(opaque, 50);
  EXPECT_EQ(arrow.argb[0], 0xFF000000u);  // the black tip sits on the pointer
}

TEST(KeySymbols, TableCoversTheProgramsKeys) {
  struct Case {
    int key;
    uint32_t symbol;
  } cases[] = {
      {kKeyPrint, 0xff61}, {kKeyShift, 0xffe1}, {kKeyControl, 0xffe3}, {kKeyAlt, 0xffe9}, {kKeyF1, 0xffbe},
      {kKeyF12, 0xffc9},   {'A', 'a'},          {'Z', 'z'},            {'0', '0'},        {kKeyAltGr, 0xfe03},
      {kKeyPageDown, 0xff56}, {0, 0},           {'a', 0},              {124, 0},          {-1, 0},
  };
  // Letters map to their lowercase code. Keys without an entry, including lowercase 'a', 124, 0
  // and -1, map to 0.
  for (const Case& c : cases) EXPECT_EQ(KeySymbolOf(c.key), c.symbol) << c.key;
}

}  // namespace
