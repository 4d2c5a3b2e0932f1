/*
 * Sizes, flips and fills TFastDIB and converts between channel-layout codes and their masks.
 * SetSize first turns Bpp 0 and BitFormat 0 into screen-derived values, then validates the size
 * and layout. It then allocates zeroed rows and sets the header, row stride, padding gap, masks
 * and shifts together, so these fields always describe the current pixel memory. MasksOfFormat and
 * MaskFormat undo each other for 555, 565 and 888, which lets the file reader check bit-field
 * masks.
 */
#include "editor/core/fastdib.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/exceptions.h"
#include "platform/displayinfo.h"

namespace quorel {

namespace {

// Bits per pixel the screen stores: X keeps 24-bit visuals in 32-bit pixels.
int ScreenBpp() {
  // Depths round up to a stored size: a 15-bit display gives 16, and a 24-bit one gives 32.
  const int depth = platform::GetDisplayInfo().colorDepth;
  if (depth <= 1) return 1;
  if (depth <= 4) return 4;
  if (depth <= 8) return 8;
  if (depth <= 16) return 16;
  return 32;
}

bool KnownBpp(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// Number of contiguous one bits from the mask's lowest set bit.
int ContiguousBits(uint32_t mask) { return mask ? std::countr_one(mask >> std::countr_zero(mask)) : 0; }

[[noreturn]] void InvalidSize() { throw Exception("Invalid bitmap size"); }

}  // namespace

// 565 masks 0xF800, 0x07E0 and 0x001F have runs of 5, 6 and 5 bits, which gives 565. Only the
// lowest run of each mask is counted.
int MaskFormat(uint32_t rMask, uint32_t gMask, uint32_t bMask) {
  if (!rMask || !gMask || !bMask) return 0;
  return ContiguousBits(rMask) * 100 + ContiguousBits(gMask) * 10 + ContiguousBits(bMask);
}

int ScreenFormat16() { return platform::GetDisplayInfo().colorDepth == 15 ? 555 : 565; }

void MasksOfFormat(int bitFormat, int bpp, uint32_t* rMask, uint32_t* gMask, uint32_t* bMask) {
  // For 555 at 16 bits, the blue mask is 0xFFFF >> 11 = 0x1F, green is (0xFFFF >> 6) without blue
  // = 0x3E0, and red is (0xFFFF >> 1) without both = 0x7C00.
  const int r = bitFormat / 100, g = bitFormat / 10 % 10, b = bitFormat % 10;
  const uint64_t full = bpp == 32 ? 0xFFFFFFFFull : 0xFFFFull;
  *bMask = uint32_t(full >> (bpp - b));
  *gMask = uint32_t(full >> (bpp - b - g)) & ~*bMask;
  *rMask = uint32_t(full >> (bpp - b - g - r)) & ~(*bMask | *gMask);
}

void CheckSameDepth(const TFastDIB& src, const TFastDIB& dst) {
  if (src.Bpp() != dst.Bpp()) throw Exception("Bitmaps differ in bit depth");
}

void TFastDIB::SetSize(int width, int height, int bitFormat, int bpp) {
  if (bpp == 0) bpp = ScreenBpp();
  if (bpp == 16)
    bitFormat = bitFormat == 0 ? ScreenFormat16() : bitFormat;
  else if (bpp == 32)
    bitFormat = bitFormat == 0 ? 888 : bitFormat;
  else
    bitFormat = 0;
  const int absHeight = height < 0 ? -height : height;
  // This compares the normalised layout, so asking again with zeros for an unchanged bitmap keeps
  // its pixels.
  if (width == Width() && absHeight == absHeight_ && bitFormat == bitFormat_ && bpp == Bpp()) return;
  // INT32_MIN has no positive counterpart.
  if (width < 0 || height == INT32_MIN || !KnownBpp(bpp)) InvalidSize();
  if ((bpp == 16 && bitFormat != 555 && bitFormat != 565) || (bpp == 32 && bitFormat != 888)) InvalidSize();
  // Rows are padded to 32 bits: width 3 at 24 bits gives (72 + 31) & ~31 = 96 bits, which is 12
  // bytes.
  const int64_t bWidth = ((int64_t(bpp) * width + 31) & ~int64_t(31)) / 8;
  if (bWidth * absHeight > kMaxBytes || bWidth > INT32_MAX) InvalidSize();

  // The allocation comes before any field changes, so a failed allocation leaves the old bitmap
  // whole.
  std::vector<uint8_t> bits(size_t(bWidth * absHeight));  // zero-filled before anything is dropped
  info_ = TFastDIBInfo{};
  info_.biWidth = width;
  info_.biHeight = -absHeight;
  info_.biBitCount = uint16_t(bpp);
  info_.biCompression = (bpp == 16 || bpp == 32) ? 3 : 0;
  info_.biSizeImage = uint32_t(bWidth * absHeight);
  absHeight_ = absHeight;
  bWidth_ = int(bWidth);
  // The gap counts the padding bytes after a row's pixels: width 3 at 24 bits leaves 12 − 9 = 3.
  gap_ = bpp >= 8 ? int(bWidth - int64_t(width) * (bpp / 8)) : bpp ? int(bWidth - width / (8 / bpp)) : 0;
  bitFormat_ = bitFormat;
  rMask_ = gMask_ = bMask_ = 0;
  bShr_ = gShr_ = gShl_ = rShr_ = rShl_ = 0;
  if (bitFormat) {
    MasksOfFormat(bitFormat, bpp, &rMask_, &gMask_, &bMask_);
    const int r = bitFormat / 100, g = bitFormat / 10 % 10, b = bitFormat % 10;
    // For 565 the shifts are 3, 2, 5, 3 and 11.
    bShr_ = uint8_t(8 - b);
    gShr_ = uint8_t(8 - g);
    gShl_ = uint8_t(b);
    rShr_ = uint8_t(8 - r);
    rShl_ = uint8_t(b + g);
  }
  bits_ = std::move(bits);
}

void TFastDIB::FlipVertical() {
  std::vector<uint8_t> row(static_cast<size_t>(bWidth_));
  // With an odd height the middle row stays, and one row buffer is enough for every swap.
  for (int i = 0, j = absHeight_ - 1; i < j; ++i, --j) {
    std::memcpy(row.data(), Scanlines(i), row.size());
    std::memcpy(Scanlines(i), Scanlines(j), row.size());
    std::memcpy(Scanlines(j), row.data(), row.size());
  }
}

void TFastDIB::Fill(uint8_t value) { std::fill(bits_.begin(), bits_.end(), value); }

}  // namespace quorel
