/*
 * Builds test images and moves pixels between them and outside programs. PatternImage and
 * GreyImage make inputs, FirstDifference compares two TRgbImages, and ParsePnm and MakePpm convert
 * between TRgbImage and binary PNM bytes. The runners pass a command to RunProgram and take its
 * standard output: as a PNM to decode, as a file to write, or as Pillow's output by way of a
 * Python found by PythonWith. DifferentPixels and PictureSize ask ImageMagick's compare and
 * identify about picture files.
 */
#include "support/peers.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/python.h"
#include "support/testdirs.h"

namespace quorel {

TRgbImage PatternImage(int width, int height, int colors, unsigned seed) {
  TRgbImage im{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  // One linear congruential step per call, returning the top 24 bits of the state, so the same
  // seed always gives the same image; the palette is drawn from the same stream before any pixel.
  uint32_t state = seed * 2654435761u + 12345u;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::vector<uint8_t> palette;
  for (int i = 0; i < (colors ? colors : 0); ++i)
    for (int c = 0; c < 3; ++c) palette.push_back(static_cast<uint8_t>(next()));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = im.rgb.data() + (size_t(y) * width + x) * 3;
      // Runs of equal pixels mixed with noise, so run-length coders meet both.
      const bool run = ((x / 5) + y) % 3 == 0;
      // A run's value depends only on y, so its pixels are equal; without a palette, y = 2 gives
      // 17 in red and 0 in green and blue.
      const uint32_t v = run ? uint32_t(y * 7 + 3) : next();
      if (colors) {
        const uint8_t* e = palette.data() + (v % colors) * 3;
        p[0] = e[0], p[1] = e[1], p[2] = e[2];
      } else {
        p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
      }
    }
  return im;
}

TRgbImage GreyImage(const TRgbImage& image) {
  TRgbImage g = image;
  // Copies the red byte into green and blue; no weighting of the three channels is done.
  for (size_t i = 0; i < g.rgb.size(); i += 3) g.rgb[i + 1] = g.rgb[i + 2] = g.rgb[i];
  return g;
}

std::string FirstDifference(const TRgbImage& a, const TRgbImage& b) {
  if (a.width != b.width || a.height != b.height)
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " + std::to_string(b.width) +
           "x" + std::to_string(b.height);
  // Scans top row first, left to right, and reports only the first pixel that differs.
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint8_t *p = a.At(x, y), *q = b.At(x, y);
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
        char s[96];
        std::snprintf(s, sizeof s, "%d,%d: %d %d %d vs %d %d %d", x, y, p[0], p[1], p[2], q[0], q[1], q[2]);
        return s;
      }
    }
  return "";
}

bool ParsePnm(const std::string& bytes, TRgbImage* out) {
  if (bytes.size() < 2 || bytes[0] != 'P') return false;
  const char kind = bytes[1];
  if (kind != '4' && kind != '5' && kind != '6') return false;
  size_t pos = 2;
  // Skips white space and '#' comments up to the end of the line, then needs a digit; digits stop
  // being taken once the value reaches 1000000, which keeps n small.
  auto number = [&](int* v) {
    for (;;) {
      while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
      if (pos < bytes.size() && bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
        continue;
      }
      break;
    }
    if (pos >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[pos]))) return false;
    long n = 0;
    while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])) && n < 1000000)
      n = n * 10 + (bytes[pos++] - '0');
    *v = static_cast<int>(n);
    return true;
  };
  int w, h, maxval = 1;
  if (!number(&w) || !number(&h) || (kind != '4' && !number(&maxval))) return false;
  // P4 never reads a maxval and keeps 1, so only P5 and P6 are held to 1-255.
  if ((maxval < 1 || maxval > 255) && kind != '4') return false;
  // Rounds to the nearest 0-255 value: with maxval 15, sample 15 gives 255 and sample 7 gives
  // (1785 + 7) / 15 = 119.
  auto scale = [&](uint8_t v) { return static_cast<uint8_t>((v * 255 + maxval / 2) / maxval); };
  ++pos;  // the single white space after the header
  TRgbImage im{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  // P4 rows are padded to whole bytes: a width of 10 takes 2 bytes per row.
  const size_t need = kind == '4' ? size_t((w + 7) / 8) * h : size_t(w) * h * (kind == '5' ? 1 : 3);
  // The whole raster must be present before any pixel is read; a short file fails.
  if (bytes.size() < pos + need) return false;
  const auto* src = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = im.rgb.data() + (size_t(y) * w + x) * 3;
      if (kind == '6') {
        const uint8_t* s = src + (size_t(y) * w + x) * 3;
        p[0] = scale(s[0]), p[1] = scale(s[1]), p[2] = scale(s[2]);
      } else if (kind == '5') {
        p[0] = p[1] = p[2] = scale(src[size_t(y) * w + x]);
      } else {
        // Bits run from the most significant bit down, and a set bit means black.
        const bool black = src[size_t(y) * ((w + 7) / 8) + x / 8] & (0x80 >> (x % 8));
        p[0] = p[1] = p[2] = black ? 0 : 255;
      }
    }
  *out = std::move(im);
  return true;
}

std::string MakePpm(const TRgbImage& image) {
  // With maxval 255 the output round-trips through ParsePnm unchanged, since scale then maps each
  // byte to itself.
  std::string s = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  s.append(reinterpret_cast<const char*>(image.rgb.data()), image.rgb.size());
  return s;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  // A missing or unreadable file yields an empty string.
  ss << f.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool ReadWithProgram(const std::vector<std::string>& argv, TRgbImage* out) {
  std::string stdoutText;
  if (RunProgram(argv, &stdoutText) != 0) return false;
  return ParsePnm(stdoutText, out);
}

bool RunToFile(const std::vector<std::string>& argv, const std::string& path) {
  std::string stdoutText;
  // Empty output counts as failure, so no file is written for a program that printed nothing.
  if (RunProgram(argv, &stdoutText) != 0 || stdoutText.empty()) return false;
  WriteFileBytes(path, stdoutText);
  return true;
}

bool HavePillow() { return !PythonWith("PIL.Image").empty(); }

bool PillowRead(const std::string& path, TRgbImage* out) {
  // The script converts to RGB and writes a PPM to standard output, which ParsePnm then decodes.
  return ReadWithProgram({PythonWith("PIL.Image"), "-c",
                          "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                          "im.convert('RGB').save(sys.stdout.buffer, 'PPM')\n",
                          path},
                         out);
}

bool PillowScript(const std::string& source, const std::string& dst, const std::string& script) {
  // The script runs after the prelude with sys.argv[1] the source and sys.argv[2] the destination;
  // success means only that Python exited with status 0.
  return RunProgram({PythonWith("PIL.Image"), "-c",
                     "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                     "dst = sys.argv[2]\n" +
                         script,
                     source, dst}) == 0;
}

std::string DifferentPixels(const std::string& a, const std::string& b) {
  std::string out, err;
  // The exit status is ignored because compare also uses it to report that images differ; the
  // count comes from standard error, and "null:" discards the difference image.
  RunProgram({"compare", "-metric", "AE", a, b, "null:"}, &out, &err);
  return err;
}

std::string PictureSize(const std::string& file) { return ProgramOutput({"identify", "-format", "%wx%h", file}); }

}  // namespace quorel
