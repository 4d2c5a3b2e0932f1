#pragma once
// A small bitmap for direct pixel work: the editor's rotation, wave, blur and fast resizers walk its rows
// without any call per pixel. The bitmap owns its pixel memory, stored top-down (row 0 first), each row
// BWidth bytes long (a multiple of four); 1, 4, 8, 16, 24 and 32 bits per pixel. 16- and 32-bit pixels
// carry a channel layout (BitFormat 555, 565 or 888) with its masks and shifts; 8 bits and less carry a
// 256-entry colour table in the DIB byte order (blue, green, red, 0).
//
// The class is a value: copies are deep, and nothing here touches a display (drawing is the Qt side's,
// editor/fastimg.h). No routine keeps state between calls.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorel {

// A 24-bit pixel, and a 32-bit pixel (also the layout of a colour-table entry), in memory order.
struct TFColor {
  uint8_t b, g, r;
};
struct TFColorA {
  uint8_t b, g, r, a;
};

// The header the bitmap describes itself with (the 40-byte DIB info header); its height is negative,
// as the rows are top-down.
struct TFastDIBInfo {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;  // 3 (bit fields) for 16 and 32 bits, else 0
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// The channel-layout code of a 16- or 32-bit bitmap counted from its masks: red × 100 + green × 10 +
// blue bits (each the number of contiguous one bits); 0 when a mask is 0.
int MaskFormat(uint32_t rMask, uint32_t gMask, uint32_t bMask);

// The 16-bit layout of the screen: 555 on a 15-bit display, 565 otherwise.
int ScreenFormat16();

class TFastDIB {
public:
  // Layout limits: the pixel memory of one bitmap stays within 1 GiB, as the image model's own limit.
  static constexpr int64_t kMaxBytes = int64_t(1) << 30;

  TFastDIB() = default;

  // Sizes the bitmap. Nothing happens when all four equal the current values (the pixels are kept);
  // otherwise the old pixels are dropped and the new ones are 0. A negative Height counts as its
  // absolute value; Bpp 0 means the screen's bits per pixel; BitFormat 0 means the screen's 16-bit
  // layout for 16 bits and 888 for 32. SetSize(0, 0, 0, 0) empties the bitmap. Raises Exception
  // "Invalid bitmap size" for a negative width, an unknown bit count or layout, or more than kMaxBytes.
  void SetSize(int width, int height, int bitFormat, int bpp);
  void Clear() { SetSize(0, 0, 0, 0); }

  // Swaps row i with row AbsHeight − 1 − i.
  void FlipVertical();
  // Fills every pixel byte (padding included) with Value.
  void Fill(uint8_t value);

  int Width() const { return info_.biWidth; }
  int AbsHeight() const { return absHeight_; }
  int Bpp() const { return info_.biBitCount; }
  int BWidth() const { return bWidth_; }
  int Gap() const { return gap_; }
  int BitFormat() const { return bitFormat_; }
  bool Empty() const { return info_.biWidth <= 0 || absHeight_ <= 0; }
  const TFastDIBInfo& Info() const { return info_; }
  int64_t ImageSize() const { return int64_t(bWidth_) * absHeight_; }

  uint8_t* Bits() { return bits_.data(); }
  const uint8_t* Bits() const { return bits_.data(); }
  uint8_t* Scanlines(int y) { return bits_.data() + size_t(y) * size_t(bWidth_); }
  const uint8_t* Scanlines(int y) const { return bits_.data() + size_t(y) * size_t(bWidth_); }
  uint16_t* Pixels16(int y) { return reinterpret_cast<uint16_t*>(Scanlines(y)); }
  TFColor* Pixels24(int y) { return reinterpret_cast<TFColor*>(Scanlines(y)); }
  TFColorA* Pixels32(int y) { return reinterpret_cast<TFColorA*>(Scanlines(y)); }

  // The colour table (256 entries; meaningful for 8 bits and less).
  std::array<TFColorA, 256>& Colors() { return colors_; }
  const std::array<TFColorA, 256>& Colors() const { return colors_; }

  uint32_t RMask() const { return rMask_; }
  uint32_t GMask() const { return gMask_; }
  uint32_t BMask() const { return bMask_; }
  // Shifts between 8-bit channels and packed 16-bit pixels: 8 − blue bits, 8 − green bits, blue
  // bits, 8 − red bits, blue + green bits.
  uint8_t BShr() const { return bShr_; }
  uint8_t GShr() const { return gShr_; }
  uint8_t GShl() const { return gShl_; }
  uint8_t RShr() const { return rShr_; }
  uint8_t RShl() const { return rShl_; }

private:
  TFastDIBInfo info_;
  int bWidth_ = 0;
  int absHeight_ = 0;
  int gap_ = 0;
  int bitFormat_ = 0;
  uint32_t rMask_ = 0, gMask_ = 0, bMask_ = 0;
  uint8_t bShr_ = 0, gShr_ = 0, gShl_ = 0, rShr_ = 0, rShl_ = 0;
  std::array<TFColorA, 256> colors_{};
  std::vector<uint8_t> bits_;
};

// Raises Exception "Bitmaps differ in bit depth" unless both have the same bits per pixel: the pixel
// loops copy whole pixels of the destination's size from the source.
void CheckSameDepth(const TFastDIB& src, const TFastDIB& dst);

// The masks of a BitFormat code (digits red, green, blue bits) at 16 or 32 bits per pixel.
void MasksOfFormat(int bitFormat, int bpp, uint32_t* rMask, uint32_t* gMask, uint32_t* bMask);

}  // namespace quorel
