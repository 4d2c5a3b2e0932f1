#include "imaging/formattransform.h"

#include <algorithm>
#include <vector>

#include "imaging/pixelrow.h"
#include "imaging/resampler.h"

namespace quorel {
namespace {

constexpr uint32_t kCrowded = uint32_t(1) << 30;  // the score of a candidate that can no longer win

int Distance(const TRGBQuad& a, const TRGBQuad& b) {
  const int d0 = a.rgbBlue - b.rgbBlue, d1 = a.rgbGreen - b.rgbGreen, d2 = a.rgbRed - b.rgbRed;
  return d0 * d0 + d1 * d1 + d2 * d2;
}

}  // namespace

void TImageFormatTransform::Apply(TDibGraphic& graphic) {
  if (graphic.ImageFormat() != ImageFormat) TImageTransform::Apply(graphic);
}

void TImageFormatTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  BeginProgress();
  const TLogPalette* palette = nullptr;
  if (ImageFormat == ifColor16 || ImageFormat == ifColor256) {
    if (OptimalPalette) BuildOptimalPalette(source, Palette, ImageFormat == ifColor16 ? 16 : 256);
    else if (Palette.palNumEntries == 0) Palette = *DefaultPalette(ImageFormat);
    palette = &Palette;
  }
  dest.NewImage(source.GetWidth(), source.GetHeight(), ImageFormat, palette, source.XDpi(), source.YDpi());
  const TRect whole = Rect(0, 0, source.GetWidth(), source.GetHeight());
  if (Dither && ImageFormat != ifTrueColor) Diffuse(source, dest);
  else StretchPixels(dest, whole, source, whole, TStretchMode::smHalftone);
  EndProgress();
}

void TImageFormatTransform::BuildOptimalPalette(const TDibGraphic& source, TLogPalette& palette, int colors) {
  colors = std::clamp(colors, 0, 256);
  // Saturating counters indexed by a 15-bit key: red in bits 0-4, green in 5-9, blue in 10-14.
  std::vector<uint16_t> counts(32768, 0);
  int distinct = 0;
  const int w = source.GetWidth(), h = source.GetHeight();
  std::vector<uint8_t> bgr(size_t(3) * size_t(w));
  for (int y = 0; y < h; ++y) {
    ReadRowBgr(source, y, bgr.data());
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &bgr[3 * size_t(x)];
      uint16_t& n = counts[(p[2] >> 3) | ((p[1] >> 3) << 5) | ((p[0] >> 3) << 10)];
      if (n < 65535 && ++n == 1) ++distinct;
    }
  }
  const int threshold = distinct < 1250 ? 2 : distinct < 2500 ? 5 : distinct < 5000 ? 10 : distinct < 10000 ? 15 : 20;
  auto candidates = [&counts](int above) {
    std::vector<TRGBQuad> list;
    for (int k = 0; k < 32768; ++k)
      if (counts[size_t(k)] > above)
        list.push_back(
            TRGBQuad{uint8_t(((k >> 10) & 31) << 3), uint8_t(((k >> 5) & 31) << 3), uint8_t((k & 31) << 3), 0});
    return list;
  };
  std::vector<TRGBQuad> list = candidates(threshold);
  // When every colour is rare, all of them are candidates (rather than a palette of black).
  if (list.empty()) list = candidates(0);
  const int count = static_cast<int>(list.size());
  if (count > colors) ChooseColors(list.data(), count, colors);

  palette = TLogPalette{};
  palette.palVersion = 0x300;
  palette.palNumEntries = static_cast<uint16_t>(colors);
  for (int i = 0; i < colors && i < count; ++i) palette.palPalEntry[i] = list[size_t(i)];
}

void TImageFormatTransform::ChooseColors(TRGBQuad* list, int count, int wanted) {
  wanted = std::clamp(wanted, 0, count);
  const TRGBQuad white{255, 255, 255, 0};
  int first = 0;
  for (int i = 1; i < count; ++i)
    if (Distance(list[i], white) < Distance(list[first], white)) first = i;
  // Score[i] is candidate i's crowding by the colours chosen so far: the sum over them of 2^30 div the
  // squared distance, kept up to date as each colour is chosen (one pass over the candidates per choice)
  // and capped at 2^30, at and above which a candidate cannot win.
  std::vector<uint32_t> score(static_cast<size_t>(count), 0);
  for (int k = 0; k < wanted; ++k) {
    // The palette phase is the first half of a dithered conversion, or nearly all of one without.
    if (Dither) LastPercent = UpdateProgress(this, k, 0, LastPercent, 2 * int64_t(wanted), OnProgress);
    else LastPercent = UpdateProgress(this, int64_t(k) * 99, 0, LastPercent, int64_t(wanted) * 100, OnProgress);
    std::swap(list[k], list[first]);
    std::swap(score[size_t(k)], score[size_t(first)]);
    first = k + 1;
    uint32_t best = kCrowded;
    for (int i = k + 1; i < count; ++i) {
      const int d = Distance(list[k], list[i]);
      uint32_t& s = score[size_t(i)];
      s = std::min(kCrowded, s + (d == 0 ? kCrowded : kCrowded / uint32_t(d)));
      if (s < best) {
        best = s;
        first = i;
      }
    }
  }
}

void TImageFormatTransform::Diffuse(const TDibGraphic& source, TDibGraphic& dest) {
  const int w = source.GetWidth(), h = source.GetHeight();
  // Error buffers per channel (blue, green, red): this row's and the next row's.
  std::vector<int> buffers(size_t(6) * size_t(w), 0);
  int* cur[3];
  int* next[3];
  for (int p = 0; p < 3; ++p) {
    cur[p] = &buffers[size_t(p) * size_t(w)];
    next[p] = &buffers[size_t(3 + p) * size_t(w)];
  }
  std::vector<uint8_t> bgr(size_t(3) * size_t(w));
  TRgbToPaletteConverter& converter = *dest.PaletteConverter();
  const TRGBQuad* entries = dest.GetLogPalette()->palPalEntry;
  auto add = [](int& v, int e) { v = std::clamp(v + e, 0, 255); };
  WithPixelAccess(dest, [&](auto pixels) {
    using P = decltype(pixels);
    for (int y = 0; y < h; ++y) {
      ReadRowBgr(source, y, bgr.data());
      for (int x = 0; x < w; ++x)
        for (int p = 0; p < 3; ++p) {
          cur[p][x] = std::clamp(next[p][x] + bgr[3 * size_t(x) + size_t(p)], 0, 255);
          next[p][x] = 0;
        }
      uint8_t* row = dest.ScanLine(y);
      auto put = [&](int x) {
        const uint16_t index = converter.Lookup(RGB(uint8_t(cur[2][x]), uint8_t(cur[1][x]), uint8_t(cur[0][x])));
        P::Set(row, x, index);
        return index;
      };
      // The first and last columns are written without spreading their error.
      put(0);
      for (int x = 1; x < w - 1; ++x) {
        const TRGBQuad& a = entries[put(x)];
        const int error[3] = {cur[0][x] - a.rgbBlue, cur[1][x] - a.rgbGreen, cur[2][x] - a.rgbRed};
        for (int p = 0; p < 3; ++p) {
          const int e = error[p];
          add(cur[p][x + 1], 7 * e / 16);
          add(next[p][x - 1], 3 * e / 16);
          add(next[p][x], 5 * e / 16);
          add(next[p][x + 1], e / 16);
        }
      }
      if (w > 1) put(w - 1);
      // After an optimal palette the rows are the second half of the work.
      const int last = h - 1;
      if (OptimalPalette) LastPercent = UpdateProgress(this, last + y, 0, LastPercent, 2 * int64_t(last), OnProgress);
      else RowProgress(y, last);
    }
  });
}

}  // namespace quorel
