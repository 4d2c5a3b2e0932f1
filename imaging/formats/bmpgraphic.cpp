/*
 * Reads a BMP by trying the codec first and falling back to the library's own reader when the
 * codec raises anything other than EPictureTooLarge, then applies a resolution taken from the raw
 * file header. Writing needs no codec: a 54-byte file and info header filled from the image's
 * BitmapInfo, then the palette and the pixel bytes exactly as stored.
 */
#include "imaging/formats/bmpgraphic.h"

#include "imaging/formats/bmpreader.h"
#include "imaging/formats/formaterrors.h"
#include "imaging/formats/littleendian.h"
#include "imaging/formats/oscodec.h"
#include "imaging/registry.h"

namespace quorel {

void TBitmapGraphic::ReadImage(TStream& stream, int) {
  ReadFromStart(stream, [this](TStream& s) {
    // The resolution (biXPelsPerMeter, biYPelsPerMeter) exists only in headers of 40 bytes or more.
    uint8_t head[46] = {};
    int32_t xPels = 0, yPels = 0;
    // The 46 bytes reach the end of biYPelsPerMeter at offset 42. A short read, a missing "BM" or
    // a header under 40 bytes leaves both values zero.
    if (s.Read(head, sizeof head) == int64_t(sizeof head) && head[0] == 'B' && head[1] == 'M' &&
        static_cast<int32_t>(GetLE32(head + 14)) >= 40) {
      xPels = static_cast<int32_t>(GetLE32(head + 38));
      yPels = static_cast<int32_t>(GetLE32(head + 42));
    }
    // The probe above moved the position, and the codec must start at the file's first byte.
    s.SetPosition(0);
    try {
      // "inv" keeps a 1-bit palette in file order, so the pixels keep their colours.
      CodecReadImage(s, *this, "File.bmp", "inv");
    } catch (const EPictureTooLarge&) {
      // A picture over the pixel budget is passed on at once, so the fallback reader never tries
      // to allocate it.
      throw;
    } catch (const Exception&) {
      s.SetPosition(0);
      ReadBitmapFile(s, *this);
    }
    // Both readers make the image with their own resolution, so the header's values are applied
    // afterwards and override it.
    SetXDpi(PelsPerMeterToDpi(xPels));
    SetYDpi(PelsPerMeterToDpi(yPels));
  });
}

void TBitmapGraphic::SaveToStream(TStream& stream) {
  if (IsEmpty()) throw EOstrivoError(kImageIsEmpty);
  const TBitmapInfoHeader& h = BitmapInfo().bmiHeader;
  // A true-colour image writes no palette. For 256 entries, offBits is 54 + 1024 = 1078.
  const int entries = ImageFormat() == ifTrueColor ? 0 : GetLogPalette()->palNumEntries;
  const uint32_t offBits = 54 + 4 * uint32_t(entries);
  uint8_t head[54] = {};
  PutLE16(head, 0x4D42);
  // The file size is the headers, then the palette, then biSizeImage bytes of pixels.
  PutLE32(head + 2, offBits + h.biSizeImage);
  PutLE32(head + 10, offBits);
  PutLE32(head + 14, h.biSize);
  PutLE32(head + 18, uint32_t(h.biWidth));
  PutLE32(head + 22, uint32_t(h.biHeight));
  PutLE16(head + 26, h.biPlanes);
  PutLE16(head + 28, h.biBitCount);
  PutLE32(head + 30, h.biCompression);
  PutLE32(head + 34, h.biSizeImage);
  PutLE32(head + 38, uint32_t(h.biXPelsPerMeter));
  PutLE32(head + 42, uint32_t(h.biYPelsPerMeter));
  PutLE32(head + 46, h.biClrUsed);
  PutLE32(head + 50, h.biClrImportant);
  stream.WriteBuffer(head, sizeof head);
  if (entries) stream.WriteBuffer(GetLogPalette()->palPalEntry, 4 * int64_t(entries));
  if (h.biSizeImage) stream.WriteBuffer(Bits(), h.biSizeImage);
}

void RegisterBitmapFormatIfMissing() {
  if (GraphicClassForFile("*.BMP")) return;
  // Any picture class registered for BMP is removed first, so TBitmapGraphic becomes the only
  // class for the extension.
  if (TGraphicClass framework = PictureClassForFile("*.BMP")) UnregisterGraphicClass(framework);
  RegisterGraphicFormat("BMP", "Bitmap file", ClassOf<TBitmapGraphic>());
}

}  // namespace quorel
