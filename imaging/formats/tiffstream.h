#pragma once
// libtiff on the program's streams: a TIFF handle whose client procedures read, write and seek a
// TStream, page counting, and the field wrappers that turn a failed libtiff call into an ETiffError.
//
// libtiff prints nothing: each handle has its own silent error and warning handlers, and the last error
// text it reported can be asked for. The client procedures report short reads and writes as they are,
// and libtiff fails the call that asked for more, so a truncated file never decodes buffer garbage and
// a full disk never reports success.
#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/streams.h"
#include "imaging/formats/formaterrors.h"

namespace quorel {

enum TTiffOpenMode { tmRead = 0, tmWrite = 1, tmAppend = 2 };

// Opens a TIFF on the stream in mode "r", "w" or "a"; nullptr when libtiff refuses. The stream must
// outlive the handle and is not freed by TiffClose.
TIFF* TiffOpenStream(TStream& stream, TTiffOpenMode mode);
void TiffClose(TIFF* tif);
// The last error libtiff reported on the handle ("" when none).
std::string TiffLastError(TIFF* tif);
// The number of directories (pages), counted from the first; the current directory moves.
int TiffPageCount(TIFF* tif);

// The largest single block libtiff may allocate for one handle, and the largest image or RGBA buffer
// the TIFF reader makes (2 GiB; the fuzz targets lower it).
void SetTiffAllocationLimit(int64_t bytes);
int64_t TiffAllocationLimit();

// Raises ETiffError with the message "ETiffError " + Text, the form of every failed libtiff call.
[[noreturn]] void RaiseTiffError(const std::string& text);

struct TTiffCloser {
  void operator()(TIFF* tif) const { TiffClose(tif); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffCloser>;
// TiffOpenStream that raises "ETiffError TIFFOpen" when libtiff refuses the stream.
TTiffPtr TiffOpen(TStream& stream, TTiffOpenMode mode);

// Field wrappers: a zero result of libtiff raises "ETiffError <call>: Tag = <tag>".
template <class... Values>
void TiffGetField(TIFF* tif, uint32_t tag, Values*... values) {
  if (!TIFFGetField(tif, tag, values...)) RaiseTiffError("TIFFGetField: Tag = " + std::to_string(tag));
}
// The three-array form, for the colour map.
void TiffGetField3(TIFF* tif, uint32_t tag, uint16_t** red, uint16_t** green, uint16_t** blue);
void TiffSetIntField(TIFF* tif, uint32_t tag, uint32_t value);
void TiffSetFloatField(TIFF* tif, uint32_t tag, double value);
void TiffSetField(TIFF* tif, uint32_t tag, const char* value);
// Raises "ETiffError TIFFSetColormap".
void TiffSetColormap(TIFF* tif, uint16_t* red, uint16_t* green, uint16_t* blue);

}  // namespace quorel
