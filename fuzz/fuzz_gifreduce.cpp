// Colour reduction on hostile pictures: the first byte chooses the reduction (bits 0-3), the dither mode
// (bits 4-6) and the octree size (bit 7: 3 bits, else 8); the rest is a BMP file. Every reduction's picture
// indexes only its own palette, and saved as a GIF it reads back to the same indices and colours.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/streams.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/formats/gifimage.h"
#include "imaging/formats/gifreduce.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto reduction = static_cast<TGIFColorReduction>((data[0] & 15) % 10);
  const auto dither = static_cast<TGIFDitherMode>(((data[0] >> 4) & 7) % 7);
  const int bits = (data[0] & 0x80) ? 3 : 8;
  TBitmapGraphic picture;
  try {
    TMemoryStream in(data + 1, size - 1);
    picture.LoadFromStream(in);
  } catch (const Exception&) {
    return 0;
  }
  // Large pictures are legal but only make the fuzzer slow.
  if (picture.IsEmpty() || int64_t(picture.GetWidth()) * picture.GetHeight() > (1 << 16)) return 0;
  // grPalette maps onto the picture's own palette, or onto a few fixed colours.
  TLogPalette custom{};
  if (picture.BitCount() <= 8) {
    custom = *picture.GetLogPalette();
  } else {
    custom.palVersion = 0x300;
    custom.palNumEntries = 5;
    const TRGBQuad fixed[5] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    for (int i = 0; i < 5; ++i) custom.palPalEntry[i] = fixed[i];
  }
  std::unique_ptr<TDibGraphic> reduced;
  try {
    reduced = ReduceColors(picture, reduction, dither, bits, &custom);
  } catch (const GIFException&) {
    return 0;  // a picture whose colours do not fit without reduction (grNone)
  }
  if (!reduced || reduced->GetWidth() != picture.GetWidth() || reduced->GetHeight() != picture.GetHeight()) std::abort();
  if (reduction == grNone && reduced->BitCount() > 8) return 0;
  if (reduced->BitCount() != 8) std::abort();
  const int colours = reduced->GetLogPalette()->palNumEntries;
  for (int y = 0; y < reduced->GetHeight(); ++y)
    for (int x = 0; x < reduced->GetWidth(); ++x)
      if (reduced->ScanLine(y)[x] >= colours) std::abort();

  // Saved as a GIF frame and read back.
  TGIFImage gif;
  TMemoryStream out;
  try {
    gif.Add(reduced.get());
    gif.SaveToStream(out);
  } catch (const Exception&) {
    std::abort();
  }
  TGIFImage again;
  out.SetPosition(0);
  try {
    again.LoadFromStream(out);
  } catch (const Exception&) {
    std::abort();
  }
  if (again.Images.Count() != 1) std::abort();
  const TGIFSubImage& frame = *again.Images[0];
  if (frame.Width() != reduced->GetWidth() || frame.Height() != reduced->GetHeight()) std::abort();
  const TRGBQuad* palette = reduced->GetLogPalette()->palPalEntry;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) {
      const uint8_t index = reduced->ScanLine(y)[x];
      if (frame.Data()[int64_t(y) * frame.Width() + x] != index) std::abort();
      const TGIFColor& c = frame.ActiveColorMap().Entry(index);
      if (c.Red != palette[index].rgbRed || c.Green != palette[index].rgbGreen || c.Blue != palette[index].rgbBlue)
        std::abort();
    }
  return 0;
}
