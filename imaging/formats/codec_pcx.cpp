// PCX codec: run-length encoded ZSoft files of one or more planes, read and written at 1, 4, 8 and 24 bits
// per pixel.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/formats/codec_private.h"

namespace quorel {
namespace {

enum : int {
  PCX_VERSION = 700,
  PCX_ENCODING = 701,
  PCX_PLANES = 702,
  PCX_TRAILER = 703,
};

constexpr int kHeaderSize = 128;
constexpr int kTrailerSize = 769;  // the byte 12 and 256 entries of red, green, blue

struct PcxPrivate {
  uint8_t version;
  uint8_t bitsPerPlane;
  uint8_t planes;
  uint32_t bytesPerLine;
  uint8_t trunc;  // option "trunc": runs stop at the end of each plane line
};

int PcxQuery(codec_format_info* fi) {
  fi->short_name = "PCX";
  fi->long_name = "ZSoft PC Paintbrush Image format";
  fi->extensions = "PCX PCC";
  fi->flags = 0xFF;
  return CODEC_OK;
}

// Bits per pixel of a (bits per plane, planes) combination; 0 when it is not one the codec reads.
int PcxBits(int bitsPerPlane, int planes) {
  if (bitsPerPlane == 1 && planes == 1) return 1;
  if (bitsPerPlane == 1 && planes == 4) return 4;
  if (bitsPerPlane == 4 && planes == 1) return 4;
  if (bitsPerPlane == 8 && planes == 1) return 8;
  if (bitsPerPlane == 8 && planes == 3) return 24;
  return 0;
}

int PcxReadHeader(codec_handle h, codec_info* info, const char* options) {
  PcxPrivate p{};
  p.trunc = codec_find_word(options, "trunc") != nullptr;
  const int64_t fileSize = codec_file_size(h);
  uint8_t hd[70];
  if (!codec_read_exact(h, hd, sizeof hd)) return CODEC_READERR;
  if (hd[0] != 10) return CODEC_BADMAGIC;
  p.version = hd[1];
  if (p.version == 4 || p.version > 5) return PCX_VERSION;
  if (hd[2] != 1) return PCX_ENCODING;
  p.bitsPerPlane = hd[3];
  p.planes = hd[65];
  const int bits = PcxBits(p.bitsPerPlane, p.planes);
  if (!bits) return PCX_PLANES;
  const int64_t width = int64_t(GetLE16(hd + 8)) - GetLE16(hd + 4) + 1;
  const int64_t height = int64_t(GetLE16(hd + 10)) - GetLE16(hd + 6) + 1;
  if (width < 1 || height < 1 || !codec_size_ok(width, height, bits)) return CODEC_BADSIZE;
  // Each plane line must cover the width.
  p.bytesPerLine = GetLE16(hd + 66);
  if (int64_t(p.bytesPerLine) * 8 < width * p.bitsPerPlane) return CODEC_BADSIZE;
  // A count byte and its value give at most 63 bytes: a file too short to hold the lines is refused
  // before anyone sizes a buffer for them.
  const int64_t lineBytes = int64_t(p.bytesPerLine) * p.planes * height;
  if (fileSize < kHeaderSize || (fileSize - kHeaderSize) * 63 < lineBytes) return CODEC_READERR;

  info->width = static_cast<int32_t>(width);
  info->height = static_cast<int32_t>(height);
  info->bits_per_pixel = bits;
  codec_private_set(info, p);
  return CODEC_OK;
}

int PcxReadPalette(codec_handle h, codec_info* info, codec_rgb* palette) {
  switch (info->bits_per_pixel) {
    case 1:
      palette[0] = codec_rgb{0, 0, 0};
      palette[1] = codec_rgb{255, 255, 255};
      return CODEC_OK;
    case 4: {
      uint8_t raw[48];
      if (!codec_seek_to(h, 16) || !codec_read_exact(h, raw, sizeof raw)) return CODEC_READERR;
      for (int i = 0; i < 16; ++i) palette[i] = codec_rgb{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
      return CODEC_OK;
    }
    case 8: {
      const int64_t size = codec_file_size(h);
      uint8_t raw[kTrailerSize];
      if (size < kHeaderSize + kTrailerSize || !codec_seek_to(h, size - kTrailerSize) ||
          !codec_read_exact(h, raw, kTrailerSize) || raw[0] != 12)
        return PCX_TRAILER;
      for (int i = 0; i < 256; ++i) palette[i] = codec_rgb{raw[1 + 3 * i], raw[2 + 3 * i], raw[3 + 3 * i]};
      return CODEC_OK;
    }
    default:
      return CODEC_OK;
  }
}

// Decodes plane lines one after another; a run longer than a line carries over into the next line
// unless "trunc" is set.
struct LineDecoder {
  codec_read_ahead* in;
  bool trunc;
  int pending = 0;  // bytes of a run left over from the previous line
  uint8_t value = 0;

  // Fills Line with Count bytes; false when the file ends first. The read-ahead position is kept in a
  // local while decoding (stores into Line could otherwise alias it, forcing it to memory every byte);
  // literal bytes (a photo's usual case) are stored directly, runs filled.
  bool Decode(uint8_t* line, int64_t count) {
    const uint8_t* buffer = in->buffer;
    int32_t position = in->position, valid = in->valid;
    auto next = [&]() -> int {
      if (position < valid) return buffer[position++];
      const int b = codec_read_ahead_refill(in);
      position = in->position;
      valid = in->valid;
      return b;
    };
    bool ok = true;
    int64_t n = 0;
    while (n < count) {
      if (pending == 0) {
        const int b = next();
        if (b < 0) {
          ok = false;
          break;
        }
        if (b < 0xC0) {
          line[n++] = static_cast<uint8_t>(b);
          continue;
        }
        const int v = next();
        if (v < 0) {
          ok = false;
          break;
        }
        pending = b & 0x3F;
        value = static_cast<uint8_t>(v);
      }
      const int take = static_cast<int>(std::min<int64_t>(pending, count - n));
      if (take == 1) line[n] = value;
      else std::memset(line + n, value, static_cast<size_t>(take));
      n += take;
      pending -= take;
    }
    in->position = position;
    if (trunc) pending = 0;
    return ok;
  }
};

int PcxReadData(codec_handle h, codec_info* info, uint8_t* data) {
  const PcxPrivate p = codec_private_get<PcxPrivate>(info);
  const int bits = info->bits_per_pixel;
  if (bits != PcxBits(p.bitsPerPlane, p.planes)) return CODEC_BADARG;
  const int64_t width = info->width;
  const int64_t bpl = p.bytesPerLine;
  if (bpl * 8 < width * p.bitsPerPlane) return CODEC_BADARG;
  const int64_t rowLength = codec_row_length(width, bits);
  std::fill(data, data + rowLength * info->height, uint8_t(0));

  std::unique_ptr<codec_read_ahead, void (*)(codec_read_ahead*)> in(codec_create_ahead(h), codec_destroy_ahead);
  std::vector<uint8_t> line;
  try {
    line.resize(static_cast<size_t>(bits == 24 ? 3 * bpl : bpl));
  } catch (const std::bad_alloc&) {
    return CODEC_NOMEM;
  }
  if (!in) return CODEC_NOMEM;
  if (!codec_seek_to(h, kHeaderSize)) return CODEC_READERR;
  LineDecoder dec{in.get(), p.trunc != 0};

  // The first file line is the top row, the last row of the buffer.
  for (int64_t y = 0; y < info->height; ++y) {
    uint8_t* row = data + (info->height - 1 - y) * rowLength;
    if (bits == 24) {
      // The red, green and blue plane lines, then one pass that interleaves them as blue, green, red.
      for (int plane = 0; plane < 3; ++plane)
        if (!dec.Decode(line.data() + plane * bpl, bpl)) return CODEC_READERR;
      const uint8_t *red = line.data(), *green = red + bpl, *blue = green + bpl;
      for (int64_t x = 0; x < width; ++x) {
        row[3 * x] = blue[x];
        row[3 * x + 1] = green[x];
        row[3 * x + 2] = red[x];
      }
    } else if (p.planes == 4) {
      // Four 1-bit planes: bit p of each pixel's value comes from plane p.
      for (int plane = 0; plane < 4; ++plane) {
        if (!dec.Decode(line.data(), bpl)) return CODEC_READERR;
        for (int64_t x = 0; x < width; ++x)
          if (line[x >> 3] & (0x80 >> (x & 7))) row[x >> 1] |= static_cast<uint8_t>((1 << plane) << ((x & 1) ? 0 : 4));
      }
    } else {
      if (!dec.Decode(line.data(), bpl)) return CODEC_READERR;
      std::copy_n(line.data(), std::min(bpl, rowLength), row);
    }
  }
  return CODEC_OK;
}

// Writes one plane line run-length encoded: runs of up to 63 equal bytes become a count byte and the
// value; a single byte below 0xC0 stands for itself.
bool EncodeLine(codec_handle h, const uint8_t* line, int64_t count, uint8_t* out) {
  int64_t n = 0;
  for (int64_t i = 0; i < count;) {
    int64_t run = 1;
    while (i + run < count && run < 63 && line[i + run] == line[i]) ++run;
    if (run == 1 && line[i] < 0xC0) {
      out[n++] = line[i];
    } else {
      out[n++] = static_cast<uint8_t>(0xC0 + run);
      out[n++] = line[i];
    }
    i += run;
  }
  return codec_write_exact(h, out, n);
}

int PcxWrite(codec_handle h, const codec_info* info, const codec_rgb* palette, const uint8_t* data, const char*) {
  const int bits = info->bits_per_pixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return CODEC_BADARG;
  const int bitsPerPlane = bits == 24 ? 8 : bits;
  const int planes = bits == 24 ? 3 : 1;
  const int64_t width = info->width, height = info->height;
  int64_t bpl = (width * bitsPerPlane + 7) / 8;
  bpl += bpl & 1;
  // x max, y max and bytes per line are 16-bit fields.
  if (width - 1 > 0xFFFF || height - 1 > 0xFFFF || bpl > 0xFFFF) return CODEC_BADSIZE;

  uint8_t hd[kHeaderSize] = {};
  hd[0] = 10;
  hd[1] = 5;
  hd[2] = 1;
  hd[3] = static_cast<uint8_t>(bitsPerPlane);
  PutLE16(hd + 8, static_cast<uint32_t>(width - 1));
  PutLE16(hd + 10, static_cast<uint32_t>(height - 1));
  if (bits == 4)
    for (int i = 0; i < 16; ++i) {
      hd[16 + 3 * i] = palette[i].red;
      hd[17 + 3 * i] = palette[i].green;
      hd[18 + 3 * i] = palette[i].blue;
    }
  hd[65] = static_cast<uint8_t>(planes);
  PutLE16(hd + 66, static_cast<uint32_t>(bpl));
  PutLE16(hd + 68, 1);
  if (!codec_write_exact(h, hd, sizeof hd)) return CODEC_WRITEERR;

  std::vector<uint8_t> out, line;
  try {
    out.resize(static_cast<size_t>(2 * bpl));
    line.resize(static_cast<size_t>(bpl));
  } catch (const std::bad_alloc&) {
    return CODEC_NOMEM;
  }
  // A 1-bit image is stored with its set bits as the light colour.
  const bool invert = bits == 1 && codec_brightness(palette[1]) < codec_brightness(palette[0]);
  const int64_t rowLength = codec_row_length(width, bits);
  for (int64_t y = height - 1; y >= 0; --y) {
    const uint8_t* row = data + y * rowLength;
    if (bits == 24) {
      for (int plane = 0; plane < 3; ++plane) {
        for (int64_t x = 0; x < width; ++x) line[x] = row[3 * x + 2 - plane];
        if (!EncodeLine(h, line.data(), bpl, out.data())) return CODEC_WRITEERR;
      }
      continue;
    }
    const uint8_t* src = row;
    if (invert) {
      for (int64_t i = 0; i < bpl; ++i) line[i] = static_cast<uint8_t>(~row[i]);
      src = line.data();
    }
    if (!EncodeLine(h, src, bpl, out.data())) return CODEC_WRITEERR;
  }
  if (bits == 8) {
    uint8_t trailer[kTrailerSize];
    trailer[0] = 12;
    for (int i = 0; i < 256; ++i) {
      trailer[1 + 3 * i] = palette[i].red;
      trailer[2 + 3 * i] = palette[i].green;
      trailer[3 + 3 * i] = palette[i].blue;
    }
    if (!codec_write_exact(h, trailer, sizeof trailer)) return CODEC_WRITEERR;
  }
  return CODEC_OK;
}

const char* PcxErrorText(int code) {
  switch (code) {
    case PCX_VERSION: return "version number not 4 or 5";
    case PCX_ENCODING: return "encoding mode not 1";
    case PCX_PLANES: return "unsupported bpp/plane / plane combination";
    case PCX_TRAILER: return "corrupt file trailer";
    default: return nullptr;
  }
}

}  // namespace

const codec_format_row codec_pcx_row{PcxQuery, PcxReadHeader, PcxReadPalette, PcxReadData, PcxWrite, PcxErrorText};

}  // namespace quorel
