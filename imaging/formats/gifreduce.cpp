// Colour reduction for GIF frames. Only the plain copy (grNone) is here so far; the palettes, lookups and
// ditherers of the other reductions join this file.
#include "imaging/formats/gifreduce.h"

#include <vector>

namespace quorel {

std::unique_ptr<TDibGraphic> ReduceColors(const TDibGraphic& bitmap, TGIFColorReduction colorReduction,
                                          TGIFDitherMode, int, const TLogPalette*) {
  auto result = std::make_unique<TDibGraphic>();
  if (colorReduction != grNone) throw GIFException("Color reduction is not available");
  if (bitmap.IsEmpty()) return result;
  const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
  result->NewImage(width, height, ifTrueColor, nullptr, bitmap.XDpi(), bitmap.YDpi());
  for (int y = 0; y < height; ++y) ReadRowBgr(bitmap, y, result->ScanLine(y));
  return result;
}

const TLogPalette& WebPalette() {
  static const TLogPalette palette = [] {
    TLogPalette p;
    p.palVersion = 0x300;
    p.palNumEntries = 216;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          p.palPalEntry[36 * r + 6 * g + b] = TRGBQuad{uint8_t(51 * b), uint8_t(51 * g), uint8_t(51 * r), 0};
    return p;
  }();
  return palette;
}

}  // namespace quorel
