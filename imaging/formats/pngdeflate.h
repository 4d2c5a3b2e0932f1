#pragma once
// The image data of a PNG file (the zlib stream its IDAT chunks carry), compressed on every processor.
//
// Rows are filtered the way libpng's writer filters them by default: no filter for palette pictures and
// depths below 8 bits; otherwise each row takes the filter whose output has the smallest sum of its bytes
// read as signed magnitudes (a tie goes to the lower filter type). An interlaced picture's seven passes
// give one sequence of rows, filtered pass by pass.
//
// The sequence is cut into bands of whole rows of about equal size, a few for each processor so that the
// threads share uneven work: each thread filters and deflates the next band left. A band is primed with the
// last 32 KiB of the band before it as its dictionary and ended with a sync flush (the last band with the
// finish), so that the bands laid end to end after the zlib header make one deflate stream, whose Adler-32
// is combined from the bands'. A small picture, or a process that may run on one processor only, makes one
// band. The output decodes to the same rows whatever the band count.
//
// The threads read the pixels and write only their own bands; the calling thread deflates bands too and
// joins the others before returning. Raises std::bad_alloc, or EPNGError when zlib fails.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quorel {

// The pixels to write, row 0 at the top.
struct TPngPixels {
  const uint8_t* top = nullptr;  // row 0's first byte
  ptrdiff_t stride = 0;          // from one row to the next (negative when rows are stored bottom-up)
  int width = 0, height = 0;
  // 1, 2, 4 or 8 bits of one sample (the leftmost pixel in a byte's high bits), or 24: blue, green, red
  // bytes, written as red, green, blue.
  int bitsPerPixel = 8;
  bool filtered = false;    // rows of 8-bit samples, not palette indices: the adaptive filters apply
  bool interlaced = false;  // Adam7
};

// The zlib stream, in the pieces it was made in: header, bands, trailer.
struct TPngImageData {
  struct TBand {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
  };
  uint8_t header[2] = {};    // zlib's: deflate, 32 KiB window, the level
  std::vector<TBand> bands;  // each band's deflate data, in order
  uint8_t trailer[4] = {};   // the Adler-32 of every filtered row, most significant byte first

  // Header, bands, trailer.
  std::vector<std::span<const uint8_t>> Pieces() const;
  size_t Size() const;
};

// zlib's level (0-9, or Z_DEFAULT_COMPRESSION); Bands 0 chooses by the picture's size and the processors
// available, another count makes that many bands (no more than there are rows).
TPngImageData DeflatePngImage(const TPngPixels& pixels, int level, int bands = 0);

}  // namespace quorel
