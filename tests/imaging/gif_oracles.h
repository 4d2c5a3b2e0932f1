#pragma once
// Other decoders and encoders of GIF files, as test oracles: giflib (linked when present), Pillow (run
// through Python), and the frames we expect, in one shape so that a test compares them directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/formats/gifimage.h"
#include "support/testdirs.h"

#ifdef QUOREL_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace quorel::giftest {

// One frame as a decoder sees it: its place, its pixel indices (rows top to bottom, interlacing undone)
// and the colour table that applies to it, as R, G, B bytes.
struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct Decoded {
  int screenWidth = 0, screenHeight = 0;
  std::vector<Frame> frames;
  std::string error;  // empty when the decoder accepted the file
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The colour table of a map padded as it is written (2^BitsPerPixel entries).
inline std::vector<uint8_t> WrittenPalette(const TGIFColorMap& map) {
  std::vector<uint8_t> p(static_cast<size_t>(3) << map.BitsPerPixel(), 0);
  if (map.Count() == 0) return {};
  for (int i = 0; i < map.Count(); ++i) {
    p[3 * i] = map.Entry(i).Red;
    p[3 * i + 1] = map.Entry(i).Green;
    p[3 * i + 2] = map.Entry(i).Blue;
  }
  return p;
}

// The frames of one of our images as a decoder should find them.
inline Decoded Expected(const TGIFImage& gif) {
  Decoded d;
  d.screenWidth = gif.GetWidth();
  d.screenHeight = gif.GetHeight();
  for (int i = 0; i < gif.Images.Count(); ++i) {
    const TGIFSubImage& s = *gif.Images[i];
    if (s.Empty()) continue;
    Frame f;
    f.left = s.Left();
    f.top = s.Top();
    f.width = s.Width();
    f.height = s.Height();
    f.interlaced = s.Interlaced();
    f.indices.assign(s.Data(), s.Data() + s.DataSize());
    f.palette = WrittenPalette(s.ActiveColorMap());
    d.frames.push_back(std::move(f));
  }
  return d;
}

#ifdef QUOREL_HAVE_GIFLIB
inline std::string GiflibError(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "giflib error " + std::to_string(code);
}

inline Decoded DecodeWithGiflib(const std::string& path) {
  Decoded d;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    d.error = GiflibError(error);
    return d;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    d.error = GiflibError(gif->Error);
    DGifCloseFile(gif, &error);
    return d;
  }
  d.screenWidth = gif->SWidth;
  d.screenHeight = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& s = gif->SavedImages[i];
    Frame f;
    f.left = s.ImageDesc.Left;
    f.top = s.ImageDesc.Top;
    f.width = s.ImageDesc.Width;
    f.height = s.ImageDesc.Height;
    f.interlaced = s.ImageDesc.Interlace;
    f.indices.assign(s.RasterBits, s.RasterBits + size_t(f.width) * size_t(f.height));
    const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : gif->SColorMap;
    if (map)
      for (int c = 0; c < map->ColorCount; ++c) {
        f.palette.push_back(map->Colors[c].Red);
        f.palette.push_back(map->Colors[c].Green);
        f.palette.push_back(map->Colors[c].Blue);
      }
    d.frames.push_back(std::move(f));
  }
  DGifCloseFile(gif, &error);
  return d;
}
#endif

// A Python with Pillow, or an empty string.
inline std::string PillowPython() {
  static const std::string found = [] {
    for (const char* p : {"/usr/bin/python3", "python3"})
      if (RunProgram({p, "-c", "import PIL"}) == 0) return std::string(p);
    return std::string();
  }();
  return found;
}

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// The first frame as Pillow reads it (mode P: the indices of the whole logical screen and its palette).
inline Decoded DecodeWithPillow(const std::string& path) {
  static const char* script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]); im.load()\n"
      "print(im.mode, im.size[0], im.size[1])\n"
      "print(bytes(im.getpalette() or []).hex())\n"
      "print(im.tobytes().hex())\n";
  Decoded d;
  std::string out, err;
  if (RunProgram({PillowPython(), "-c", script, path}, &out, &err) != 0) {
    d.error = err.empty() ? "pillow failed" : err;
    return d;
  }
  std::istringstream lines(out);
  std::string mode, palette, pixels;
  Frame f;
  lines >> mode >> f.width >> f.height >> palette >> pixels;
  if (mode != "P") {
    d.error = "mode " + mode;
    return d;
  }
  d.screenWidth = f.width;
  d.screenHeight = f.height;
  f.palette = FromHex(palette);
  f.indices = FromHex(pixels);
  d.frames.push_back(std::move(f));
  return d;
}

// Writes one frame with Pillow (no optimisation), for gifdiff.
inline bool WriteWithPillow(const std::string& path, int width, int height, const std::vector<uint8_t>& palette,
                            const std::vector<uint8_t>& indices, const std::string& scratch) {
  static const char* script =
      "import sys\n"
      "from PIL import Image\n"
      "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
      "data = open(sys.argv[5], 'rb').read()\n"
      "im = Image.frombytes('P', (w, h), data)\n"
      "im.putpalette(bytes.fromhex(sys.argv[4]))\n"
      "im.save(sys.argv[1], optimize=False)\n";
  WriteBytes(scratch, indices);
  return RunProgram({PillowPython(), "-c", script, path, std::to_string(width), std::to_string(height),
                     ToHex(palette), scratch}) == 0;
}

}  // namespace quorel::giftest
