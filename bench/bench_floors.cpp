// Floors: bare loops over the C libraries the codecs call, with the same settings and the same inputs
// (bench_inputs.h), each row's least possible cost. bench/peers/library.py sets them beside our rows:
//   Floor/JPEG/decode/<input>  libjpeg from memory into blue, green, red rows, kept from the previous call
//   Floor/JPEG/decode_new/<input>
//                              the same into a buffer made for the call (not cleared), as a decoder makes
//                              its picture
//   Floor/JPEG/encode/<input>  libjpeg, quality 90, from the picture's blue, green, red rows
//   Floor/TIFF/decode/<input>  libtiff, strip by strip, into one buffer made for the call (not cleared)
//   Floor/TIFF/encode/<input>  libtiff, no compression, 16 rows per strip, row by row, into memory made
//                              for the call (grown by realloc by half again, not cleared)
//   Floor/TIFF/decode_kept/<input>, Floor/TIFF/encode_kept/<input>
//                              the same into a buffer kept from the previous call
// The TIFF floors make their output for each call because every decoder must make its picture and every
// writer into memory its file: a buffer kept from the call before (whose pages are mapped and in the
// caches) is cheaper than any real decode or encode can be. The kept forms stay for comparison.
//   Floor/PNG/decode/<input>   libpng from memory into blue, green, red rows, with the reader's transforms
//   Floor/PNG/encode/<input>   libpng, zlib's default level and libpng's default filters, not interlaced,
//                              from the picture's blue, green, red rows, into memory
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "bench/bench_inputs.h"

using namespace quorel;
using namespace quorel::bench;

namespace {

void Register(const std::string& name, void (*fn)(benchmark::State&, const std::string&), const std::string& input) {
  benchmark::RegisterBenchmark(name.c_str(), [fn, input](benchmark::State& state) { fn(state, input); })
      ->Unit(benchmark::kMillisecond);
}

template <bool Fresh>
void JpegDecode(benchmark::State& state, const std::string& input) {
  const std::vector<uint8_t>* bytes = InputBytes(state, input + ".jpg");
  if (!bytes) return;
  std::vector<uint8_t> kept;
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
    std::unique_ptr<uint8_t[]> fresh;
    if (Fresh) fresh.reset(new uint8_t[stride * info.output_height]);
    else kept.resize(stride * info.output_height);
    uint8_t* pixels = Fresh ? fresh.get() : kept.data();
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels + stride * info.output_scanline;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels);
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

// A TIFF file in memory for libtiff's client procedures: Length bytes at Data, grown by realloc without
// clearing, by half again each time as a memory stream grows (doubling would cross glibc's largest mmap
// threshold for a 4K picture's file and map and fault it afresh every call); Free gives the room back,
// else it is kept from one run to the next.
struct TMemoryFile {
  uint8_t* data = nullptr;
  size_t capacity = 0, length = 0, position = 0;

  TMemoryFile() = default;
  explicit TMemoryFile(const std::vector<uint8_t>& bytes) {
    Reserve(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    length = bytes.size();
  }
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;
  ~TMemoryFile() { Free(); }

  void Reserve(size_t needed) {
    if (needed <= capacity) return;
    capacity = std::max({needed, capacity + capacity / 2, size_t(256)});
    data = static_cast<uint8_t*>(std::realloc(data, capacity));
    if (!data) std::abort();
  }
  void Free() {
    std::free(data);
    data = nullptr;
    capacity = length = position = 0;
  }

  static tmsize_t Read(thandle_t h, void* buffer, tmsize_t n) {
    auto* f = static_cast<TMemoryFile*>(h);
    const size_t count = std::min(size_t(n), f->length - std::min(f->position, f->length));
    std::memcpy(buffer, f->data + f->position, count);
    f->position += count;
    return tmsize_t(count);
  }
  static tmsize_t Write(thandle_t h, void* buffer, tmsize_t n) {
    auto* f = static_cast<TMemoryFile*>(h);
    const size_t end = f->position + size_t(n);
    f->Reserve(end);
    std::memcpy(f->data + f->position, buffer, size_t(n));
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

// Fresh: a new output buffer for each call (see the top of the file); else one kept between calls.
template <bool Fresh>
void TiffDecode(benchmark::State& state, const std::string& input) {
  const std::vector<uint8_t>* bytes = InputBytes(state, input + ".tif");
  if (!bytes) return;
  TMemoryFile file(*bytes);
  std::unique_ptr<uint8_t[]> kept;
  size_t keptSize = 0;
  for (auto _ : state) {
    TIFF* tif = file.Open("r");
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const tmsize_t stripSize = TIFFStripSize(tif);
    const size_t size = size_t(width) * 3 * height + size_t(stripSize);
    std::unique_ptr<uint8_t[]> fresh;
    if (Fresh) {
      fresh.reset(new uint8_t[size]);
    } else if (keptSize < size) {
      kept.reset(new uint8_t[size]);
      keptSize = size;
    }
    uint8_t* pixels = Fresh ? fresh.get() : kept.get();
    size_t at = 0;
    for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip)
      at += size_t(std::max<tmsize_t>(0, TIFFReadEncodedStrip(tif, strip, pixels + at, stripSize)));
    TIFFClose(tif);
    benchmark::DoNotOptimize(pixels);
  }
}

template <bool Fresh>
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
    benchmark::DoNotOptimize(file.data);
    if (Fresh) file.Free();
  }
}

// libpng's memory source and sink: Bytes read from Position, or written onto the end of Out, which keeps
// its room from one run to the next like the TIFF floor's file.
struct TPngMemory {
  const uint8_t* bytes = nullptr;
  size_t size = 0, position = 0;
  std::vector<uint8_t> out;
  size_t length = 0;

  static void Read(png_structp png, png_bytep data, size_t n) {
    auto* m = static_cast<TPngMemory*>(png_get_io_ptr(png));
    if (n > m->size - m->position) png_error(png, "read past the end");
    std::memcpy(data, m->bytes + m->position, n);
    m->position += n;
  }
  static void Write(png_structp png, png_bytep data, size_t n) {
    auto* m = static_cast<TPngMemory*>(png_get_io_ptr(png));
    if (m->length + n > m->out.size()) m->out.resize(std::max(m->length + n, 2 * m->out.size()));
    std::memcpy(m->out.data() + m->length, data, n);
    m->length += n;
  }
  static void Flush(png_structp) {}
};

void PngDecode(benchmark::State& state, const std::string& input) {
  const std::vector<uint8_t>* bytes = InputBytes(state, input + ".png");
  if (!bytes) return;
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    TPngMemory memory;
    memory.bytes = bytes->data();
    memory.size = bytes->size();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      state.SkipWithError("libpng failed");
      return;
    }
    png_set_read_fn(png, &memory, TPngMemory::Read);
    png_read_info(png, info);
    // The reader's transforms for an 8-bit RGB file without gamma or background chunks.
    png_set_bgr(png);
    png_set_gamma(png, 2.2, 1.0 / 2.2);
    png_color_16 background{};
    png_set_background(png, &background, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(rowBytes * height);
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels.data() + rowBytes * y, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void PngEncode(benchmark::State& state, const std::string& input) {
  const TDibGraphic* picture = InputPicture(state, input);
  if (!picture) return;
  TPngMemory memory;
  for (auto _ : state) {
    memory.length = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      state.SkipWithError("libpng failed");
      return;
    }
    png_set_write_fn(png, &memory, TPngMemory::Write, TPngMemory::Flush);
    png_set_IHDR(png, info, png_uint_32(picture->GetWidth()), png_uint_32(picture->GetHeight()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);
    png_set_gAMA(png, info, 1.0 / 2.2);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < picture->GetHeight(); ++y) png_write_row(png, picture->ScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(memory.out.data());
  }
}

int RegisterAll() {
  for (const std::string input : {"photo_4k", "screen_1080"}) {
    Register("Floor/JPEG/decode/" + input, JpegDecode<false>, input);
    Register("Floor/JPEG/decode_new/" + input, JpegDecode<true>, input);
    Register("Floor/JPEG/encode/" + input, JpegEncode, input);
    Register("Floor/TIFF/decode/" + input, TiffDecode<true>, input);
    Register("Floor/TIFF/encode/" + input, TiffEncode<true>, input);
    Register("Floor/TIFF/decode_kept/" + input, TiffDecode<false>, input);
    Register("Floor/TIFF/encode_kept/" + input, TiffEncode<false>, input);
    Register("Floor/PNG/decode/" + input, PngDecode, input);
    Register("Floor/PNG/encode/" + input, PngEncode, input);
  }
  return 0;
}

const int registered = RegisterAll();

}  // namespace
