/*
 * Grabber helpers that reach every row through Row, so bottom-up targets with a negative stride
 * work unchanged.
 */
#include "platform/screengrabber.h"

#include <cstring>
#include <stdexcept>

namespace quorel::platform {

void FillBlack(const PixelTarget& pixels) {
  for (int y = 0; y < pixels.height; ++y) std::memset(pixels.Row(y), 0, size_t(pixels.width) * 3);
}

void CheckGrabTarget(const Rect& rect, const PixelTarget& pixels) {
  // An empty rectangle passes before any target check, so a null target is accepted for it.
  if (rect.IsEmpty()) return;
  if (pixels.width != rect.Width() || pixels.height != rect.Height())
    throw std::invalid_argument("grab target size differs from the rectangle");
  // The stride's magnitude must hold a whole row: width 100 needs at least 300 bytes.
  if (!pixels.topRow || (pixels.stride >= 0 ? pixels.stride : -pixels.stride) < std::ptrdiff_t(pixels.width) * 3)
    throw std::invalid_argument("grab target rows are too short");
}

}  // namespace quorel::platform
