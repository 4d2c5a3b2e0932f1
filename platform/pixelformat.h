#pragma once
// How a screen keeps its pixels in memory, and turning rows of such pixels into the image model's true
// colour (blue, green, red bytes). Screens keep pixels of 8, 16, 24 or 32 bits in either byte order;
// their colours come either from bit masks (true colour) or from a palette indexed by the pixel value
// (8-bit palette displays). Colours of fewer than 8 bits are scaled to 0-255 rounding down, as other
// X screen-capture tools read them, so a 5-bit 31 is 255 and 16 is 131.
#include <cstdint>
#include <vector>

namespace quorel::platform {

struct ScreenPixelFormat {
  int bitsPerPixel = 32;   // 8, 16, 24 or 32
  bool msbFirst = false;   // the most significant byte of a pixel comes first
  uint32_t redMask = 0xFF0000;
  uint32_t greenMask = 0x00FF00;
  uint32_t blueMask = 0x0000FF;
  // Palette displays: the colour of each pixel value as 0xRRGGBB (masks then unused). Values past its
  // end are black.
  std::vector<uint32_t> palette;

  bool UsesPalette() const { return !palette.empty(); }
};

// Converts rows of a screen image into blue-green-red rows, one format at a time; building it once
// prepares the lookup tables a row needs.
class ScreenRowConverter {
public:
  // Throws std::invalid_argument for a pixel size it cannot read or masks that are all zero.
  explicit ScreenRowConverter(const ScreenPixelFormat& format);
  // Converts Width pixels from Source into Bgr (3 x Width bytes).
  void Convert(const uint8_t* source, uint8_t* bgr, int width) const;

private:
  enum class Path { Bgrx32, Rgb565, Palette8, Generic };
  struct Channel {
    int shift = 0;
    uint32_t max = 0;  // the channel's largest value after the shift
  };
  uint32_t ReadPixel(const uint8_t* p) const;
  static uint8_t Scale(uint32_t value, uint32_t max) { return uint8_t(uint64_t(value) * 255 / max); }

  ScreenPixelFormat format_;
  Path path_ = Path::Generic;
  Channel red_, green_, blue_;
  std::vector<uint8_t> lookup_;  // Rgb565: 32 + 64 scaled values; Palette8: 256 x (b, g, r)
};

// The 8-bit value nearest to a 16-bit colour component (as X hands out palette colours).
inline uint8_t Scale16To8(uint16_t c) { return uint8_t((uint32_t(c) * 255 + 32767) / 65535); }

}  // namespace quorel::platform
