#pragma once
// Test images for the transform tests: random pictures in any format, their real colours, and PPM files
// to hand them to peer tools and read their answers back.
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/dibgraphic.h"

namespace quorel::test {

// A picture as red, green, blue bytes, rows top to bottom.
struct TRgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))]; }
  friend bool operator==(const TRgbPicture&, const TRgbPicture&) = default;
};

// An image of random pixels: random indices for palette formats (default palettes), random colours for
// true colour.
inline void FillRandom(TDibGraphic& image, int width, int height, TImageFormat format, unsigned seed) {
  image.NewImage(width, height, format, nullptr, 96, 96);
  std::mt19937 rng(seed);
  const int colors = format == ifTrueColor ? 0 : image.GetLogPalette()->palNumEntries;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (colors) image.SetPixelIndex(x, y, uint8_t(rng() % unsigned(colors)));
      else image.SetPixelColor(x, y, rng() & 0xFFFFFF);
    }
}

inline TRgbPicture ColorsOf(const TDibGraphic& image) {
  TRgbPicture p;
  p.width = image.GetWidth();
  p.height = image.GetHeight();
  p.rgb.resize(size_t(3) * size_t(p.width) * size_t(p.height));
  std::vector<uint8_t> bgr(size_t(3) * size_t(p.width));
  for (int y = 0; y < p.height; ++y) {
    ReadRowBgr(image, y, bgr.data());
    for (int x = 0; x < p.width; ++x) {
      uint8_t* rgb = &p.rgb[3 * (size_t(y) * size_t(p.width) + size_t(x))];
      for (int c = 0; c < 3; ++c) rgb[c] = bgr[3 * size_t(x) + 2 - size_t(c)];
    }
  }
  return p;
}

inline void WritePpm(const TRgbPicture& p, const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << p.width << " " << p.height << "\n255\n";
  f.write(reinterpret_cast<const char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
}

inline void WritePpm(const TDibGraphic& image, const std::string& path) { WritePpm(ColorsOf(image), path); }

// Reads a binary PPM (P6) or PGM (P5) with a maximum value of 255; an empty picture when it cannot.
inline TRgbPicture ReadPpm(const std::string& path) {
  TRgbPicture p;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  f >> magic;
  auto number = [&f]() {
    int v = 0;
    f >> std::ws;
    while (f.peek() == '#') {
      std::string comment;
      std::getline(f, comment);
      f >> std::ws;
    }
    f >> v;
    return v;
  };
  if (magic != "P6" && magic != "P5") return {};
  p.width = number();
  p.height = number();
  maxValue = number();
  f.get();
  if (maxValue != 255 || p.width <= 0 || p.height <= 0) return {};
  const size_t n = size_t(p.width) * size_t(p.height);
  if (magic == "P6") {
    p.rgb.resize(3 * n);
    f.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
  } else {
    std::vector<uint8_t> grey(n);
    f.read(reinterpret_cast<char*>(grey.data()), std::streamsize(n));
    for (size_t i = 0; i < n; ++i) p.rgb.insert(p.rgb.end(), 3, grey[i]);
  }
  if (!f) return {};
  return p;
}

// The first differing pixel, as text, or an empty string when the pictures agree.
inline std::string FirstDifference(const TRgbPicture& a, const TRgbPicture& b) {
  std::ostringstream s;
  if (a.width != b.width || a.height != b.height) {
    s << "size " << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
    return s.str();
  }
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (a.At(x, y)[c] != b.At(x, y)[c]) {
          s << "pixel (" << x << ", " << y << ") channel " << c << ": " << int(a.At(x, y)[c]) << " against "
            << int(b.At(x, y)[c]);
          return s.str();
        }
  return "";
}

}  // namespace quorel::test
