#pragma once
// BMP files and streams for TFastDIB: one reader over bytes for files, streams and memory, and the
// writer of the editor's exchange file.
//
// Reading checks every header field before it is used and raises EInvalidGraphic "Bitmap image is not
// valid" for anything it cannot read; the bitmap is parsed into a new TFastDIB and swapped in only on
// success, so a failed load leaves the caller's bitmap as it was. Read: core (12-byte) and info headers
// of 40, 52, 56, 108 and 124 bytes; 1, 4, 8, 16, 24 and 32 bits; RLE8, RLE4 and bit fields (555 and
// 565 at 16 bits, 888 at 32); bottom-up and top-down rows. Plain 16- and 32-bit files are 555 and 888.
//
// Writing: compression-free formats (8 bits and less, 24 bits) get the 12-byte core header and a
// palette of 3-byte entries (data at 26 + 3 × entries); pictures too wide or high for its 16-bit
// fields get the 40-byte info header instead. 16- and 32-bit bitmaps get the 40-byte info header with
// a positive height and their three masks (data at 54 + 12). Rows are written bottom row first; the
// bitmap itself is never changed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/core/fastdib.h"
#include "framework/streams.h"

namespace quorel {

// Reads a BMP from the stream's position to its end. A memory stream's bytes are parsed in place.
void LoadFromStream(TFastDIB& dib, TStream& stream);
// Reads a BMP held in memory.
void LoadFromMemory(TFastDIB& dib, const uint8_t* data, size_t size);
// The largest BMP file read: the largest bitmap, with room for its headers, its palette and the
// little a run-length file may add to its pixels.
inline constexpr int64_t kMaxBitmapFileBytes = TFastDIB::kMaxBytes + TFastDIB::kMaxBytes / 8;
// Reads a BMP file; raises EFOpenError when it cannot be opened, is not a regular file (it is opened
// without blocking) or is larger than kMaxBitmapFileBytes.
void LoadFromFile(TFastDIB& dib, const std::string& fileName);

// Writes the bitmap as a BMP at the stream's position; raises EWriteError when the stream takes less.
void SaveToStream(const TFastDIB& dib, TStream& stream);
// Writes the bitmap to a file through a temporary file renamed over it, so a failed write leaves the
// old file as it was.
void SaveToFile(const TFastDIB& dib, const std::string& fileName);

}  // namespace quorel
