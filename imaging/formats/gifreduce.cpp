/*
 * Reduces bitmaps to 256-colour palette images for GIF frames, and builds frames from a graphic
 * plus a transparency mask. ReduceColors picks a palette (one of the fixed ones, a caller's, or
 * one an octree quantiser builds from the bitmap), a lookup that maps a colour to an index of that
 * palette, and a ditherer. It then hands each row, as blue, green, red bytes, to the ditherer's
 * DitherRow, which writes indices into the result's scan line. Ditherers walk rows alternately
 * left to right and right to left, flipping direction in NextLine, and carry quantisation error
 * from pixel to pixel and row to row.
 */
#include "imaging/formats/gifreduce.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorel {
namespace {

// TRGBQuad stores blue, green, red, reserved in that order, so the arguments are reordered here
// and the reserved byte is zero.
constexpr TRGBQuad Quad(uint8_t r, uint8_t g, uint8_t b) { return TRGBQuad{b, g, r, 0}; }

// The stock colours of a palette display, red, green, blue.
constexpr uint8_t kStockColors[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// Sets only the version and the entry count, narrowed to 16 bits; the callers write the entries
// they need.
TLogPalette EmptyPalette(int count) {
  TLogPalette p;
  p.palVersion = 0x300;
  p.palNumEntries = static_cast<uint16_t>(count);
  return p;
}

// Holds the six fixed palettes, each filled once by the constructor below.
struct FixedPalettes {
  TLogPalette stock = EmptyPalette(20), halftone = EmptyPalette(256), webSafe = EmptyPalette(216),
              gray256 = EmptyPalette(256), gray4 = EmptyPalette(4), blackWhite = EmptyPalette(2);
  FixedPalettes() {
    for (int i = 0; i < 20; ++i) stock.palPalEntry[i] = Quad(kStockColors[i][0], kStockColors[i][1], kStockColors[i][2]);
    // Entry i takes i / 36 as its red level, i / 6 % 6 as green and i % 6 as blue, each level
    // times 51. For example, i = 215 gives levels 5, 5, 5, which is (255, 255, 255).
    for (int i = 0; i < 216; ++i)
      webSafe.palPalEntry[i] = Quad(uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51));
    // Halftone layout: entries 0-9 are the first ten stock colours, 10-225 the Web-safe cube,
    // 226-245 twenty greys, and 246-255 the last ten stock colours.
    for (int i = 0; i < 10; ++i) {
      halftone.palPalEntry[i] = stock.palPalEntry[i];
      halftone.palPalEntry[246 + i] = stock.palPalEntry[10 + i];
    }
    for (int i = 0; i < 216; ++i) halftone.palPalEntry[10 + i] = webSafe.palPalEntry[i];
    for (int i = 1; i <= 20; ++i) {
      // Greys run from round(255 / 21) = 12 up to round(20 * 255 / 21) = 243, so they stay
      // strictly between black and white.
      const auto v = static_cast<uint8_t>(std::lrint(i * 255.0 / 21));
      halftone.palPalEntry[225 + i] = Quad(v, v, v);
    }
    for (int i = 0; i < 256; ++i) gray256.palPalEntry[i] = Quad(uint8_t(i), uint8_t(i), uint8_t(i));
    const uint8_t levels[4] = {0, 128, 192, 255};
    for (int i = 0; i < 4; ++i) gray4.palPalEntry[i] = Quad(levels[i], levels[i], levels[i]);
    // Only entry 1 is written here; entry 0 stays as EmptyPalette left it.
    blackWhite.palPalEntry[1] = Quad(255, 255, 255);
  }
};

// A function-local static is built on the first call only, and concurrent first calls wait for it,
// as C++ guarantees.
const FixedPalettes& Fixed() {
  static const FixedPalettes p;
  return p;
}

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The Web-safe cube's index by table: each channel's level, (c + 3) div 51, times its place in the cube.
struct TWebPlaces {
  // Table slot c holds c's level already multiplied by its weight in the cube: 36 for red, 6 for
  // green, 1 for blue. The three table values for a pixel therefore add up to an index from 0 to
  // 215, in the same order as WebPalette.
  uint8_t red[256], green[256], blue[256];
  constexpr TWebPlaces() : red(), green(), blue() {
    for (int c = 0; c < 256; ++c) {
      // For example, c = 47 gives 50 / 51 = 0, c = 48 gives 1, and c = 255 gives 258 / 51 = 5.
      const int level = (c + 3) / 51;
      red[c] = static_cast<uint8_t>(36 * level);
      green[c] = static_cast<uint8_t>(6 * level);
      blue[c] = static_cast<uint8_t>(level);
    }
  }
};
// constexpr, so the tables are computed at compile time.
constexpr TWebPlaces kWebPlaces;

#if defined(__x86_64__)
// The Web-safe cube's indices of Count blue, green, red pixels, 16 at a time with SSSE3: the channels
// are sorted out of 48 bytes by byte shuffles, and each level is (c + 3) div 51, which for c + 3 below
// 259 equals the high half of (c + 3) * 1286. Answers how many pixels it did (a multiple of 16).
__attribute__((target("ssse3"))) int WebIndicesSsse3(const uint8_t* bgr, uint8_t* indices, int count) {
  // Lane values of -1 have the high bit set, which makes the byte shuffle write zero there. The
  // three partial results for a channel can therefore be ORed together. Blue bytes sit at offsets
  // 0, 3, ..., 45 of the 48: six of them in a, five in b (local 2-14) and five in c (local 1-13).
  const __m128i blueA = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i blueB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i blueC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i greenA = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i greenB = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i greenC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i redA = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i redB = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i redC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  const __m128i zero = _mm_setzero_si128(), three = _mm_set1_epi16(3), scale = _mm_set1_epi16(1286);
  const __m128i six = _mm_set1_epi16(6), thirtySix = _mm_set1_epi16(36);
  // Widens to 16 bits, adds 3, and keeps the high half of the product with 1286. For example, c =
  // 48 gives 51 * 1286 = 65586, whose high half is 1, and c = 255 gives 258 * 1286 = 331788, whose
  // high half is 5.
  auto level = [&](__m128i bytes16) { return _mm_mulhi_epu16(_mm_add_epi16(bytes16, three), scale); };
  int x = 0;
  // Only whole groups of 16 pixels (48 bytes) are loaded, so no load reaches past the Count
  // pixels.
  for (; x + 16 <= count; x += 16, bgr += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 32));
    const __m128i blue = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, blueA), _mm_shuffle_epi8(b, blueB)),
                                      _mm_shuffle_epi8(c, blueC));
    const __m128i green = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, greenA), _mm_shuffle_epi8(b, greenB)),
                                       _mm_shuffle_epi8(c, greenC));
    const __m128i red = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, redA), _mm_shuffle_epi8(b, redB)),
                                     _mm_shuffle_epi8(c, redC));
    // Unpacking against zero widens pixels 0-7 (low) or 8-15 (high) to 16 bits. The largest sum,
    // 36 * 5 + 6 * 5 + 5 = 215, fits in a byte, so the saturating pack leaves every index
    // unchanged.
    auto half = [&](auto unpack) {
      return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(level(unpack(red, zero)), thirtySix),
                                         _mm_mullo_epi16(level(unpack(green, zero)), six)),
                           level(unpack(blue, zero)));
    };
    const __m128i low = half([](__m128i v, __m128i z) { return _mm_unpacklo_epi8(v, z); });
    const __m128i high = half([](__m128i v, __m128i z) { return _mm_unpackhi_epi8(v, z); });
    _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + x), _mm_packus_epi16(low, high));
  }
  return x;
}
#endif

// Pixel X of a blue, green, red row as blue | green << 8 | red << 16, by one four-byte load: X must not
// be the row's last pixel.
inline uint32_t InnerBgr24(const uint8_t* row, int x) {
  uint32_t v;
  // The fourth byte loaded belongs to the next pixel, which is why X may not be the last pixel;
  // the mask drops that byte. memcpy allows an unaligned read.
  std::memcpy(&v, row + 3 * static_cast<size_t>(x), 4);
  return v & 0xFFFFFF;
}

// Pixel X of a blue, green, red row of Width pixels as blue | green << 8 | red << 16.
inline uint32_t Bgr24(const uint8_t* row, int x, int width) {
  // Only the last pixel is read byte by byte, so a read never goes beyond the row's three bytes
  // per pixel.
  if (x + 1 < width) return InnerBgr24(row, x);
  const uint8_t* p = row + 3 * static_cast<size_t>(x);
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

// Calls Visit(x, pixel) for each pixel of a blue, green, red row of Width pixels in the walking order
// of Direction (+1 left to right, -1 right to left), the pixel as by Bgr24.
template <class Visit>
inline void WalkRow(const uint8_t* row, int width, int direction, Visit&& visit) {
  // For a width of 1 the inner loop is skipped and only the last-pixel visit runs.
  const int last = width - 1;
  if (direction > 0) {
    for (int x = 0; x < last; ++x) visit(x, InnerBgr24(row, x));
    visit(last, Bgr24(row, last, width));
  } else {
    visit(last, Bgr24(row, last, width));
    for (int x = last - 1; x >= 0; --x) visit(x, InnerBgr24(row, x));
  }
}

// Row Y as blue, green, red bytes: a true-colour image's own row, else expanded into Buffer.
const uint8_t* BgrRow(const TDibGraphic& image, int y, std::vector<uint8_t>& buffer) {
  // A 24-bit image returns its own scan line without copying. Otherwise the row is expanded into
  // Buffer, whose data a later call overwrites.
  if (image.BitCount() == 24) return image.ScanLine(y);
  buffer.resize(static_cast<size_t>(image.GetWidth()) * 3);
  ReadRowBgr(image, y, buffer.data());
  return buffer.data();
}

}  // namespace

// Each accessor returns a reference to the palette built once in Fixed.
const TLogPalette& StockPalette() { return Fixed().stock; }
const TLogPalette& HalftonePalette() { return Fixed().halftone; }
const TLogPalette& WebPalette() { return Fixed().webSafe; }
const TLogPalette& Gray256Palette() { return Fixed().gray256; }
const TLogPalette& Gray4Palette() { return Fixed().gray4; }
const TLogPalette& BlackWhitePalette() { return Fixed().blackWhite; }

// ---- lookups ----

TFastColorLookup::TFastColorLookup(const TLogPalette& palette)
    : TColorLookup(std::min<int>(palette.palNumEntries, 256)), cache_(32768, 0xFFFF) {
  // At most 256 entries are taken. Each entry packs its index into the top byte above Bgr's
  // colour, and the ditherers later unpack it with red in bits 16-23. The colour cache starts with
  // every slot at 0xFFFF. Only the first entry with a given key fills its slot, so duplicate
  // colours keep the lower index.
  for (int i = 0; i < colors_; ++i) {
    const TRGBQuad& e = palette.palPalEntry[i];
    red_[i] = e.rgbRed;
    green_[i] = e.rgbGreen;
    blue_[i] = e.rgbBlue;
    entries_[i] = uint32_t(i) << 24 | Bgr(e.rgbRed, e.rgbGreen, e.rgbBlue);
    uint16_t& slot = cache_[static_cast<size_t>(Key(e.rgbRed, e.rgbGreen, e.rgbBlue))];
    if (slot == 0xFFFF) slot = static_cast<uint16_t>(i);
  }
}

// Uses the sum of absolute channel differences. The start value of 0x30000 exceeds the largest
// possible distance, 765. Ties go to the lowest index, and an empty palette answers 0.
int TFastColorLookup::Search(int red, int green, int blue) const {
  // All distances first (a loop the compiler vectorises), then the first entry at the smallest one.
  int distance[256];
  int smallest = 0x30000;
  for (int i = 0; i < colors_; ++i) {
    distance[i] = std::abs(red - red_[i]) + std::abs(green - green_[i]) + std::abs(blue - blue_[i]);
    smallest = std::min(smallest, distance[i]);
  }
  for (int i = 0; i < colors_; ++i)
    if (distance[i] == smallest) return i;
  return 0;
}

int TNetscapeColorLookup::Lookup(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) {
  // Each channel becomes a cube level in the same way as kWebPlaces. For example, (200, 100, 0)
  // gives levels 3, 2, 0, which is index 120 and colour (153, 102, 0). The chosen colour goes out
  // through r, g, b so that ditherers can measure the error.
  const int lr = (red + 3) / 51, lg = (green + 3) / 51, lb = (blue + 3) / 51;
  r = uint8_t(lr * 51);
  g = uint8_t(lg * 51);
  b = uint8_t(lb * 51);
  return 36 * lr + 6 * lg + lb;
}

int TGrayScaleLookup::Lookup(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) {
  // The weights add up to 256, so the shift gives a grey from 0 to 255 (white stays 255). That
  // grey is also the index, matching Gray256Palette, where entry i is grey i.
  const int grey = (77 * red + 150 * green + 29 * blue) >> 8;
  r = g = b = uint8_t(grey);
  return grey;
}

int TMonochromeLookup::Lookup(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) {
  // The weighted sum reaches 255 * 256 = 65280 at most. A grey of 127 gives 32512, which is below
  // the threshold and becomes black (index 0); a grey of 128 becomes white (index 1).
  if (77 * red + 150 * green + 29 * blue < 32513) {
    r = g = b = 0;
    return 0;
  }
  r = g = b = 255;
  return 1;
}

// ---- ditherers ----

int TDitherEngine::Dither(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) {
  // The plain engine has no error to carry: it only advances the column in the walking direction
  // and looks the colour up, passing last_ along.
  column_ += direction_;
  return LookupColor(last_, red, green, blue, r, g, b);
}

void TDitherEngine::NextLine() {
  // Serpentine order: each new row runs the other way, starting from that direction's edge (0 or
  // width - 1).
  direction_ = -direction_;
  column_ = direction_ > 0 ? 0 : width_ - 1;
}

void TDitherEngine::DitherRow(const uint8_t* bgr, uint8_t* indices) {
  // Both table paths run only when the row starts at its edge, that is, when no earlier Dither
  // call has left the row partly done. A half-done row falls through to the general loop, which
  // continues from column_. The table paths do not use or update last_.
  if (fastLookup_ && column_ == (direction_ > 0 ? 0 : width_ - 1)) {
    // Every pixel straight from the cache: fewer steps than testing for runs.
    TFastColorLookup& lookup = *fastLookup_;
    WalkRow(bgr, width_, direction_, [&](int x, uint32_t pixel) { indices[x] = uint8_t(lookup.IndexOfBgr(pixel)); });
    TDitherEngine::NextLine();
    return;
  }
  if (webLookup_ && column_ == (direction_ > 0 ? 0 : width_ - 1)) {
    // The Web-safe cube by table; each pixel's index depends on it alone, so the order is free.
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    // SSSE3 support is tested once, on the first call. done is a multiple of 16, and the table
    // loop below completes the remaining pixels.
    const int done = ssse3 ? WebIndicesSsse3(bgr, indices, width_) : 0;
#else
    const int done = 0;
#endif
    bgr += 3 * static_cast<size_t>(done);
    for (int x = done; x < width_; ++x, bgr += 3)
      indices[x] = static_cast<uint8_t>(kWebPlaces.red[bgr[2]] + kWebPlaces.green[bgr[1]] + kWebPlaces.blue[bgr[0]]);
    TDitherEngine::NextLine();
    return;
  }
  // Runs of one colour take the first pixel's answer.
  TLastLookup last = last_;
  // No 24-bit pixel equals 0xFFFFFFFF, so the first pixel always triggers a lookup.
  uint32_t lastPixel = 0xFFFFFFFF;
  uint8_t index = 0, r, g, b;
  int x = column_;
  for (; x >= 0 && x < width_; x += direction_) {
    const uint32_t pixel = Bgr24(bgr, x, width_);
    if (pixel != lastPixel) {
      lastPixel = pixel;
      index = static_cast<uint8_t>(LookupColor(last, pixel >> 16, (pixel >> 8) & 0xFF, pixel & 0xFF, r, g, b));
    }
    indices[x] = index;
  }
  last_ = last;
  // x ends at -1 or width_. NextLine then flips the direction and resets the column anyway.
  column_ = x;
  TDitherEngine::NextLine();
}

// One row of errors for 3 channels, with a spare cell at each end (width + 2). Index x + 1 and its
// neighbour behind therefore stay in range at x = 0 and at x = width - 1.
TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), errors_(3 * (static_cast<size_t>(width) + 2), 0) {}

template <class Look>
inline int TFloydSteinbergDitherer::Step(TSums& sums, int x, int direction, uint32_t pixel, Look&& look) {
  // errors_ serves as both rows at once. Cell x + 1 still holds the error this row receives at x.
  // The cell behind, already read, is overwritten with the finished error for the row below.
  int* const at = errors_.data() + 3 * (x + 1);
  int* const behind = at - 3 * direction;
  // Errors are kept in sixteenths. The error from the previous pixel (Current) and the one from
  // the row above (at) are added with +8 and divided by 16, then the result is clamped to 0-255.
  const int red = Clamp255(int(pixel >> 16) + (sums.Current[0] + at[0] + 8) / 16);
  const int green = Clamp255(int((pixel >> 8) & 0xFF) + (sums.Current[1] + at[1] + 8) / 16);
  const int blue = Clamp255(int(pixel & 0xFF) + (sums.Current[2] + at[2] + 8) / 16);
  const uint32_t chosen = look(red, green, blue);
  // The sums move on one pixel even when the error is zero, so that no entry keeps an error that this
  // row has already used.
  auto spread = [&](int c, int e) {
    behind[c] = sums.BelowPrevious[c] + 3 * e;
    sums.BelowPrevious[c] = sums.Below[c] + 5 * e;
    sums.Below[c] = e;
    sums.Current[c] = 7 * e;
  };
  spread(0, red - int((chosen >> 16) & 0xFF));
  spread(1, green - int((chosen >> 8) & 0xFF));
  spread(2, blue - int(chosen & 0xFF));
  return int(chosen >> 24);
}

// A single pixel through the same Step as DitherRow. The chosen colour also goes out through r, g,
// b, since look writes them.
int TFloydSteinbergDitherer::Dither(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) {
  auto look = [&](int vr, int vg, int vb) {
    const int i = LookupColor(last_, vr, vg, vb, r, g, b);
    return uint32_t(i) << 24 | TFastColorLookup::Bgr(r, g, b);
  };
  const int index = Step(sums_, column_, direction_, TFastColorLookup::Bgr(red, green, blue), look);
  column_ += direction_;
  return index;
}

void TFloydSteinbergDitherer::DitherRow(const uint8_t* bgr, uint8_t* indices) {
  // Works on local copies of the sums and of the direction, and stores the sums back once the row
  // is done. Unlike the base engine, the fast path here does not require the row to start at its
  // edge.
  TSums sums = sums_;
  const int direction = direction_;
  int x = column_;
  auto walk = [&](auto&& look) {
    for (; x >= 0 && x < width_; x += direction)
      indices[x] = static_cast<uint8_t>(Step(sums, x, direction, Bgr24(bgr, x, width_), look));
  };
  if (fastLookup_) {
    TFastColorLookup& lookup = *fastLookup_;
    walk([&lookup](int r, int g, int b) { return lookup.Entry(lookup.Index(r, g, b)); });
  } else {
    walk([this](int r, int g, int b) {
      uint8_t cr, cg, cb;
      const int i = LookupColor(last_, r, g, b, cr, cg, cb);
      return uint32_t(i) << 24 | TFastColorLookup::Bgr(cr, cg, cb);
    });
  }
  sums_ = sums;
  column_ = x;
  TFloydSteinbergDitherer::NextLine();
}

void TFloydSteinbergDitherer::NextLine() {
  // After the row, column_ is one step past the end. The cell at column_ - direction belongs to
  // the row's last pixel, and it receives its pending below-error (1 and 5 parts) before the sums
  // are cleared for the next row.
  int* const last = errors_.data() + 3 * (column_ + 1 - direction_);
  for (int c = 0; c < 3; ++c) {
    last[c] = sums_.BelowPrevious[c];
    sums_.Current[c] = sums_.BelowPrevious[c] = sums_.Below[c] = 0;
  }
  TDitherEngine::NextLine();
}

// The terms are (row, offset, weight). Their weights add up to the first number, here 12 + 20 + 10
// = 42, so the whole error is passed on. The second number matches the rows the terms use, 0 to 2,
// and the third matches the widest offset, 2.
const TDitherKernel& StuckiKernel() {
  static const TDitherKernel k{42, 3, 2, {{0, 1, 8}, {0, 2, 4},
                                         {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
                                         {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}};
  return k;
}

const TDitherKernel& SierraKernel() {
  static const TDitherKernel k{32, 3, 2, {{0, 1, 5}, {0, 2, 3},
                                         {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
                                         {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}};
  return k;
}

const TDitherKernel& JaJuNiKernel() {
  static const TDitherKernel k{48, 3, 2, {{0, 1, 7}, {0, 2, 5},
                                         {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
                                         {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}};
  return k;
}

const TDitherKernel& SteveArcheKernel() {
  // Weights 32 + 84 + 50 + 34 = 200 over rows 0-3, with offsets up to 3.
  static const TDitherKernel k{200, 4, 3, {{0, 2, 32},
                                          {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
                                          {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
                                          {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}};
  return k;
}

const TDitherKernel& BurkesKernel() {
  static const TDitherKernel k{32, 2, 2, {{0, 1, 8}, {0, 2, 4},
                                         {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}};
  return k;
}

TKernelDitherer::TKernelDitherer(int width, TColorLookup& lookup, const TDitherKernel& kernel)
    : TDitherEngine(width, lookup), kernel_(kernel), stride_(width + 2 * kernel.Reach) {
  errors_.assign(static_cast<size_t>(kernel.Rows) * 3 * static_cast<size_t>(stride_), 0);
  for (int i = 0; i < kernel.Rows; ++i) rowOrder_.push_back(i);
}

int TKernelDitherer::Dither(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) {
  const int source[3] = {red, green, blue};
  const int half = kernel_.Divisor / 2;
  int value[3];
  // Row 0 is the current row. Its accumulated error is added with half the divisor, for rounding,
  // before division.
  for (int c = 0; c < 3; ++c) value[c] = Clamp255(source[c] + (Row(0, c)[column_] + half) / kernel_.Divisor);
  const int index = LookupColor(last_, value[0], value[1], value[2], r, g, b);
  const int chosen[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    const int e = value[c] - chosen[c];
    if (e == 0) continue;
    // Offsets are multiplied by the direction, so on right-to-left rows the kernel is mirrored. A
    // zero error is not spread at all.
    for (const TDitherTerm& t : kernel_.Terms) Row(t.Row, c)[column_ + t.Offset * direction_] += t.Weight * e;
  }
  column_ += direction_;
  return index;
}

void TKernelDitherer::DitherRow(const uint8_t* bgr, uint8_t* indices) {
  uint8_t r, g, b;
  while (column_ >= 0 && column_ < width_) {
    const int x = column_;  // Dither moves Column on
    const uint8_t* p = bgr + 3 * static_cast<size_t>(x);
    // Calls the qualified name, so this class's Dither runs without virtual dispatch. Dither also
    // moves column_ on, which ends the loop at -1 or width_.
    indices[x] = static_cast<uint8_t>(TKernelDitherer::Dither(p[2], p[1], p[0], r, g, b));
  }
  TKernelDitherer::NextLine();
}

void TKernelDitherer::NextLine() {
  // The current row becomes the last one, cleared; the others move up one.
  std::rotate(rowOrder_.begin(), rowOrder_.begin() + 1, rowOrder_.end());
  const int last = kernel_.Rows - 1;
  // Clears the whole stride, spare cells included, starting Reach cells before the row's first
  // pixel.
  for (int c = 0; c < 3; ++c) std::fill_n(Row(last, c) - kernel_.Reach, stride_, 0);
  TDitherEngine::NextLine();
}

std::unique_ptr<TDitherEngine> CreateDitherer(TGIFDitherMode mode, int width, TColorLookup& lookup) {
  switch (mode) {
    case gdNearest: return std::make_unique<TDitherEngine>(width, lookup);
    case gdFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    case gdStucki: return std::make_unique<TStuckiDitherer>(width, lookup);
    case gdSierra: return std::make_unique<TSierraDitherer>(width, lookup);
    case gdJaJuNi: return std::make_unique<TJaJuNiDitherer>(width, lookup);
    case gdSteveArche: return std::make_unique<TSteveArcheDitherer>(width, lookup);
    case gdBurkes: return std::make_unique<TBurkesDitherer>(width, lookup);
  }
  // A mode outside the cases leaves the switch and ends up here.
  throw GIFException("Invalid dither mode");
}

// ---- octree ----

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : maxColors_(std::max(maxColors, 1)),
      colorBits_(std::clamp(colorBits, 1, 8)),
      regionLeaf_(4096, 0),
      colorLeaf_(8192, 0) {
  // -1 marks an empty list of reducible nodes at that level. The root is created first and so
  // becomes node 0, which is the value the two leaf caches start with.
  std::fill(std::begin(reducible_), std::end(reducible_), -1);
  root_ = NewNode(0, 0);
}

int32_t TColorQuantizer::NewNode(int level, uint32_t color) {
  int32_t n;
  // Freed indices are reused before the vector grows, and a reused node is reset first.
  if (!free_.empty()) {
    n = free_.back();
    free_.pop_back();
    nodes_[static_cast<size_t>(n)] = TOctreeNode{};
  } else {
    n = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  TOctreeNode& node = nodes_[static_cast<size_t>(n)];
  std::fill(std::begin(node.Children), std::end(node.Children), -1);
  // The mask keeps the top `level` bits of each channel. Level 0 gives 0, level 1 gives 0x808080,
  // and level 8 gives 0xFFFFFF. Path is the colour's prefix under that mask.
  node.Mask = (0xFF00u >> level & 0xFF) * 0x010101u;
  node.Path = color & node.Mask;
  // Nodes at depth colorBits_ are leaves and are counted. Shallower nodes are pushed onto their
  // level's reducible list, so the newest node comes first.
  if (level == colorBits_) {
    node.IsLeaf = true;
    ++leafCount_;
  } else {
    node.Next = reducible_[level];
    reducible_[level] = n;
  }
  return n;
}

void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue) { AddColors(red, green, blue, 1); }

void TColorQuantizer::AddColors(uint8_t red, uint8_t green, uint8_t blue, uint32_t count) {
  Add(uint32_t(blue) | (uint32_t(green) << 8) | (uint32_t(red) << 16), count);
}

inline bool TColorQuantizer::IsLeafOf(int32_t n, uint32_t color) const {
  const TOctreeNode& node = nodes_[static_cast<size_t>(n)];
  // A zero mask, as on a root that has been reduced to a leaf, matches every colour.
  return node.IsLeaf && ((color ^ node.Path) & node.Mask) == 0;
}

[[gnu::always_inline]] inline void TColorQuantizer::Add(uint32_t color, uint32_t count) {
  // Adding a run at once is adding its pixels one by one: only the first can make a leaf, and the
  // sums that a reduction folds are the same.
  int32_t& region = regionLeaf_[((color >> 4) & 0xF) | ((color >> 8) & 0xF0) | ((color >> 12) & 0xF00)];
  const bool known = IsLeafOf(region, color);
  if (!known) {
    int32_t& exact = colorLeaf_[(color * 2654435761u) >> 19];
    if (!IsLeafOf(exact, color)) exact = Descend(color);
    region = exact;
  }
  TOctreeNode& leaf = nodes_[static_cast<size_t>(region)];
  leaf.PixelCount += count;
  leaf.RedSum += uint64_t(color >> 16) * count;
  leaf.GreenSum += uint64_t((color >> 8) & 0xFF) * count;
  leaf.BlueSum += uint64_t(color & 0xFF) * count;
  // Only a new leaf can bring the count above the limit.
  if (!known)
    while (leafCount_ > maxColors_) ReduceTree();
}

int32_t TColorQuantizer::Descend(uint32_t color) {
  int32_t n = root_;
  for (int level = 0; !nodes_[static_cast<size_t>(n)].IsLeaf; ++level) {
    // Bit 7 - level of red, green and blue, in this order from the most significant.
    const int shift = 7 - level;
    const int child =
        int(((color >> (16 + shift)) & 1) << 2 | ((color >> (8 + shift)) & 1) << 1 | ((color >> shift) & 1));
    int32_t next = nodes_[static_cast<size_t>(n)].Children[child];
    if (next < 0) {
      next = NewNode(level + 1, color);
      nodes_[static_cast<size_t>(n)].Children[child] = next;
    }
    n = next;
  }
  return n;
}

void TColorQuantizer::ReduceTree() {
  // The deepest level with a reducible node is reduced first, taking that level's newest node. Its
  // children are all leaves, since any inner child would sit on a deeper list that is taken first.
  int level = colorBits_ - 1;
  while (level > 0 && reducible_[level] < 0) --level;
  const int32_t n = reducible_[level];
  if (n < 0) {  // only the root is left and it is a leaf already
    leafCount_ = 1;
    return;
  }
  reducible_[level] = nodes_[static_cast<size_t>(n)].Next;
  int children = 0;
  uint64_t count = 0, red = 0, green = 0, blue = 0;
  for (int32_t& c : nodes_[static_cast<size_t>(n)].Children) {
    if (c < 0) continue;
    TOctreeNode& child = nodes_[static_cast<size_t>(c)];
    count += child.PixelCount;
    red += child.RedSum;
    green += child.GreenSum;
    blue += child.BlueSum;
    // Freed children stop being leaves, so the caches no longer match them.
    child.IsLeaf = false;
    free_.push_back(c);
    c = -1;
    ++children;
  }
  TOctreeNode& node = nodes_[static_cast<size_t>(n)];
  node.IsLeaf = true;
  node.PixelCount += count;
  node.RedSum += red;
  node.GreenSum += green;
  node.BlueSum += blue;
  // Several leaves become one: for example, 8 children bring the count down by 7.
  leafCount_ -= children - 1;
}

void TColorQuantizer::ProcessImage(const TDibGraphic& image) {
  std::vector<uint8_t> buffer;
  const int w = image.GetWidth();
  // Bit x of the row's mask is set where a run of one colour starts. The mask is made without a
  // branch per pixel and then walked run by run.
  std::vector<uint64_t> starts(static_cast<size_t>(w + 63) / 64);
  for (int y = 0; y < image.GetHeight(); ++y) {
    const uint8_t* p = BgrRow(image, y, buffer);
    // Pixels 1 to w - 2 here, the last one apart.
    for (int base = 0; base < w; base += 64) {
      const int from = std::max(base, 1), to = std::min(base + 64, w - 1);
      uint64_t bits = base == 0 ? 1 : 0;
      // Bits are set by comparison alone. Pixel 0 always starts a run, and the last pixel is left
      // for the line below so that the four-byte load stays inside the row.
      for (int x = from; x < to; ++x) bits |= uint64_t(InnerBgr24(p, x) != InnerBgr24(p, x - 1)) << (x - base);
      starts[static_cast<size_t>(base) >> 6] = bits;
    }
    if (w > 1) starts.back() |= uint64_t(Bgr24(p, w - 1, w) != InnerBgr24(p, w - 2)) << ((w - 1) & 63);
    int runStart = 0;
    for (size_t word = 0; word < starts.size(); ++word) {
      // Each set bit closes the run before it. For example, the row A A B B B C gives starts 0, 2,
      // 5, and so Add(A, 2), then Add(B, 3), and after the loop Add(C, 1).
      for (uint64_t bits = starts[word]; bits != 0; bits &= bits - 1) {
        const int x = static_cast<int>(word * 64) + std::countr_zero(bits);
        if (x == 0) continue;
        Add(Bgr24(p, runStart, w), static_cast<uint32_t>(x - runStart));
        runStart = x;
      }
    }
    Add(Bgr24(p, runStart, w), static_cast<uint32_t>(w - runStart));
  }
}

void TColorQuantizer::CollectLeaves(int32_t n, std::vector<TRGBQuad>& table) const {
  const TOctreeNode& node = nodes_[static_cast<size_t>(n)];
  if (node.IsLeaf) {
    // A leaf with no pixels gets an all-zero entry rather than a division by zero.
    if (node.PixelCount == 0) {
      table.push_back(TRGBQuad{});
    } else {
      const uint64_t k = node.PixelCount;
      table.push_back(Quad(uint8_t(node.RedSum / k), uint8_t(node.GreenSum / k), uint8_t(node.BlueSum / k)));
    }
    return;
  }
  for (int32_t c : node.Children)
    if (c >= 0) CollectLeaves(c, table);
}

std::vector<TRGBQuad> TColorQuantizer::ColorTable() const {
  std::vector<TRGBQuad> table;
  table.reserve(static_cast<size_t>(leafCount_));
  // Leaves are collected depth first in child order, so entry order follows the tree.
  CollectLeaves(root_, table);
  return table;
}

// ---- ReduceColors ----

namespace {

// The palette a reduction maps onto; the octree reductions read the bitmap.
TLogPalette ReductionPalette(const TDibGraphic& bitmap, TGIFColorReduction reduction, int reductionBits,
                             const TLogPalette* customPalette) {
  switch (reduction) {
    case grSystem20: return StockPalette();
    case grHalftone: return HalftonePalette();
    case grGray4: return Gray4Palette();
    case grBlackWhite: return BlackWhitePalette();
    case grGray256: return Gray256Palette();
    case grWebSafe216: return WebPalette();
    case grPalette: {
      // Without a custom palette the count is 0, and ReduceColors then rejects the reduction.
      TLogPalette p = customPalette ? *customPalette : EmptyPalette(0);
      p.palNumEntries = std::min<uint16_t>(p.palNumEntries, 256);
      return p;
    }
    case grOctree: {
      // Every place of the palette exists; those after the last leaf stay black.
      const int places = 1 << std::clamp(reductionBits, 1, 8);
      TColorQuantizer quantizer(places, 8);
      quantizer.ProcessImage(bitmap);
      const std::vector<TRGBQuad> leaves = quantizer.ColorTable();
      TLogPalette p = EmptyPalette(places);
      std::copy(leaves.begin(), leaves.end(), p.palPalEntry);
      return p;
    }
    case grOctreeSystem: {
      // 236 octree places between the first and the last 10 stock colours.
      TColorQuantizer quantizer(236, 8);
      quantizer.ProcessImage(bitmap);
      const std::vector<TRGBQuad> leaves = quantizer.ColorTable();
      TLogPalette p = EmptyPalette(256);
      const TLogPalette& stock = StockPalette();
      std::copy_n(stock.palPalEntry, 10, p.palPalEntry);
      std::copy(leaves.begin(), leaves.end(), p.palPalEntry + 10);
      std::copy_n(stock.palPalEntry + 10, 10, p.palPalEntry + 246);
      return p;
    }
    case grNone: break;
  }
  throw GIFException("Invalid color reduction");
}

std::unique_ptr<TColorLookup> ReductionLookup(TGIFColorReduction reduction, const TLogPalette& palette) {
  // These three compute the index from the colour, matching the order of their fixed palettes, and
  // ignore Palette. Every other reduction searches the palette.
  switch (reduction) {
    case grBlackWhite: return std::make_unique<TMonochromeLookup>();
    case grGray256: return std::make_unique<TGrayScaleLookup>();
    case grWebSafe216: return std::make_unique<TNetscapeColorLookup>();
    default: return std::make_unique<TFastColorLookup>(palette);
  }
}

}  // namespace

std::unique_ptr<TDibGraphic> ReduceColors(const TDibGraphic& bitmap, TGIFColorReduction colorReduction,
                                          TGIFDitherMode ditherMode, int reductionBits,
                                          const TLogPalette* customPalette) {
  if (bitmap.IsEmpty()) throw GIFException("Invalid image dimensions");
  const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
  auto result = std::make_unique<TDibGraphic>();
  // No reduction: a true-colour copy of the bitmap, row by row.
  if (colorReduction == grNone) {
    result->NewImage(w, h, ifTrueColor, nullptr, bitmap.XDpi(), bitmap.YDpi());
    for (int y = 0; y < h; ++y) ReadRowBgr(bitmap, y, result->ScanLine(y));
    return result;
  }
  // The dither mode is checked before the palette is built, because the octree reductions read the
  // whole bitmap.
  if (ditherMode > gdBurkes) throw GIFException("Invalid dither mode");
  const TLogPalette palette = ReductionPalette(bitmap, colorReduction, reductionBits, customPalette);
  std::unique_ptr<TColorLookup> lookup = ReductionLookup(colorReduction, palette);
  if (lookup->Colors() == 0) throw GIFException("Color reduction found no colors");
  std::unique_ptr<TDitherEngine> engine = CreateDitherer(ditherMode, w, *lookup);
  if (ditherMode == gdNearest) {
    // Nearest colours write every pixel of every row: only the rows' padding is cleared.
    result->NewImageToOverwrite(w, h, ifColor256, &palette, bitmap.XDpi(), bitmap.YDpi());
    result->ClearRowPadding();
  } else {
    result->NewImage(w, h, ifColor256, &palette, bitmap.XDpi(), bitmap.YDpi());
  }
  std::vector<uint8_t> buffer;
  // One buffer serves all rows, since each row is finished before the next is read.
  for (int y = 0; y < h; ++y) engine->DitherRow(BgrRow(bitmap, y, buffer), result->ScanLine(y));
  return result;
}

// ---- frame from a graphic with a transparency mask ----

void TGIFSubImage::Assign(const TGraphic* source, const TDibGraphic* transparencyMask) {
  Assign(source);
  // The mask takes effect only on a frame with data and with 1 to 255 colours, leaving room to
  // append one colour.
  if (!transparencyMask || transparencyMask->IsEmpty() || data_.empty()) return;
  if (ColorMap.Count() == 0 || ColorMap.Count() >= 256) return;
  const int index = ColorMap.Add(RGB(0, 0, 0));
  const bool palette = transparencyMask->ImageFormat() != ifTrueColor;
  // The mask is clipped to the overlap of both sizes. A palette mask counts a nonzero index as
  // set, and a true-colour mask counts a nonzero colour as set.
  const int w = std::min(width_, transparencyMask->GetWidth());
  const int h = std::min(height_, transparencyMask->GetHeight());
  int64_t masked = 0;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = data_.data() + int64_t(y) * width_;
    for (int x = 0; x < w; ++x) {
      const bool set = palette ? transparencyMask->GetPixelIndex(x, y) != 0 : transparencyMask->GetPixelColor(x, y) != 0;
      if (set) {
        row[x] = static_cast<uint8_t>(index);
        ++masked;
      }
    }
  }
  // If no pixel is masked, the appended colour is removed again and no control extension is added.
  if (masked == 0) {
    ColorMap.Delete(index);
    return;
  }
  auto gce = std::make_unique<TGIFGraphicControlExtension>(this);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(static_cast<uint8_t>(index));
  Extensions.Add(std::move(gce));
  Changed();
}

}  // namespace quorel
