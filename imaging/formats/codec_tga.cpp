// Targa codec: reads colour-mapped, true-colour and grey files, uncompressed or run-length encoded, at
// 8, 16, 24 or 32 bits, delivering 8 or 24 bits per pixel; writes 8-bit colour-mapped or 16, 24 or
// 32-bit true-colour files, uncompressed.
#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/formats/codec_private.h"

namespace quorel {
namespace {

enum : int {
  TGA_DEPTH = 400,
  TGA_TYPE = 401,
  TGA_MAPSIZE = 402,
};

constexpr int kHeaderSize = 18;

// The whole file header, kept for the palette and data routines.
struct TgaPrivate {
  uint8_t header[kHeaderSize];
};

struct TgaHeader {
  int idLength, mapType, type, mapFirst, mapLength, mapEntrySize, width, height, depth, descriptor;
  explicit TgaHeader(const uint8_t* h)
      : idLength(h[0]), mapType(h[1]), type(h[2]), mapFirst(GetLE16(h + 3)), mapLength(GetLE16(h + 5)),
        mapEntrySize(h[7]), width(GetLE16(h + 12)), height(GetLE16(h + 14)), depth(h[16]),
        descriptor(h[17]) {}
  bool ColorMapped() const { return type == 1 || type == 9; }
  bool Grey() const { return type == 3 || type == 11; }
  bool Rle() const { return type >= 9; }
  int64_t MapBytes() const { return mapType ? int64_t(mapLength) * ((mapEntrySize == 15 ? 16 : mapEntrySize) / 8) : 0; }
  int64_t DataStart() const { return kHeaderSize + idLength + MapBytes(); }
};

int TgaQuery(codec_format_info* fi) {
  fi->short_name = "Targa";
  fi->long_name = "Truevision Targa/Vista bitmap";
  fi->extensions = "TGA VST AFI";
  fi->flags = 0xCC;
  return CODEC_OK;
}

int TgaReadHeader(codec_handle h, codec_info* info, const char*) {
  TgaPrivate p;
  const int64_t fileSize = codec_file_size(h);
  if (!codec_read_exact(h, p.header, kHeaderSize)) return CODEC_READERR;
  const TgaHeader t(p.header);
  if (!(t.type >= 1 && t.type <= 3) && !(t.type >= 9 && t.type <= 11)) return TGA_TYPE;
  const bool depthOk = t.ColorMapped() || t.Grey() ? t.depth == 8 : (t.depth == 16 || t.depth == 24 || t.depth == 32);
  if (!depthOk) return TGA_DEPTH;
  if (t.ColorMapped() && t.mapEntrySize != 24) return TGA_MAPSIZE;
  if (t.width < 1 || t.height < 1) return CODEC_BADSIZE;
  const int bits = t.depth == 8 ? 8 : 24;
  // The pixels must be in the file: every stored pixel for uncompressed files, and for run-length files
  // at least one packet of up to 128 pixels per (1 + bytes per pixel) bytes.
  const int64_t pixels = int64_t(t.width) * t.height;
  const int64_t bytesPerPixel = t.depth / 8;
  const int64_t needed = t.Rle() ? pixels / 128 * (1 + bytesPerPixel) : pixels * bytesPerPixel;
  if (fileSize < 0 || t.DataStart() + needed > fileSize) return CODEC_READERR;

  info->width = t.width;
  info->height = t.height;
  info->bits_per_pixel = bits;
  codec_private_set(info, p);
  return CODEC_OK;
}

int TgaReadPalette(codec_handle h, codec_info* info, codec_rgb* palette) {
  const TgaHeader t(codec_private_get<TgaPrivate>(info).header);
  if (t.ColorMapped()) {
    std::fill(palette, palette + 256, codec_rgb{});
    if (!codec_seek_to(h, kHeaderSize + t.idLength)) return CODEC_READERR;
    std::vector<uint8_t> raw(static_cast<size_t>(t.mapLength) * 3);
    if (!codec_read_exact(h, raw.data(), static_cast<int64_t>(raw.size()))) return CODEC_READERR;
    // Entries that would fall past the 256-entry palette are dropped.
    for (int i = 0; i < t.mapLength && t.mapFirst + i < 256; ++i)
      palette[t.mapFirst + i] = codec_rgb{raw[3 * i + 2], raw[3 * i + 1], raw[3 * i]};
  } else if (t.Grey()) {
    for (int i = 0; i < 256; ++i) palette[i] = codec_rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
  }
  return CODEC_OK;
}

// Stores one pixel of the file's depth as the buffer's 8 or 24 bits.
void StorePixel(uint8_t* dst, const uint8_t* px, int depth) {
  switch (depth) {
    case 8:
      dst[0] = px[0];
      break;
    case 16: {
      const int w = GetLE16(px);
      dst[0] = static_cast<uint8_t>((w & 0x1F) << 3);
      dst[1] = static_cast<uint8_t>((w & 0x3E0) >> 2);
      dst[2] = static_cast<uint8_t>((w & 0x7C00) >> 7);
      break;
    }
    default:  // 24 and 32: blue, green, red (the fourth byte of 32 is dropped)
      dst[0] = px[0];
      dst[1] = px[1];
      dst[2] = px[2];
      break;
  }
}

int TgaReadData(codec_handle h, codec_info* info, uint8_t* data) {
  const TgaHeader t(codec_private_get<TgaPrivate>(info).header);
  const int bits = t.depth == 8 ? 8 : 24;
  if (bits != info->bits_per_pixel || t.width != info->width || t.height != info->height) return CODEC_BADARG;
  const int64_t width = t.width, height = t.height;
  const int64_t rowLength = codec_row_length(width, bits);
  const int inBytes = t.depth / 8, outBytes = bits / 8;
  // Top-down files (descriptor bit 0x20) fill the buffer from its last row down; right-to-left files
  // (bit 0x10) fill each row from its right end.
  const bool topDown = (t.descriptor & 0x20) != 0, rightToLeft = (t.descriptor & 0x10) != 0;
  auto rowAt = [&](int64_t fileRow) { return data + (topDown ? height - 1 - fileRow : fileRow) * rowLength; };
  auto pixelAt = [&](uint8_t* row, int64_t fileColumn) {
    return row + (rightToLeft ? width - 1 - fileColumn : fileColumn) * outBytes;
  };

  // Every byte of the buffer is written whatever happens: stored rows fill their rows and padding, a
  // failed read leaves zeros in the rows it did not reach, run-length data starts from zeros.
  const auto clearRows = [&](int64_t fileRow) {
    for (; fileRow < height; ++fileRow) std::fill_n(rowAt(fileRow), rowLength, uint8_t(0));
  };
  if (!codec_seek_to(h, t.DataStart())) {
    clearRows(0);
    return CODEC_READERR;
  }

  if (!t.Rle()) {
    std::vector<uint8_t> line(static_cast<size_t>(width * inBytes));
    for (int64_t y = 0; y < height; ++y) {
      if (!codec_read_exact(h, line.data(), static_cast<int64_t>(line.size()))) {
        clearRows(y);
        return CODEC_READERR;
      }
      uint8_t* row = rowAt(y);
      if (inBytes == outBytes && !rightToLeft) std::copy(line.begin(), line.end(), row);
      else
        for (int64_t x = 0; x < width; ++x) StorePixel(pixelAt(row, x), line.data() + x * inBytes, t.depth);
      std::fill(row + width * outBytes, row + rowLength, uint8_t(0));
    }
    return CODEC_OK;
  }

  clearRows(0);

  std::unique_ptr<codec_read_ahead, void (*)(codec_read_ahead*)> in(codec_create_ahead(h), codec_destroy_ahead);
  if (!in) return CODEC_NOMEM;
  int64_t x = 0, y = 0;
  uint8_t px[4];
  auto readPixel = [&]() {
    for (int i = 0; i < inBytes; ++i) {
      const int b = codec_read_ahead_byte(in.get());
      if (b < 0) return false;
      px[i] = static_cast<uint8_t>(b);
    }
    return true;
  };
  // Packets run on across rows; pixels past the last row are dropped.
  while (y < height) {
    const int head = codec_read_ahead_byte(in.get());
    if (head < 0) return CODEC_READERR;
    const int count = (head & 0x7F) + 1;
    const bool run = head >= 0x80;
    if (run && !readPixel()) return CODEC_READERR;
    for (int i = 0; i < count && y < height; ++i) {
      if (!run && !readPixel()) return CODEC_READERR;
      StorePixel(pixelAt(rowAt(y), x), px, t.depth);
      if (++x == width) {
        x = 0;
        ++y;
      }
    }
  }
  return CODEC_OK;
}

int TgaWrite(codec_handle h, const codec_info* info, const codec_rgb* palette, const uint8_t* data,
             const char* options) {
  const int bits = info->bits_per_pixel;
  if (bits != 8 && bits != 24) return CODEC_NOTSUPPORTED;
  const bool o16 = codec_find_word(options, "16"), o24 = codec_find_word(options, "24"),
             o32 = codec_find_word(options, "32");
  const int depthOptions = o16 + o24 + o32;
  int depth = bits;
  if (bits == 8) {
    if (depthOptions) return CODEC_BADOPTIONS;
  } else {
    if (depthOptions > 1) return CODEC_BADOPTIONS;
    depth = o16 ? 16 : o32 ? 32 : 24;
  }
  const bool up = codec_find_word(options, "yup"), down = codec_find_word(options, "ydown");
  if (up && down) return CODEC_BADOPTIONS;
  // Width and height are 16-bit fields.
  if (info->width > 0xFFFF || info->height > 0xFFFF) return CODEC_BADSIZE;

  uint8_t hd[kHeaderSize] = {};
  hd[1] = bits == 8 ? 1 : 0;
  hd[2] = bits == 8 ? 1 : 2;
  if (bits == 8) {
    PutLE16(hd + 5, 256);
    hd[7] = 24;
  }
  PutLE16(hd + 12, static_cast<uint32_t>(info->width));
  PutLE16(hd + 14, static_cast<uint32_t>(info->height));
  hd[16] = static_cast<uint8_t>(depth);
  hd[17] = down ? 0x20 : 0;
  if (!codec_write_exact(h, hd, sizeof hd)) return CODEC_WRITEERR;

  if (bits == 8) {
    uint8_t map[256 * 3];
    for (int i = 0; i < 256; ++i) {
      map[3 * i] = palette[i].blue;
      map[3 * i + 1] = palette[i].green;
      map[3 * i + 2] = palette[i].red;
    }
    if (!codec_write_exact(h, map, sizeof map)) return CODEC_WRITEERR;
  }

  const int64_t width = info->width, height = info->height;
  const int64_t rowLength = codec_row_length(width, bits);
  const int outBytes = depth / 8;
  // Rows stored as they are and without padding follow each other in the file as in memory: one write
  // lets a growing stream take the whole image at its final size at once.
  if (depth == bits && !down && rowLength == width * outBytes)
    return codec_write_exact(h, data, height * rowLength) ? CODEC_OK : CODEC_WRITEERR;
  std::vector<uint8_t> line;
  try {
    line.resize(static_cast<size_t>(width * outBytes));
  } catch (const std::bad_alloc&) {
    return CODEC_NOMEM;
  }
  for (int64_t i = 0; i < height; ++i) {
    const uint8_t* row = data + (down ? height - 1 - i : i) * rowLength;
    const uint8_t* src = row;
    if (depth == 16) {
      for (int64_t x = 0; x < width; ++x) {
        const uint8_t* p = row + 3 * x;
        PutLE16(line.data() + 2 * x, (p[0] >> 3) + ((p[1] >> 3) << 5) + ((p[2] >> 3) << 10));
      }
      src = line.data();
    } else if (depth == 32) {
      for (int64_t x = 0; x < width; ++x) {
        std::copy_n(row + 3 * x, 3, line.data() + 4 * x);
        line[4 * x + 3] = 0;
      }
      src = line.data();
    }
    if (!codec_write_exact(h, src, width * outBytes)) return CODEC_WRITEERR;
  }
  return CODEC_OK;
}

const char* TgaErrorText(int code) {
  switch (code) {
    case TGA_DEPTH: return "bits per pixel not 8, 16, 24 or 32";
    case TGA_TYPE: return "unsupported compression type for bits per pixel";
    case TGA_MAPSIZE: return "color map entry size not 24 bits per pixel";
    default: return nullptr;
  }
}

}  // namespace

const codec_format_row codec_tga_row{TgaQuery, TgaReadHeader, TgaReadPalette, TgaReadData, TgaWrite, TgaErrorText};

}  // namespace quorel
