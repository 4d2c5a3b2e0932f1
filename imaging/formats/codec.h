#pragma once
// The raster codec core: plain routines with integer result codes around a fixed table of three formats
// (BMP, PCX, Targa). The format classes hand it a stream as the file handle and a dummy file name whose
// extension selects the format ("File.bmp", "File.pcx", "File.tga").
//
// Pixel data is the same for every format: rows from the bottom of the image to the top, each padded to
// a multiple of four bytes ((width x bits + 31) / 32 x 4 bytes); 1- and 4-bit pixels packed from the
// most significant bit; 24-bit pixels blue, green, red. The caller owns the buffer.
//
// No routine raises and none keeps state between calls: everything a decode needs lives in the caller's
// codec_info and in buffers of the call, so decodes on different threads never meet.
#include <cstdint>

namespace quorel {

// The file handle: a TStream* for the default routine set (pointer-sized, passed through unchanged).
using codec_handle = void*;

// Generic result codes; each format has its own hundred (BMP 300, Targa 400, PCX 700).
enum : int {
  CODEC_OK = 0,
  CODEC_NOMEM = 1,
  CODEC_NOTSUPPORTED = 2,
  CODEC_BADOPTIONS = 3,
  CODEC_NOTFOUND = 4,
  CODEC_BADMAGIC = 5,
  CODEC_BADSIZE = 6,
  CODEC_READERR = 7,
  CODEC_WRITEERR = 8,
  CODEC_BADARG = 9,
};

// The largest pixel buffer a header may ask for (1 GiB, as the image model's own limit).
constexpr int64_t codec_max_image_bytes = int64_t(1) << 30;

// The image header: filled by the read-header routine (the caller zero-fills it first), passed to the
// palette and data routines, filled by the caller before a write. The private area holds what the
// format's own routines leave for each other.
struct codec_info {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_pixel = 0;  // 1, 4, 8 or 24
  uint8_t private_area[2000] = {};
};

// One palette entry. A palette has 2^bits entries (at most 256); 24-bit images have none.
struct codec_rgb {
  uint8_t red = 0, green = 0, blue = 0;
};

// Flag bits of codec_format_info::flags.
enum : uint32_t {
  CODEC_READ_1 = 0x01, CODEC_READ_4 = 0x02, CODEC_READ_8 = 0x04, CODEC_READ_24 = 0x08,
  CODEC_WRITE_1 = 0x10, CODEC_WRITE_4 = 0x20, CODEC_WRITE_8 = 0x40, CODEC_WRITE_24 = 0x80,
};

struct codec_format_info {
  const char* short_name = nullptr;
  const char* long_name = nullptr;
  const char* extensions = nullptr;  // upper-case extensions separated by blanks
  uint32_t flags = 0;
};

// The file routines all codec I/O goes through. Origin of seek: 0 from the start, 1 from the current
// position, 2 from the end.
struct codec_io_routines {
  codec_handle (*open)(const char* name, int flags);
  codec_handle (*create)(const char* name, int flags);
  int (*close)(codec_handle handle);
  int64_t (*seek)(codec_handle handle, int64_t offset, int origin);
  int64_t (*read)(codec_handle handle, void* buffer, int64_t count);
  int64_t (*write)(codec_handle handle, const void* buffer, int64_t count);
};

// The read-ahead buffer of a byte-wise decoder (one per decode).
struct codec_read_ahead {
  static constexpr int size = 16384;
  uint8_t buffer[size];
  int32_t position = 0;
  int32_t valid = 0;
  codec_handle handle = nullptr;
};

int codec_init();
int codec_deinit();

// Replaces the file routines of the calling thread (the default set works on TStream handles). A decode
// on another thread keeps its own set.
int codec_io_setup(codec_handle (*open)(const char*, int), codec_handle (*create)(const char*, int),
                   int (*close)(codec_handle), int64_t (*seek)(codec_handle, int64_t, int),
                   int64_t (*read)(codec_handle, void*, int64_t), int64_t (*write)(codec_handle, const void*, int64_t));
codec_handle codec_file_open(const char* name, int flags);
codec_handle codec_file_create(const char* name, int flags);
int codec_file_close(codec_handle handle);
int64_t codec_file_seek(codec_handle handle, int64_t offset, int origin);
int64_t codec_file_read(codec_handle handle, void* buffer, int64_t count);
int64_t codec_file_write(codec_handle handle, const void* buffer, int64_t count);

int codec_query_filetype_count(int* count);
int codec_guess_filetype(const char* name, int* index);
int codec_query_filetype(int index, codec_format_info* info);
int codec_read_header(const char* name, codec_handle handle, int index, codec_info* info, const char* options);
int codec_read_palette(codec_handle handle, int index, codec_info* info, codec_rgb* palette);
// Writes every byte of Data, rows of codec_row_length bytes, for the Info that codec_read_header gave:
// what the file does not fill (row padding, pixels run-length data skips, rows a failed read did not
// reach) is zero, so Data need not be cleared beforehand.
int codec_read_data(codec_handle handle, int index, codec_info* info, uint8_t* data);
int codec_write(const char* name, codec_handle handle, int index, const codec_info* info, const codec_rgb* palette,
                const uint8_t* data, const char* options);
const char* codec_error_text(int code);

// The extension of a file name without its dot (an empty text when there is none); the result points
// into Name.
const char* codec_file_extension(const char* name);
// Option words: case-insensitive words separated by blanks, tabs or commas. The result points at the
// matching word inside Options, or is null.
const char* codec_find_word(const char* options, const char* word);
const char* codec_find_word_prefix(const char* options, const char* prefix);

codec_read_ahead* codec_create_ahead(codec_handle handle);
void codec_destroy_ahead(codec_read_ahead* ahead);
// Refills the buffer and answers its first byte, or -1 when the file is exhausted or unreadable.
int codec_read_ahead_refill(codec_read_ahead* ahead);
// The next byte (0-255), or -1 when the file is exhausted or unreadable. Inline: decoders call it for
// every byte.
inline int codec_read_ahead_byte(codec_read_ahead* ahead) {
  if (ahead->position < ahead->valid) return ahead->buffer[ahead->position++];
  return codec_read_ahead_refill(ahead);
}

// Brightness of a palette entry: 30 x red + 60 x green + 10 x blue (0-25,500). The PCX writer and the
// BMP writer's "darkfg"/"lightfg" options compare entries with it.
int codec_brightness(const codec_rgb& rgb);

// Bytes per row of the pixel data.
constexpr int64_t codec_row_length(int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace quorel
