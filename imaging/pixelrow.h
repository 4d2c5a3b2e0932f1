#pragma once
// Pixel access specialised by bit count, for loops that walk an image row by row: the format is chosen
// once per image (WithPixelAccess) and the inner loop then calls inline routines that know the layout.
#include <cstdint>
#include <cstring>
#include <utility>

#include "imaging/dibgraphic.h"

namespace quorel {

template <int Bits>
struct TPixelAccess;

template <>
struct TPixelAccess<1> {
  static constexpr int kBits = 1;
  static uint32_t Get(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1u; }
  static void Set(uint8_t* row, int x, uint32_t v) {
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    if (v < 1) row[x >> 3] &= uint8_t(~bit);
    else row[x >> 3] |= bit;
  }
};

template <>
struct TPixelAccess<4> {
  static constexpr int kBits = 4;
  static uint32_t Get(const uint8_t* row, int x) { return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4); }
  static void Set(uint8_t* row, int x, uint32_t v) {
    uint8_t& b = row[x >> 1];
    if (x & 1) b = uint8_t((b & 0xF0) | (v & 0x0F));
    else b = uint8_t((b & 0x0F) | ((v & 0x0F) << 4));
  }
};

template <>
struct TPixelAccess<8> {
  static constexpr int kBits = 8;
  static uint32_t Get(const uint8_t* row, int x) { return row[x]; }
  static void Set(uint8_t* row, int x, uint32_t v) { row[x] = uint8_t(v); }
};

// True colour: the value has blue in bits 0-7, green in 8-15, red in 16-23 (the bytes in memory order).
template <>
struct TPixelAccess<24> {
  static constexpr int kBits = 24;
  static uint32_t Get(const uint8_t* row, int x) {
    const uint8_t* p = row + 3 * x;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  }
  static void Set(uint8_t* row, int x, uint32_t v) {
    uint8_t* p = row + 3 * x;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  }
};

// Calls f(TPixelAccess<bits>{}) for the image's bit count.
template <class F>
void WithPixelAccess(const TDibGraphic& image, F&& f) {
  switch (image.BitCount()) {
    case 1: f(TPixelAccess<1>{}); break;
    case 4: f(TPixelAccess<4>{}); break;
    case 8: f(TPixelAccess<8>{}); break;
    default: f(TPixelAccess<24>{}); break;
  }
}

// The raw pixel value that SetPixelColor(x, y, Color) stores in Image: the value itself for true colour,
// the nearest palette index otherwise.
inline uint32_t RawPixelForColor(TDibGraphic& image, TColor color) {
  if (image.ImageFormat() == ifTrueColor) return color & 0xFFFFFFu;
  return image.PaletteConverter()->Lookup(color);
}

// Writes Width pixels of blue, green, red bytes into row Y of Image: straight into a true-colour row, as the
// nearest palette entries (SetPixelColor's lookup) otherwise. The counterpart of ReadRowBgr.
inline void WriteRowBgr(TDibGraphic& image, int y, const uint8_t* bgr) {
  const int w = image.GetWidth();
  uint8_t* row = image.ScanLine(y);
  if (image.ImageFormat() == ifTrueColor) {
    std::memcpy(row, bgr, size_t(3) * size_t(w));
    return;
  }
  TRgbToPaletteConverter& palette = *image.PaletteConverter();
  WithPixelAccess(image, [&](auto pixels) {
    using P = decltype(pixels);
    for (int x = 0; x < w; ++x, bgr += 3) P::Set(row, x, palette.Lookup(RGB(bgr[2], bgr[1], bgr[0])));
  });
}

}  // namespace quorel
