#pragma once
// The mouse pointer as a picture, and drawing it into a screen copy. A pointer picture is premultiplied
// ARGB (alpha in the top byte, each colour already multiplied by alpha), as X hands out the current
// cursor, with the hot spot that sits on the pointer's position.
//
// Where the desktop cannot tell its cursor, the program draws its own "MOUSEPOINTER" arrow: an 11 x 19
// picture of 16 colours whose top-left corner sits on the pointer and whose colour at (5, 2) is
// transparent.
#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "platform/screengrabber.h"

namespace quorel::platform {

struct CursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<uint32_t> argb;  // width x height, top row first, premultiplied
};

// Blends Cursor over Pixels, which hold the screen area starting at Origin (root coordinates), with the
// cursor's hot spot on Pointer. Parts outside Pixels are left out.
void BlendCursor(const PixelTarget& pixels, Point origin, const CursorImage& cursor, Point pointer);

// The "MOUSEPOINTER" arrow as a pointer picture: hot spot (0, 0), transparent where the picture has the
// colour of its pixel (5, 2), opaque elsewhere.
const CursorImage& MousePointerArrow();

// The arrow's own data: 16-colour palette indices (top row first) and the palette as 0xRRGGBB.
constexpr int kMousePointerWidth = 11;
constexpr int kMousePointerHeight = 19;
extern const uint8_t kMousePointerIndices[kMousePointerWidth * kMousePointerHeight];
extern const uint32_t kMousePointerPalette[16];

}  // namespace quorel::platform
