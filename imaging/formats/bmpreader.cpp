#include "imaging/formats/bmpreader.h"

#include <bit>
#include <vector>

#include "imaging/formats/littleendian.h"

namespace quorel {
namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }


void ReadAt(TStream& s, int64_t pos, void* buffer, int64_t count) {
  if (s.Seek(pos, TSeekOrigin::soBeginning) != pos || s.Read(buffer, count) != count) Invalid();
}

// One colour channel given by a bit mask, widened to eight bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    max = m >> shift;
    // A mask whose bits are not contiguous is not a channel.
    if ((max & (max + 1)) != 0) Invalid();
  }
  uint8_t Get(uint32_t pixel) const {
    if (!max) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

}  // namespace

void ReadBitmapFile(TStream& stream, TDibGraphic& image) {
  const int64_t fileSize = stream.Size();
  uint8_t fh[18];
  ReadAt(stream, 0, fh, sizeof fh);
  if (GetLE16(fh) != 0x4D42) Invalid();
  const uint32_t dataOffset = GetLE32(fh + 10);
  const uint32_t cbFix = GetLE32(fh + 14);

  int64_t width, height;
  int bits;
  uint32_t compression = 0, colorsUsed = 0;
  int entrySize = 4;
  if (cbFix == 12) {
    uint8_t ih[8];
    ReadAt(stream, 18, ih, sizeof ih);
    width = GetLE16(ih);
    height = GetLE16(ih + 2);
    if (GetLE16(ih + 4) != 1) Invalid();
    bits = GetLE16(ih + 6);
    entrySize = 3;
  } else {
    if (cbFix < 16 || cbFix > 1024) Invalid();
    uint8_t ih[40] = {};
    ReadAt(stream, 18, ih, std::min<uint32_t>(cbFix, 40) - 4);
    width = static_cast<int32_t>(GetLE32(ih));
    height = static_cast<int32_t>(GetLE32(ih + 4));
    if (GetLE16(ih + 8) != 1) Invalid();
    bits = GetLE16(ih + 10);
    if (cbFix > 16) compression = GetLE32(ih + 12);
    if (cbFix > 32) colorsUsed = GetLE32(ih + 28);
  }
  // Negative height: the first stored row is the top one.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width < 1 || height < 1 || width > 0x7FFFFFFF / 32 || height > 0x7FFFFFFF) Invalid();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Invalid();
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) Invalid();

  const int64_t stride = DibRowStride(width, bits);
  if (stride * height > kMaxImageBytes || int64_t(dataOffset) + stride * height > fileSize) Invalid();

  // Bit-field masks follow a 40-byte header, and sit inside the larger ones, at file offset 54 either way.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  int64_t paletteAt = 14 + cbFix;
  if (compression == 3) {
    uint8_t m[12];
    ReadAt(stream, 54, m, sizeof m);
    for (int i = 0; i < 3; ++i) masks[i] = GetLE32(m + 4 * i);
    if (cbFix == 40) paletteAt += 12;
  }

  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    const uint32_t count = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
    std::vector<uint8_t> raw(size_t(count) * entrySize);
    ReadAt(stream, paletteAt, raw.data(), int64_t(raw.size()));
    TRGBQuad entries[256] = {};
    for (uint32_t i = 0; i < count; ++i)
      entries[i] = TRGBQuad{raw[i * entrySize], raw[i * entrySize + 1], raw[i * entrySize + 2], 0};
    // The palette keeps its full size; entries past the file's count are zero.
    const TLogPalette palette = MakeLogPalette(entries, int(full));
    const TImageFormat format = bits == 1 ? ifBlackWhite : bits == 4 ? ifColor16 : ifColor256;
    image.NewImage(int(width), int(height), format, &palette, 0, 0);
  } else {
    image.NewImage(int(width), int(height), ifTrueColor, nullptr, 0, 0);
  }

  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  for (int64_t i = 0; i < height; ++i) {
    ReadAt(stream, int64_t(dataOffset) + i * stride, row.data(), stride);
    // File row i is the bottom row of a bottom-up file and the top row of a top-down one.
    uint8_t* dst = image.ScanLine(int(topDown ? i : height - 1 - i));
    if (bits <= 8 || bits == 24) {
      std::copy_n(row.data(), image.RowStride(), dst);
      continue;
    }
    for (int64_t x = 0; x < width; ++x) {
      const uint32_t pixel = bits == 16 ? GetLE16(row.data() + 2 * x) : GetLE32(row.data() + 4 * x);
      dst[3 * x] = blue.Get(pixel);
      dst[3 * x + 1] = green.Get(pixel);
      dst[3 * x + 2] = red.Get(pixel);
    }
  }
}

}  // namespace quorel
