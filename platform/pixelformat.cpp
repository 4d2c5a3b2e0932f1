/*
 * Picks one of four conversion paths once, in the constructor, and Convert dispatches on it for
 * every row. Little-endian 32-bit pixels with 0xFF0000/0xFF00/0xFF masks are copied byte for byte.
 * Little-endian 5-6-5 pixels go through a 96-entry table of scaled values. Eight-bit palette
 * pixels go through a 256-entry blue-green-red table. Every other format takes the generic loop,
 * which reads each pixel in its byte order and then either indexes the palette or extracts and
 * scales each masked channel.
 */
#include "platform/pixelformat.h"

#include <bit>
#include <stdexcept>

namespace quorel::platform {

ScreenRowConverter::ScreenRowConverter(const ScreenPixelFormat& format) : format_(format) {
  const int bpp = format.bitsPerPixel;
  // The size check comes first, so a palette format is also refused for a pixel size that cannot
  // be read.
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) throw std::invalid_argument("unsupported screen pixel size");
  if (format.UsesPalette()) {
    // A palette with 16, 24 or 32 bits per pixel keeps the Generic path and looks each pixel up in
    // the palette itself; table entries past the palette's end stay zero, which is black.
    if (bpp == 8) {
      path_ = Path::Palette8;
      lookup_.assign(256 * 3, 0);
      for (size_t i = 0; i < 256 && i < format.palette.size(); ++i) {
        lookup_[i * 3] = uint8_t(format.palette[i]);
        lookup_[i * 3 + 1] = uint8_t(format.palette[i] >> 8);
        lookup_[i * 3 + 2] = uint8_t(format.palette[i] >> 16);
      }
    }
    return;
  }
  auto channel = [](uint32_t mask) {
    if (mask == 0) throw std::invalid_argument("screen colour mask is empty");
    Channel c;
    // For a green mask of 0x07E0 this gives shift 5 and max 63; a non-zero mask keeps max at least
    // 1, so Scale never divides by zero.
    c.shift = std::countr_zero(mask);
    c.max = mask >> c.shift;
    return c;
  };
  red_ = channel(format.redMask);
  green_ = channel(format.greenMask);
  blue_ = channel(format.blueMask);
  if (bpp == 32 && !format.msbFirst && format.redMask == 0xFF0000 && format.greenMask == 0xFF00 &&
      format.blueMask == 0xFF) {
    // In little-endian memory these masks put blue, green and red in bytes 0, 1 and 2, so the
    // fourth byte is simply skipped.
    path_ = Path::Bgrx32;
  } else if (bpp == 16 && !format.msbFirst && format.redMask == 0xF800 && format.greenMask == 0x07E0 &&
             format.blueMask == 0x001F) {
    path_ = Path::Rgb565;
    lookup_.resize(32 + 64);
    // The first 32 entries serve red and blue, the next 64 serve green; Scale(16, 31) is 4080 /
    // 31, rounded down to 131.
    for (uint32_t v = 0; v < 32; ++v) lookup_[v] = Scale(v, 31);
    for (uint32_t v = 0; v < 64; ++v) lookup_[32 + v] = Scale(v, 63);
  }
}

uint32_t ScreenRowConverter::ReadPixel(const uint8_t* p) const {
  switch (format_.bitsPerPixel) {
    case 8:
      return p[0];
    case 16:
      return format_.msbFirst ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
    case 24:
      return format_.msbFirst ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                              : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    default:
      return format_.msbFirst ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                              : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
}

void ScreenRowConverter::Convert(const uint8_t* source, uint8_t* bgr, int width) const {
  switch (path_) {
    case Path::Bgrx32:
      for (int x = 0; x < width; ++x, source += 4, bgr += 3) {
        bgr[0] = source[0];
        bgr[1] = source[1];
        bgr[2] = source[2];
      }
      return;
    case Path::Rgb565:
      for (int x = 0; x < width; ++x, source += 2, bgr += 3) {
        // The two bytes are read little-endian; the top five bits (v >> 11, 0 to 31) index the red
        // value.
        const uint32_t v = uint32_t(source[1]) << 8 | source[0];
        bgr[0] = lookup_[v & 31];
        bgr[1] = lookup_[32 + ((v >> 5) & 63)];
        bgr[2] = lookup_[v >> 11];
      }
      return;
    case Path::Palette8:
      for (int x = 0; x < width; ++x, bgr += 3) {
        const uint8_t* c = lookup_.data() + size_t(source[x]) * 3;
        bgr[0] = c[0];
        bgr[1] = c[1];
        bgr[2] = c[2];
      }
      return;
    case Path::Generic:
      break;
  }
  // Bytes per pixel: 1, 2, 3 or 4, as checked in the constructor.
  const int step = format_.bitsPerPixel / 8;
  for (int x = 0; x < width; ++x, source += step, bgr += 3) {
    const uint32_t v = ReadPixel(source);
    if (format_.UsesPalette()) {
      // A pixel value past the palette's end gives colour 0, which is black.
      const uint32_t c = v < format_.palette.size() ? format_.palette[v] : 0;
      bgr[0] = uint8_t(c);
      bgr[1] = uint8_t(c >> 8);
      bgr[2] = uint8_t(c >> 16);
    } else {
      // Each channel is shifted down, masked to its width and stretched to 0-255; a 6-bit green of
      // 63 becomes 255.
      bgr[0] = Scale((v >> blue_.shift) & blue_.max, blue_.max);
      bgr[1] = Scale((v >> green_.shift) & green_.max, green_.max);
      bgr[2] = Scale((v >> red_.shift) & red_.max, red_.max);
    }
  }
}

}  // namespace quorel::platform
