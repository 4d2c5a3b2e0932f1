#pragma once
// The libjpeg side of the binding between the codec libraries and the program's streams: a source manager
// that reads a TStream and a destination manager that writes one, and one forwarding entry per library
// routine the JPEG format class uses.
//
// libjpeg reports a fatal error by calling an error routine that must not return. Ours jumps back
// (longjmp) to the forwarding entry that called into the library, which then raises EJpegError with the
// library's message; no C++ exception ever unwinds through the library's frames. Warnings are counted.
// An empty stream and a stream that takes fewer bytes than it is given are fatal errors, so a full disk
// never passes; a stream that ends before the image's end reads as if an end-of-image marker followed,
// with a counted warning (the decoder fills what is missing; no stale buffer byte is ever decoded).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "framework/streams.h"

namespace quorel {

// A progressive file with more scans than this is refused: each scan is a pass over the whole image,
// so a small hostile file could otherwise keep the decoder busy for minutes.
constexpr int kJpegMaxScans = 500;

// A decompression object reading from Source's current position.
class TJpegDecompress {
public:
  explicit TJpegDecompress(TStream& source);
  ~TJpegDecompress();
  TJpegDecompress(const TJpegDecompress&) = delete;
  TJpegDecompress& operator=(const TJpegDecompress&) = delete;

  // The library's structure: header values after ReadHeader, output values after StartDecompress.
  jpeg_decompress_struct& Info() { return info_; }
  long Warnings() const { return info_.err->num_warnings; }

  void ReadHeader();                // jpeg_read_header, an image required
  void StartDecompress();           // jpeg_start_decompress
  void ReadScanline(uint8_t* row);  // jpeg_read_scanlines, one line
  void FinishDecompress();          // jpeg_finish_decompress

  struct Glue;  // error, source and progress managers

private:
  std::unique_ptr<Glue> glue_;
  jpeg_decompress_struct info_{};
};

// A compression object writing at Dest's current position.
class TJpegCompress {
public:
  explicit TJpegCompress(TStream& dest);
  ~TJpegCompress();
  TJpegCompress(const TJpegCompress&) = delete;
  TJpegCompress& operator=(const TJpegCompress&) = delete;

  jpeg_compress_struct& Info() { return info_; }
  long Warnings() const { return info_.err->num_warnings; }

  // Image size, components and input colour space, the library's defaults, then the density, the
  // quality (baseline tables forced), progressive scans and optimised Huffman coding.
  void Setup(int width, int height, int components, J_COLOR_SPACE colorSpace, int densityUnit, int xDensity,
             int yDensity, int quality, bool progressive, bool optimizeCoding);
  void StartCompress(bool writeAllTables);  // jpeg_start_compress
  void WriteScanline(const uint8_t* row);   // jpeg_write_scanlines, one line
  void FinishCompress();                    // jpeg_finish_compress

  struct Glue;  // error and destination managers

private:
  std::unique_ptr<Glue> glue_;
  jpeg_compress_struct info_{};
};

}  // namespace quorel
