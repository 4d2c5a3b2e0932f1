// Floors: bare loops over the C libraries the codecs call, with the same settings and the same inputs
// (bench_inputs.h), each row's least possible cost. bench/peers/library.py sets them beside our rows:
//   Floor/JPEG/decode/<input>  libjpeg from memory into blue, green, red rows
//   Floor/JPEG/encode/<input>  libjpeg, quality 90, from the picture's blue, green, red rows
//   Floor/TIFF/decode/<input>  libtiff, strip by strip, into one buffer
//   Floor/TIFF/encode/<input>  libtiff, no compression, 16 rows per strip, row by row, into memory
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "bench/bench_inputs.h"

using namespace quorel;
using namespace quorel::bench;

namespace {

void Register(const std::string& name, void (*fn)(benchmark::State&, const std::string&), const std::string& input) {
  benchmark::RegisterBenchmark(name.c_str(), [fn, input](benchmark::State& state) { fn(state, input); })
      ->Unit(benchmark::kMillisecond);
}

void JpegDecode(benchmark::State& state, const std::string& input) {
  const std::vector<uint8_t>* bytes = InputBytes(state, input + ".jpg");
  if (!bytes) return;
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes->data(), static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 3;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + stride * info.output_scanline;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void JpegEncode(benchmark::State& state, const std::string& input) {
  const TDibGraphic* picture = InputPicture(state, input);
  if (!picture) return;
  for (auto _ : state) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(picture->GetWidth());
    info.image_height = JDIMENSION(picture->GetHeight());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < picture->GetHeight(); ++y) {
      JSAMPROW row = const_cast<uint8_t*>(picture->ScanLine(y));
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    benchmark::DoNotOptimize(memory);
    free(memory);
  }
}

// A TIFF file in memory for libtiff's client procedures: Length bytes of Bytes, which keeps its room from
// one run to the next so that writing costs only the copies.
struct TMemoryFile {
  std::vector<uint8_t> bytes;
  size_t length = 0, position = 0;

  static tmsize_t Read(thandle_t h, void* buffer, tmsize_t n) {
    auto* f = static_cast<TMemoryFile*>(h);
    const size_t count = std::min(size_t(n), f->length - std::min(f->position, f->length));
    std::memcpy(buffer, f->bytes.data() + f->position, count);
    f->position += count;
    return tmsize_t(count);
  }
  static tmsize_t Write(thandle_t h, void* buffer, tmsize_t n) {
    auto* f = static_cast<TMemoryFile*>(h);
    const size_t end = f->position + size_t(n);
    if (end > f->bytes.size()) f->bytes.resize(std::max(end, 2 * f->bytes.size()));
    std::memcpy(f->bytes.data() + f->position, buffer, size_t(n));
    f->position = end;
    f->length = std::max(f->length, end);
    return n;
  }
  static toff_t Seek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<TMemoryFile*>(h);
    f->position = whence == SEEK_SET ? size_t(offset) : whence == SEEK_CUR ? f->position + offset : f->length + offset;
    return f->position;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t h) { return static_cast<TMemoryFile*>(h)->length; }
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}

  TIFF* Open(const char* mode) {
    position = 0;
    if (*mode == 'w') length = 0;
    return TIFFClientOpen("", mode, this, Read, Write, Seek, Close, Size, Map, Unmap);
  }
};

void TiffDecode(benchmark::State& state, const std::string& input) {
  const std::vector<uint8_t>* bytes = InputBytes(state, input + ".tif");
  if (!bytes) return;
  TMemoryFile file{*bytes, bytes->size()};
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    TIFF* tif = file.Open("r");
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const tmsize_t stripSize = TIFFStripSize(tif);
    pixels.resize(size_t(width) * 3 * height + size_t(stripSize));
    size_t at = 0;
    for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip)
      at += size_t(std::max<tmsize_t>(0, TIFFReadEncodedStrip(tif, strip, pixels.data() + at, stripSize)));
    TIFFClose(tif);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void TiffEncode(benchmark::State& state, const std::string& input) {
  const TDibGraphic* picture = InputPicture(state, input);
  if (!picture) return;
  const int width = picture->GetWidth(), height = picture->GetHeight();
  // Red-first rows made once: the floor is the library's own work.
  std::vector<uint8_t> rgb(size_t(width) * 3 * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rgb[(size_t(y) * width + x) * 3 + c] = picture->ScanLine(y)[3 * x + 2 - c];
  TMemoryFile file;
  for (auto _ : state) {
    TIFF* tif = file.Open("w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    for (int y = 0; y < height; ++y) TIFFWriteScanline(tif, rgb.data() + size_t(y) * width * 3, uint32_t(y), 0);
    TIFFClose(tif);
    benchmark::DoNotOptimize(file.bytes.data());
  }
}

int RegisterAll() {
  for (const std::string input : {"photo_4k", "screen_1080"}) {
    Register("Floor/JPEG/decode/" + input, JpegDecode, input);
    Register("Floor/JPEG/encode/" + input, JpegEncode, input);
    Register("Floor/TIFF/decode/" + input, TiffDecode, input);
    Register("Floor/TIFF/encode/" + input, TiffEncode, input);
  }
  return 0;
}

const int registered = RegisterAll();

}  // namespace
