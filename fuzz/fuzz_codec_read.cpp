// The raster codecs' read path on hostile input. The first byte picks the format (bits 0-1) and the read
// options (bit 2 "inv", bit 3 "invb", bit 4 "trunc"); the rest is the file.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/streams.h"
#include "imaging/formats/codec.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"File.bmp", "File.pcx", "File.tga", "File.bmp"};
  const char* name = kNames[data[0] & 3];
  std::string options;
  if (data[0] & 4) options += "inv ";
  if (data[0] & 8) options += "invb ";
  if (data[0] & 16) options += "trunc";
  TMemoryStream stream(data + 1, size - 1);
  int index = -1;
  if (codec_guess_filetype(name, &index) != 0) __builtin_trap();
  codec_info info;
  if (codec_read_header(name, &stream, index, &info, options.c_str()) != 0) return 0;
  const int64_t bytes = codec_row_length(info.width, info.bits_per_pixel) * info.height;
  if (bytes <= 0 || bytes > codec_max_image_bytes) __builtin_trap();  // the header promised a sane size
  if (bytes > (int64_t(64) << 20)) return 0;  // sane but too slow for fuzzing
  std::vector<codec_rgb> palette(256);
  if (info.bits_per_pixel != 24 && codec_read_palette(&stream, index, &info, palette.data()) != 0) return 0;
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
  codec_read_data(&stream, index, &info, pixels.data());
  return 0;
}
