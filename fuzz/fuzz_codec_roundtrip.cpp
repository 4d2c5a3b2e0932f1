// Round trip through the raster codecs: a small image made from the input is written with some options,
// read back, and must give the same colours (16-bit Targa keeps the top five bits of each channel).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/streams.h"
#include "imaging/formats/codec.h"

using namespace quorel;

namespace {

// Hands out the input one byte at a time and gives 0 once it runs out, so even an empty input
// builds a whole image.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

// Reads pixel x's palette index from a packed row: at 1 bit the most significant bit comes first
// (x = 5 reads bit 2 of row[0]), at 4 bits the high nibble comes first (x = 3 reads the low nibble
// of row[1]), and any other depth takes one byte per pixel.
int IndexAt(const uint8_t* row, int x, int bits) {
  switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
    default: return row[x];
  }
}

// The colour of pixel (x, row) as 0xRRGGBB; 1-bit BMP files compare indexes, because the writer always
// stores the palette black, white.
uint32_t ColourAt(const codec_info& info, const codec_rgb* pal, const uint8_t* data, int x, int y, bool indexOnly) {
  const uint8_t* row = data + codec_row_length(info.width, info.bits_per_pixel) * y;
  // 24-bit rows are read with the byte at 3x+2 as red and the byte at 3x as blue.
  if (info.bits_per_pixel == 24) return uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
  const int i = IndexAt(row, x, info.bits_per_pixel);
  if (indexOnly) return uint32_t(i);
  return uint32_t(pal[i].red) << 16 | uint32_t(pal[i].green) << 8 | pal[i].blue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint8_t choice = in.Next();
  static const char* const kNames[] = {"File.bmp", "File.pcx", "File.tga"};
  // The format number is also the codec index given to codec_write and codec_read_header. For
  // example, choice 7 gives format 1 (PCX) and kBits[2], so 8 bits.
  const int format = choice % 3;
  static const int kBits[] = {1, 4, 8, 24};
  int bits = kBits[(choice / 3) % 4];
  // Targa images are written with at least 8 bits, so 1 and 4 become 8.
  if (format == 2 && bits < 8) bits = 8;
  std::string options;
  int mask = 0xFFFFFF;
  const uint8_t optionBits = in.Next();
  if (format == 0 && (optionBits & 1)) options += "1.1 ";
  if (format == 2 && bits == 24) {
    static const char* const kDepth[] = {"", "16 ", "24 ", "32 "};
    options += kDepth[optionBits & 3];
    // The 16-bit option keeps only the top five bits of each channel, so both sides are masked
    // with 0xF8F8F8 before they are compared.
    if ((optionBits & 3) == 1) mask = 0xF8F8F8;
  }
  if (format == 2 && (optionBits & 4)) options += "ydown ";

  codec_info info;
  // The sizes run from 1 to 70 wide and 1 to 40 high, so no image is empty.
  info.width = 1 + in.Next() % 70;
  info.height = 1 + in.Next() % 40;
  info.bits_per_pixel = bits;
  std::vector<codec_rgb> palette(256);
  if (bits == 1) {
    // Bit 3 picks the order of the two 1-bit palette entries.
    const bool whiteFirst = optionBits & 8;
    palette[0] = whiteFirst ? codec_rgb{255, 255, 255} : codec_rgb{0, 0, 0};
    palette[1] = whiteFirst ? codec_rgb{0, 0, 0} : codec_rgb{255, 255, 255};
  } else if (bits != 24) {
    for (auto& e : palette) e = codec_rgb{in.Next(), in.Next(), in.Next()};
  }
  const int64_t rowLength = codec_row_length(info.width, bits);
  // Rows are sized with codec_row_length, so any row padding is included, and the padding is
  // filled from the input too.
  std::vector<uint8_t> pixels(static_cast<size_t>(rowLength * info.height));
  for (auto& b : pixels) b = in.Next();

  TMemoryStream file;
  if (codec_write(kNames[format], &file, format, &info, palette.data(), pixels.data(), options.c_str()) != 0)
    __builtin_trap();
  // The stream is rewound so that the header is read back from the start of what was written.
  file.SetPosition(0);

  codec_info back;
  std::vector<codec_rgb> backPalette(256);
  const char* readOptions = format == 0 ? "inv" : "";
  if (codec_read_header(kNames[format], &file, format, &back, readOptions) != 0) __builtin_trap();
  if (back.width != info.width || back.height != info.height || back.bits_per_pixel != bits) __builtin_trap();
  if (bits != 24 && codec_read_palette(&file, format, &back, backPalette.data()) != 0) __builtin_trap();
  std::vector<uint8_t> backPixels(pixels.size());
  if (codec_read_data(&file, format, &back, backPixels.data()) != 0) __builtin_trap();

  const bool indexOnly = format == 0 && bits == 1;
  for (int y = 0; y < info.height; ++y)
    for (int x = 0; x < info.width; ++x) {
      const uint32_t a = ColourAt(info, palette.data(), pixels.data(), x, y, indexOnly) & uint32_t(mask);
      const uint32_t b = ColourAt(back, backPalette.data(), backPixels.data(), x, y, indexOnly) & uint32_t(mask);
      if (a != b) __builtin_trap();
    }
  return 0;
}
