/*
 * CodecDecode runs the codec's read calls in order (type from the name, header, palette unless
 * 24-bit, data) and hands the raw rows to CodecToRgb; CodecPack and CodecEncode go the other way
 * into codec_write. Both share one layout: rows stored bottom up, each codec_row_length bytes,
 * 24-bit pixels as blue, green, red.
 */
#pragma once
// Test helpers for the raster codec core: decoding a file held in memory, and packing an RGB image into
// the codec's pixel layout for writing.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/streams.h"
#include "imaging/formats/codec.h"
#include "support/peers.h"

namespace quorel {

struct TDecoded {
  int rc = -1;  // the first code that was not 0
  codec_info info;
  std::vector<codec_rgb> palette = std::vector<codec_rgb>(256);
  std::vector<uint8_t> data;
  TRgbImage image;
};

inline TRgbImage CodecToRgb(const codec_info& info, const codec_rgb* palette, const uint8_t* data) {
  TRgbImage im{info.width, info.height, std::vector<uint8_t>(size_t(info.width) * info.height * 3)};
  const int64_t rowLength = codec_row_length(info.width, info.bits_per_pixel);
  for (int y = 0; y < info.height; ++y) {
    // Row y from the top is stored row height-1-y: with height 3, the top row is the third stored.
    const uint8_t* row = data + (info.height - 1 - y) * rowLength;
    for (int x = 0; x < info.width; ++x) {
      uint8_t* p = im.rgb.data() + (size_t(y) * info.width + x) * 3;
      int index;
      switch (info.bits_per_pixel) {
        case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
        // Even x takes the high nibble: byte 0xAB gives 0xA at x=0 and 0xB at x=1.
        case 4: index = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4; break;
        case 8: index = row[x]; break;
        // Any other depth is read as three bytes per pixel in blue, green, red order, with no
        // palette lookup.
        default:
          p[0] = row[3 * x + 2], p[1] = row[3 * x + 1], p[2] = row[3 * x];
          continue;
      }
      p[0] = palette[index].red, p[1] = palette[index].green, p[2] = palette[index].blue;
    }
  }
  return im;
}

inline TDecoded CodecDecode(const std::string& bytes, const char* name, const char* options = "") {
  TDecoded d;
  TMemoryStream stream(bytes.data(), bytes.size());
  int index = -1;
  d.rc = codec_guess_filetype(name, &index);
  if (d.rc) return d;
  d.rc = codec_read_header(name, &stream, index, &d.info, options);
  if (d.rc) return d;
  if (d.info.bits_per_pixel != 24) {
    d.rc = codec_read_palette(&stream, index, &d.info, d.palette.data());
    if (d.rc) return d;
  }
  // The 0xA5 fill makes bytes the reader leaves unwritten show up as that pattern instead of as
  // zero.
  d.data.assign(size_t(codec_row_length(d.info.width, d.info.bits_per_pixel) * d.info.height), 0xA5);
  d.rc = codec_read_data(&stream, index, &d.info, d.data.data());
  // image stays empty when reading fails, and rc holds the failing code.
  if (d.rc == 0) d.image = CodecToRgb(d.info, d.palette.data(), d.data.data());
  return d;
}

struct TPacked {
  codec_info info;
  std::vector<codec_rgb> palette = std::vector<codec_rgb>(256);
  std::vector<uint8_t> data;
};

// Packs an image at Bits per pixel; palette images get a palette of the image's colours, in order of
// first appearance (at most 2^Bits of them).
inline TPacked CodecPack(const TRgbImage& im, int bits) {
  TPacked p;
  p.info.width = im.width;
  p.info.height = im.height;
  p.info.bits_per_pixel = bits;
  const int64_t rowLength = codec_row_length(im.width, bits);
  p.data.assign(size_t(rowLength * im.height), 0);
  std::map<uint32_t, int> indexOf;
  for (int y = 0; y < im.height; ++y) {
    uint8_t* row = p.data.data() + (im.height - 1 - y) * rowLength;
    for (int x = 0; x < im.width; ++x) {
      const uint8_t* c = im.At(x, y);
      if (bits == 24) {
        row[3 * x] = c[2], row[3 * x + 1] = c[1], row[3 * x + 2] = c[0];
        continue;
      }
      // Colours are keyed as red | green<<8 | blue<<16, so each distinct RGB triple maps to one
      // palette index.
      const uint32_t key = c[0] | (c[1] << 8) | (c[2] << 16);
      auto it = indexOf.find(key);
      if (it == indexOf.end()) {
        const int n = static_cast<int>(indexOf.size());
        // n is the next free index; at 1 bit a third colour gives n=2 >= 2 and throws.
        if (n >= (1 << bits)) throw std::runtime_error("too many colours for the bit depth");
        p.palette[n] = codec_rgb{c[0], c[1], c[2]};
        it = indexOf.emplace(key, n).first;
      }
      const int v = it->second;
      // Bits are OR-ed into the zeroed row with the leftmost pixel in bit 7: index 1 at x=2 sets
      // 0x20.
      if (bits == 1) row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
      else if (bits == 4) row[x / 2] |= static_cast<uint8_t>((x & 1) ? v : v << 4);
      else row[x] = static_cast<uint8_t>(v);
    }
  }
  return p;
}

inline std::string CodecEncode(const TPacked& p, const char* name, const char* options, int* rc) {
  TMemoryStream stream;
  int index = -1;
  *rc = codec_guess_filetype(name, &index);
  if (*rc == 0) *rc = codec_write(name, &stream, index, &p.info, p.palette.data(), p.data.data(), options);
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

}  // namespace quorel
