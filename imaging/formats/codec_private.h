#pragma once
// Shared pieces of the raster codecs: the format table's row type, checked reads and writes through the
// core's file routines, and the typed view of codec_info's private area.
#include <cstring>
#include <type_traits>

#include "imaging/formats/codec.h"
#include "imaging/formats/littleendian.h"

namespace quorel {

// One row of the format table: the six routines of a format.
struct codec_format_row {
  int (*query)(codec_format_info* info);
  int (*read_header)(codec_handle handle, codec_info* info, const char* options);
  int (*read_palette)(codec_handle handle, codec_info* info, codec_rgb* palette);
  int (*read_data)(codec_handle handle, codec_info* info, uint8_t* data);
  int (*write)(codec_handle handle, const codec_info* info, const codec_rgb* palette, const uint8_t* data,
               const char* options);
  const char* (*error_text)(int code);  // null for codes of other formats
};

extern const codec_format_row codec_bmp_row;
extern const codec_format_row codec_pcx_row;
extern const codec_format_row codec_tga_row;

// True when exactly Count bytes were read or written.
inline bool codec_read_exact(codec_handle h, void* buffer, int64_t count) {
  return codec_file_read(h, buffer, count) == count;
}
inline bool codec_write_exact(codec_handle h, const void* buffer, int64_t count) {
  return codec_file_write(h, buffer, count) == count;
}
// Seeks to an absolute position; false when the stream refuses it.
inline bool codec_seek_to(codec_handle h, int64_t pos) { return pos >= 0 && codec_file_seek(h, pos, 0) == pos; }

// The size of the file, the position left unchanged; -1 when it cannot be told.
int64_t codec_file_size(codec_handle h);

// Bounds a header's image size: the pixel buffer must stay within the library's cap.
inline bool codec_size_ok(int64_t width, int64_t height, int bits) {
  return width >= 1 && height >= 1 && width <= 0x7FFFFFFF / 32 &&
         codec_row_length(width, bits) * height <= codec_max_image_bytes;
}

template <class T>
T codec_private_get(const codec_info* info) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(info->private_area));
  T value;
  std::memcpy(&value, info->private_area, sizeof(T));
  return value;
}
template <class T>
void codec_private_set(codec_info* info, const T& value) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(info->private_area));
  std::memcpy(info->private_area, &value, sizeof(T));
}

}  // namespace quorel
