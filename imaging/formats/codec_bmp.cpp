// BMP codec: reads OS/2 1.x, OS/2 2.0 and Windows 3.0 bitmaps (uncompressed, RLE8, RLE4, and the first
// entry of an OS/2 bitmap array) at 1, 4, 8 and 24 bits; writes uncompressed Windows 3.0 or OS/2 1.1
// bitmaps.
#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/formats/codec_private.h"

namespace quorel {
namespace {

enum : int {
  BMP_PLANES = 300,
  BMP_BITCOUNT = 301,
  BMP_CBFIX = 302,
  BMP_COMPRESSION = 303,
  BMP_INDEX = 304,
};

constexpr uint16_t kTypeBM = 0x4D42;
constexpr uint16_t kTypeBA = 0x4142;

// What the header routine leaves for the palette and data routines.
struct BmpPrivate {
  int64_t base;  // file position of the "BM" type word
  uint8_t windows;
  uint32_t cbFix;
  uint32_t compression;
  uint32_t colorsUsed;
  uint32_t dataOffset;
  uint8_t invertPalette;  // option "inv"
  uint8_t invertBits;     // option "invb"
};

int BmpQuery(codec_format_info* fi) {
  fi->short_name = "Bitmap";
  fi->long_name = "OS/2 1.1, 1.2, 2.0 / Windows 3.0 bitmap";
  fi->extensions = "BMP VGA BGA RLE DIB RL4 RL8";
  fi->flags = 0xFF;
  return CODEC_OK;
}

bool ValidBitCount(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

int BmpReadHeader(codec_handle h, codec_info* info, const char* options) {
  BmpPrivate p{};
  p.invertPalette = codec_find_word(options, "inv") != nullptr;
  p.invertBits = codec_find_word(options, "invb") != nullptr;

  const int64_t fileSize = codec_file_size(h);
  uint8_t word[2];
  if (!codec_read_exact(h, word, 2)) return CODEC_READERR;
  if (GetLE16(word) == kTypeBA) {
    // An OS/2 bitmap array entry: size, next entry, display width and height; then its first bitmap.
    uint8_t skip[12];
    if (!codec_read_exact(h, skip, 12) || !codec_read_exact(h, word, 2)) return CODEC_READERR;
  }
  if (GetLE16(word) != kTypeBM) return CODEC_BADMAGIC;
  p.base = codec_file_seek(h, 0, 1) - 2;
  if (p.base < 0) return CODEC_READERR;

  uint8_t fh[16];  // file size, hot spot x and y, data offset, cbFix
  if (!codec_read_exact(h, fh, 16)) return CODEC_READERR;
  p.dataOffset = GetLE32(fh + 8);
  p.cbFix = GetLE32(fh + 12);

  int64_t width, height;
  int planes, bits;
  if (p.cbFix == 12) {
    uint8_t ih[8];
    if (!codec_read_exact(h, ih, 8)) return CODEC_READERR;
    width = GetLE16(ih);
    height = GetLE16(ih + 2);
    planes = GetLE16(ih + 4);
    bits = GetLE16(ih + 6);
    p.windows = 0;
    p.colorsUsed = bits <= 8 ? 1u << bits : 0;
  } else {
    if (!((p.cbFix >= 16 && p.cbFix <= 64 && p.cbFix % 4 == 0) || p.cbFix == 42 || p.cbFix == 46)) return BMP_CBFIX;
    // The fields after cbFix, each present when cbFix reaches past everything before it.
    uint8_t ih[64] = {};
    if (!codec_read_exact(h, ih + 4, p.cbFix - 4)) return CODEC_READERR;
    width = static_cast<int32_t>(GetLE32(ih + 4));
    height = static_cast<int32_t>(GetLE32(ih + 8));
    planes = GetLE16(ih + 12);
    bits = GetLE16(ih + 14);
    p.compression = p.cbFix > 16 ? GetLE32(ih + 16) : 0;
    const uint32_t full = bits >= 1 && bits <= 8 ? 1u << bits : 0;
    p.colorsUsed = p.cbFix > 32 ? GetLE32(ih + 32) : full;
    if (bits != 24 && p.colorsUsed == 0) p.colorsUsed = full;
    if (p.colorsUsed > full) p.colorsUsed = full;
    p.windows = 1;
  }
  // Top-down (negative height) bitmaps are left to the format class's own reader.
  if (width <= 0 || height <= 0) return CODEC_BADSIZE;
  if (planes != 1) return BMP_PLANES;
  if (!ValidBitCount(bits)) return BMP_BITCOUNT;
  if (!codec_size_ok(width, height, bits)) return CODEC_BADSIZE;
  // Uncompressed pixels must be in the file before anyone sizes a buffer for them.
  const bool uncompressed = !p.windows || p.compression == 0;
  const int64_t dataBytes = uncompressed ? codec_row_length(width, bits) * height : 1;
  if (fileSize < 0 || int64_t(p.dataOffset) + dataBytes > fileSize) return CODEC_READERR;

  info->width = static_cast<int32_t>(width);
  info->height = static_cast<int32_t>(height);
  info->bits_per_pixel = bits;
  codec_private_set(info, p);
  return CODEC_OK;
}

int BmpReadPalette(codec_handle h, codec_info* info, codec_rgb* palette) {
  if (info->bits_per_pixel == 24) return CODEC_OK;
  const BmpPrivate p = codec_private_get<BmpPrivate>(info);
  const int entrySize = p.windows ? 4 : 3;
  const int64_t pos = p.windows ? p.base + p.cbFix + 14 : p.base + 26;
  const int count = static_cast<int>(std::min<uint32_t>(p.colorsUsed, 1u << info->bits_per_pixel));
  uint8_t raw[256 * 4];
  if (!codec_seek_to(h, pos) || !codec_read_exact(h, raw, int64_t(count) * entrySize)) return CODEC_READERR;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = raw + i * entrySize;
    palette[i] = codec_rgb{e[2], e[1], e[0]};
  }
  if (info->bits_per_pixel == 1 && !p.invertPalette) std::swap(palette[0], palette[1]);
  return CODEC_OK;
}

// The RLE decoders write through this cursor, which keeps every pixel inside the image.
struct RleCursor {
  uint8_t* data;
  int64_t rowLength;
  int64_t width, height;
  int64_t x = 0, row = 0;  // row 0 is the first buffer row (the bottom of the image)

  bool Done() const { return row >= height; }
  void Put8(int value) {
    if (x < width && row < height) data[row * rowLength + x] = static_cast<uint8_t>(value);
    ++x;
  }
  void Put4(int nibble) {
    if (x < width && row < height) {
      uint8_t& b = data[row * rowLength + x / 2];
      b = static_cast<uint8_t>(b | ((x & 1) ? (nibble & 0x0F) : (nibble & 0x0F) << 4));
    }
    ++x;
  }
};

// RLE8 and RLE4 share the escape codes; Bits tells how pixels of a run and of an absolute run are laid.
// Returns 0, or 7 when the file ends before the bitmap does.
int DecodeRle(codec_read_ahead* in, RleCursor& c, int bits) {
  for (;;) {
    const int count = codec_read_ahead_byte(in);
    const int value = codec_read_ahead_byte(in);
    if (count < 0 || value < 0) return CODEC_READERR;
    if (count > 0) {
      // Pixels past the row end are dropped; a run never wraps into the next row.
      const int n = static_cast<int>(std::min<int64_t>(count, std::max<int64_t>(c.width - c.x, 0)));
      for (int i = 0; i < n; ++i) {
        if (bits == 8) c.Put8(value);
        else c.Put4((i & 1) ? value & 0x0F : value >> 4);
      }
      c.x += count - n;
      continue;
    }
    switch (value) {
      case 0:  // end of row
        c.x = 0;
        if (++c.row >= c.height) return CODEC_OK;
        break;
      case 1:  // end of bitmap
        return CODEC_OK;
      case 2: {  // delta
        const int dx = codec_read_ahead_byte(in);
        const int dy = codec_read_ahead_byte(in);
        if (dx < 0 || dy < 0) return CODEC_READERR;
        c.x += dx;
        c.row += dy;
        if (c.row >= c.height) return CODEC_OK;
        break;
      }
      default: {  // absolute run of Value pixels, padded to a whole word
        const int bytes = bits == 8 ? value : (value + 1) / 2;
        for (int i = 0; i < bytes; ++i) {
          const int b = codec_read_ahead_byte(in);
          if (b < 0) return CODEC_READERR;
          if (bits == 8) {
            c.Put8(b);
          } else {
            c.Put4(b >> 4);
            if (2 * i + 1 < value) c.Put4(b & 0x0F);  // an odd count leaves the last low nibble unused
          }
        }
        if ((bytes & 1) && codec_read_ahead_byte(in) < 0) return CODEC_READERR;
        break;
      }
    }
  }
}

int BmpReadData(codec_handle h, codec_info* info, uint8_t* data) {
  const BmpPrivate p = codec_private_get<BmpPrivate>(info);
  const int bits = info->bits_per_pixel;
  if (!ValidBitCount(bits)) return CODEC_BADARG;
  const int64_t rowLength = codec_row_length(info->width, bits);
  const int64_t total = rowLength * info->height;

  // Every byte of the buffer is written whatever happens: stored rows fill it, everything else starts
  // from zeros.
  const auto clear = [&] { std::fill(data, data + total, uint8_t(0)); };
  const uint32_t compression = p.windows ? p.compression : 0;
  if (compression == 0) {
    if (!codec_seek_to(h, p.dataOffset) || !codec_read_exact(h, data, total)) {
      clear();
      return CODEC_READERR;
    }
  } else if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
    clear();  // run-length data may skip pixels, which stay zero
    std::unique_ptr<codec_read_ahead, void (*)(codec_read_ahead*)> in(codec_create_ahead(h), codec_destroy_ahead);
    if (!in) return CODEC_NOMEM;
    if (!codec_seek_to(h, p.dataOffset)) return CODEC_READERR;
    RleCursor cursor{data, rowLength, info->width, info->height};
    const int rc = DecodeRle(in.get(), cursor, bits);
    if (rc != CODEC_OK) return rc;
  } else {
    clear();
    return BMP_COMPRESSION;
  }
  if (p.invertBits)
    for (int64_t i = 0; i < total; ++i) data[i] = static_cast<uint8_t>(~data[i]);
  return CODEC_OK;
}

int BmpWrite(codec_handle h, const codec_info* info, const codec_rgb* palette, const uint8_t* data,
             const char* options) {
  const bool os2 = codec_find_word(options, "1.1") != nullptr;
  const bool win = codec_find_word(options, "win") || codec_find_word(options, "2.0");
  if (os2 && win) return CODEC_BADOPTIONS;
  const int bits = info->bits_per_pixel;
  if (!ValidBitCount(bits)) return BMP_BITCOUNT;
  if (os2 && (info->width > 0xFFFF || info->height > 0xFFFF)) return CODEC_BADSIZE;

  const int n = bits == 24 ? 0 : 1 << bits;
  std::vector<codec_rgb> pal(palette, palette + n);
  bool invert = codec_find_word(options, "invb") != nullptr;
  if (bits == 1) {
    const bool dark0 = codec_brightness(palette[0]) < codec_brightness(palette[1]);
    if (codec_find_word(options, "darkfg") && dark0) invert = !invert;
    if (codec_find_word(options, "lightfg") && !dark0) invert = !invert;
    const codec_rgb black{0, 0, 0}, white{255, 255, 255};
    const bool inv = codec_find_word(options, "inv") != nullptr;
    pal[0] = inv ? white : black;
    pal[1] = inv ? black : white;
  }

  const int64_t rowLength = codec_row_length(info->width, bits);
  const int64_t imageSize = rowLength * info->height;
  std::vector<uint8_t> head;
  if (os2) {
    const uint32_t offset = 26 + 3 * n;
    head.resize(offset);
    uint8_t* q = head.data();
    PutLE16(q, kTypeBM);
    PutLE32(q + 2, static_cast<uint32_t>(imageSize + offset));
    PutLE32(q + 10, offset);
    PutLE32(q + 14, 12);
    PutLE16(q + 18, static_cast<uint32_t>(info->width));
    PutLE16(q + 20, static_cast<uint32_t>(info->height));
    PutLE16(q + 22, 1);
    PutLE16(q + 24, static_cast<uint32_t>(bits));
    for (int i = 0; i < n; ++i) {
      q[26 + 3 * i] = pal[i].blue;
      q[27 + 3 * i] = pal[i].green;
      q[28 + 3 * i] = pal[i].red;
    }
  } else {
    const uint32_t offset = 54 + 4 * n;
    head.resize(offset);
    uint8_t* q = head.data();
    PutLE16(q, kTypeBM);
    PutLE32(q + 2, static_cast<uint32_t>(imageSize + offset));
    PutLE32(q + 10, offset);
    PutLE32(q + 14, 40);
    PutLE32(q + 18, static_cast<uint32_t>(info->width));
    PutLE32(q + 22, static_cast<uint32_t>(info->height));
    PutLE16(q + 26, 1);
    PutLE16(q + 28, static_cast<uint32_t>(bits));
    PutLE32(q + 34, static_cast<uint32_t>(imageSize));
    for (int i = 0; i < n; ++i) {
      q[54 + 4 * i] = pal[i].blue;
      q[55 + 4 * i] = pal[i].green;
      q[56 + 4 * i] = pal[i].red;
    }
  }
  if (!codec_write_exact(h, head.data(), static_cast<int64_t>(head.size()))) return CODEC_WRITEERR;

  if (!invert) return codec_write_exact(h, data, imageSize) ? CODEC_OK : CODEC_WRITEERR;
  uint8_t piece[1024];
  for (int64_t done = 0; done < imageSize;) {
    const int64_t len = std::min<int64_t>(sizeof piece, imageSize - done);
    for (int64_t i = 0; i < len; ++i) piece[i] = static_cast<uint8_t>(~data[done + i]);
    if (!codec_write_exact(h, piece, len)) return CODEC_WRITEERR;
    done += len;
  }
  return CODEC_OK;
}

const char* BmpErrorText(int code) {
  switch (code) {
    case BMP_PLANES: return "number of bitmap planes is not 1";
    case BMP_BITCOUNT: return "bit count not 1, 4, 8 or 24";
    case BMP_CBFIX: return "cbFix bad";
    case BMP_COMPRESSION: return "compression type not uncompressed, RLE4 or RLE8";
    case BMP_INDEX: return "less bitmaps in file than index requested";
    default: return nullptr;
  }
}

}  // namespace

const codec_format_row codec_bmp_row{BmpQuery, BmpReadHeader, BmpReadPalette, BmpReadData, BmpWrite, BmpErrorText};

}  // namespace quorel
