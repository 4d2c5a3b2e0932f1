#pragma once
// Copies of the screen. The screen is the whole root window, every monitor together; rectangles are in
// root coordinates and may reach past its edges, where the copy is black (a copy never fails for lying
// partly off screen).
//
// Pixels go straight into memory the caller owns (PixelTarget): rows of three bytes per pixel, blue,
// green, red, as the image model's true colour. The row stride may be negative, so a bottom-up image
// passes the address of its top row and minus its row size, and nothing is copied twice. Grabs run on
// the GUI thread.
#include <cstddef>
#include <cstdint>

#include "platform/geometry.h"

namespace quorel::platform {

struct PixelTarget {
  uint8_t* topRow = nullptr;  // first byte of the top row
  std::ptrdiff_t stride = 0;  // bytes from one row to the next one down (negative for bottom-up memory)
  int width = 0;
  int height = 0;

  uint8_t* Row(int y) const { return topRow + stride * y; }
};

class ScreenGrabber {
public:
  virtual ~ScreenGrabber() = default;

  // The whole root window, read afresh at each call (monitors come and go).
  virtual Rect ScreenRect() = 0;

  // Writes Rect of the screen into Pixels, whose width and height must be Rect's (else
  // std::invalid_argument). With WithCursor the mouse pointer is drawn in as the user sees it. An empty
  // rectangle writes nothing. False when the screen could not be read; the pixels are then black.
  virtual bool Grab(const Rect& rect, bool withCursor, const PixelTarget& pixels) = 0;
};

// Sets every pixel of Pixels to black.
void FillBlack(const PixelTarget& pixels);

// Throws std::invalid_argument unless Pixels is a usable target of Rect's size.
void CheckGrabTarget(const Rect& rect, const PixelTarget& pixels);

}  // namespace quorel::platform
