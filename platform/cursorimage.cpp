/*
 * Builds the built-in arrow pointer from a palette-indexed table, and blends any premultiplied
 * ARGB cursor picture into a target of three bytes per pixel. MousePointerArrow turns the index
 * table into ARGB pixels once and keeps the result. BlendCursor places a picture by its hot spot
 * relative to the target's origin, clips it to the target and composites it pixel by pixel.
 */
#include "platform/cursorimage.h"

#include <algorithm>

namespace quorel::platform {

// The sixteen colours of the arrow's picture (the usual 16-colour display palette).
const uint32_t kMousePointerPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

namespace {
// B black outline, W white body, T the background colour that (5, 2) holds.
constexpr uint8_t B = 0, W = 15, T = 6;
}  // namespace

const uint8_t kMousePointerIndices[kMousePointerWidth * kMousePointerHeight] = {
    B, T, T, T, T, T, T, T, T, T, T,  //
    B, B, T, T, T, T, T, T, T, T, T,  //
    B, W, B, T, T, T, T, T, T, T, T,  //
    B, W, W, B, T, T, T, T, T, T, T,  //
    B, W, W, W, B, T, T, T, T, T, T,  //
    B, W, W, W, W, B, T, T, T, T, T,  //
    B, W, W, W, W, W, B, T, T, T, T,  //
    B, W, W, W, W, W, W, B, T, T, T,  //
    B, W, W, W, W, W, W, W, B, T, T,  //
    B, W, W, W, W, W, W, W, W, B, T,  //
    B, W, W, W, W, W, W, W, W, W, B,  //
    B, W, W, W, W, W, W, B, B, B, B,  //
    B, W, W, W, B, W, W, B, T, T, T,  //
    B, W, W, B, B, W, W, B, T, T, T,  //
    B, W, B, T, T, B, W, W, B, T, T,  //
    B, B, T, T, T, B, W, W, B, T, T,  //
    B, T, T, T, T, T, B, W, W, B, T,  //
    T, T, T, T, T, T, B, W, W, B, T,  //
    T, T, T, T, T, T, T, B, B, T, T,  //
};

const CursorImage& MousePointerArrow() {
  // Built on the first call only; later calls return the same object. The hot spot stays at the
  // default (0, 0).
  static const CursorImage arrow = [] {
    CursorImage c;
    c.width = kMousePointerWidth;
    c.height = kMousePointerHeight;
    c.argb.resize(size_t(c.width) * c.height);
    // The transparent index is read from the table rather than named: offset 2 * 11 + 5 = 27 holds
    // T, so every T cell becomes 0 and every other index becomes fully opaque.
    const uint8_t transparent = kMousePointerIndices[2 * kMousePointerWidth + 5];
    for (size_t i = 0; i < c.argb.size(); ++i) {
      const uint8_t index = kMousePointerIndices[i];
      c.argb[i] = index == transparent ? 0 : 0xFF000000u | kMousePointerPalette[index];
    }
    return c;
  }();
  return arrow;
}

void BlendCursor(const PixelTarget& pixels, Point origin, const CursorImage& cursor, Point pointer) {
  // A picture whose pixel list is shorter than width x height is not drawn at all.
  if (cursor.argb.size() < size_t(cursor.width) * size_t(cursor.height)) return;
  // The cursor's top-left corner relative to the target's.
  const int left = pointer.x - cursor.hotX - origin.x;
  const int top = pointer.y - cursor.hotY - origin.y;
  // Clips the cursor to the target. For example, with left = -3, a cursor 11 wide and a target 100
  // wide, x0 = 3 and x1 = 11; with left = 95, x1 = min(11, 5) = 5. When the cursor lies wholly
  // outside, x1 <= x0 and nothing is drawn.
  const int x0 = std::max(0, -left), x1 = std::min(cursor.width, pixels.width - left);
  const int y0 = std::max(0, -top), y1 = std::min(cursor.height, pixels.height - top);
  for (int y = y0; y < y1; ++y) {
    const uint32_t* src = cursor.argb.data() + size_t(y) * cursor.width;
    uint8_t* dst = pixels.Row(top + y) + size_t(left) * 3;
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = p >> 24;
      if (a == 0) continue;
      uint8_t* d = dst + size_t(x) * 3;
      const uint32_t keep = 255 - a;
      // Premultiplied "over": source colour plus the destination weighted by what the source leaves.
      d[0] = uint8_t(std::min<uint32_t>(255, (p & 0xFF) + (d[0] * keep + 127) / 255));
      d[1] = uint8_t(std::min<uint32_t>(255, ((p >> 8) & 0xFF) + (d[1] * keep + 127) / 255));
      d[2] = uint8_t(std::min<uint32_t>(255, ((p >> 16) & 0xFF) + (d[2] * keep + 127) / 255));
    }
  }
}

}  // namespace quorel::platform
