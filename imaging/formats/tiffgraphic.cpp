#include "imaging/formats/tiffgraphic.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "imaging/formats/tiffstream.h"
#include "imaging/registry.h"
#include "imaging/transforms.h"

namespace quorel {
namespace {

struct TCompressionInfo {
  const char* name;
  uint16_t tag;
  uint32_t rowsPerStrip;
};

constexpr TCompressionInfo kCompressions[] = {
    {"None", COMPRESSION_NONE, 16},
    {"Packbits", COMPRESSION_PACKBITS, 16},
    {"CCITT Group 3, 1D", COMPRESSION_CCITTFAX3, 256},
    {"CCITT Group 3, 2D", COMPRESSION_CCITTFAX3, 256},
    {"CCITT Group 4", COMPRESSION_CCITTFAX4, 256},
    {"ZLib", COMPRESSION_ADOBE_DEFLATE, 16},
    {"JPEG", COMPRESSION_JPEG, 8},
};

bool CompressionAllowed(TTiffCompression c, TImageFormat format) {
  if (c > tcJPEG) return false;
  switch (format) {
    case ifBlackWhite: return c != tcJPEG;
    case ifGray16:
    case ifColor16:
    case ifColor256: return c == tcNone || c == tcPackbits || c == tcZLib;
    case ifGray256:
    case ifTrueColor: return c == tcNone || c == tcPackbits || c == tcZLib || c == tcJPEG;
  }
  return false;
}

std::mutex g_clockMutex;
std::function<TDateTime()> g_clock;

TDateTime ClockNow() {
  std::lock_guard lock(g_clockMutex);
  return g_clock ? g_clock() : Now();
}

// How a page's pixels become an image: its format, and whether its colour map is the palette.
struct TTiffLayout {
  TImageFormat format;
  bool colorMap;
};

// The combinations of photometric interpretation, bits per sample and samples per pixel the reader
// takes. Deeper samples are read through libtiff's RGBA interface only.
std::optional<TTiffLayout> LayoutFor(uint16_t photometric, uint16_t bitsPerSample, uint16_t samples, bool rgba) {
  const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
  if (samples == 1 && (grey || photometric == PHOTOMETRIC_PALETTE)) {
    switch (bitsPerSample) {
      case 1: return TTiffLayout{ifBlackWhite, !grey};
      case 4: return TTiffLayout{grey ? ifGray16 : ifColor16, !grey};
      case 8: return TTiffLayout{grey ? ifGray256 : ifColor256, !grey};
      case 16:
        if (grey && rgba) return TTiffLayout{ifGray256, false};
        break;
    }
    return std::nullopt;
  }
  const bool deepOk = bitsPerSample == 8 || (rgba && bitsPerSample == 16);
  if (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4) && deepOk) return TTiffLayout{ifTrueColor, false};
  if ((photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_YCBCR) && samples >= 3 && deepOk)
    return TTiffLayout{ifTrueColor, false};
  return std::nullopt;
}

uint16_t ResolutionDpi(float value, uint16_t unit) {
  if (unit == RESUNIT_INCH) return FileDpi(value);
  if (unit == RESUNIT_CENTIMETER) return FileDpi(value * 2.54);
  return 0;  // no absolute unit: the screen's resolution
}

// The colour map as a palette: 8-bit values when every value fits in a byte (as some writers store
// them), else the high byte of each 16-bit value (right for maps written as value x 257 and as
// value x 256 alike).
TLogPalette ColorMapPalette(TIFF* tif, int bitsPerSample) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  TiffGetField3(tif, TIFFTAG_COLORMAP, &red, &green, &blue);
  const int count = 1 << bitsPerSample;
  bool eightBit = true;
  for (int i = 0; i < count; ++i) eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
  auto level = [&](uint16_t v) { return static_cast<uint8_t>(eightBit ? v : v >> 8); };
  TLogPalette palette{};
  palette.palVersion = 0x300;
  palette.palNumEntries = static_cast<uint16_t>(count);
  for (int i = 0; i < count; ++i) palette.palPalEntry[i] = TRGBQuad{level(blue[i]), level(green[i]), level(red[i]), 0};
  return palette;
}

// The rows of a page stored in strips of 8-bit or smaller samples, top to bottom, into Image made for it.
void ReadStrips(TDibGraphic& image, TStream& stream, TIFF* tif, uint16_t samples, tmsize_t lineSize) {
  const uint32_t height = static_cast<uint32_t>(image.Height());
  const size_t width = static_cast<size_t>(image.Width()), stride = static_cast<size_t>(image.RowStride());
  uint32_t rowsPerStrip = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
  const tmsize_t stripSize = TIFFStripSize(tif);
  if (stripSize < lineSize * tmsize_t(rowsPerStrip)) RaiseTiffError("TIFFStripSize");

  // Every byte of the row is written, padding included: the picture was not cleared.
  const size_t copy = std::min<size_t>(static_cast<size_t>(lineSize), stride);
  auto putRow = [&](const uint8_t* src, uint32_t y) {
    uint8_t* dst = image.ScanLine(static_cast<int>(y));
    size_t written = width * 3;
    if (samples == 3) {
      CopySwapRedBlue(src, dst, width);
    } else if (samples > 3) {
      for (size_t x = 0; x < width; ++x, src += samples, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
      dst -= written;
    } else {
      std::memcpy(dst, src, copy);
      written = copy;
    }
    std::memset(dst + written, 0, stride - written);
  };

  // Uncompressed bytes in a memory stream are taken where they lie, each row converted straight into the
  // picture, as libtiff would copy them. Only the plain memory stream: a derived one may change its reads.
  // Bit-reversed fill orders, short strips and strips past the end go through libtiff, which reports them.
  uint16_t compression = COMPRESSION_NONE, bitsPerSample = 1, fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  auto* memory = typeid(stream) == typeid(TMemoryStream) ? static_cast<TMemoryStream*>(&stream) : nullptr;
  const bool inPlace = memory && compression == COMPRESSION_NONE && bitsPerSample == 8 && fillOrder == FILLORDER_MSB2LSB;

  // A failed read leaves what a cleared picture would: the rows read so far, zeros below them.
  uint32_t done = 0;
  try {
    std::unique_ptr<uint8_t[]> strip;
    for (uint32_t row = 0; row < height; row += rowsPerStrip) {
      const uint32_t rows = std::min(rowsPerStrip, height - row);
      const uint32_t index = TIFFComputeStrip(tif, row, 0);
      const uint64_t needed = uint64_t(lineSize) * rows;
      const uint8_t* source = nullptr;
      if (inPlace) {
        int failed = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, index, &failed);
        const uint64_t count = failed ? 0 : TIFFGetStrileByteCountWithErr(tif, index, &failed);
        const uint64_t size = static_cast<uint64_t>(memory->Size());
        if (!failed && count >= needed && offset <= size && size - offset >= needed) source = memory->Memory() + offset;
      }
      if (!source) {
        if (!strip) strip.reset(new uint8_t[static_cast<size_t>(stripSize)]);
        const tmsize_t got = TIFFReadEncodedStrip(tif, index, strip.get(), stripSize);
        if (got < tmsize_t(needed)) RaiseTiffError("TIFFReadEncodedStrip");
        source = strip.get();
      }
      for (uint32_t r = 0; r < rows; ++r) putRow(source + r * size_t(lineSize), row + r);
      done = row + rows;
    }
  } catch (...) {
    std::memset(image.Bits(), 0, (height - done) * stride);
    throw;
  }
}

}  // namespace

std::string TiffCompressionName(int compression) {
  return compression >= tcNone && compression <= tcJPEG ? kCompressions[compression].name : "";
}

void SetTiffClock(std::function<TDateTime()> clock) {
  std::lock_guard lock(g_clockMutex);
  g_clock = std::move(clock);
}

void TTiffGraphic::SetCompression(TTiffCompression compression) {
  if (!CompressionAllowed(compression, ImageFormat()))
    throw EOstrivoError(Format("%s compression not supported with %s images", TiffCompressionName(compression).c_str(),
                               ImageFormatName(ImageFormat()).c_str()));
  compression_ = compression;
}

void TTiffGraphic::NewImage(int width, int height, TImageFormat format, const TLogPalette* palette, uint16_t xDpi,
                            uint16_t yDpi) {
  TDibGraphic::NewImage(width, height, format, palette, xDpi, yDpi);
  compression_ = format == ifBlackWhite ? tcGroup4 : tcPackbits;
}

int TTiffGraphic::GetImageCount(TStream& stream) {
  int count = 0;
  ReadFromStart(stream, [&](TStream& s) {
    TTiffPtr tif = TiffOpen(s, tmRead);
    count = TiffPageCount(tif.get());
  });
  return count;
}

void TTiffGraphic::ReadImage(TStream& stream, int imageIndex) {
  ReadFromStart(stream, [&](TStream& s) {
    s.SetPosition(0);
    ReadPage(s, imageIndex);
  });
}

void TTiffGraphic::ReadPage(TStream& stream, int page) {
  TTiffPtr handle = TiffOpen(stream, tmRead);
  TIFF* tif = handle.get();
  if (page < 1 || !TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1))) RaiseTiffError("TIFFSetDirectory");

  uint32_t width = 0, height = 0;
  uint16_t photometric = 0, compressionTag = 0, bitsPerSample = 1, planar = 0, samples = 1, unit = RESUNIT_INCH;
  float xResolution = 0, yResolution = 0;
  TiffGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TiffGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TiffGetField(tif, TIFFTAG_COMPRESSION, &compressionTag);
  const bool ccitt = compressionTag == COMPRESSION_CCITTRLE || compressionTag == COMPRESSION_CCITTFAX3 ||
                     compressionTag == COMPRESSION_CCITTFAX4 || compressionTag == COMPRESSION_CCITTRLEW;
  // BitsPerSample and PlanarConfiguration have defaults (1, contiguous) that many writers rely on.
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yResolution);
  if (compressionTag == COMPRESSION_LZW) RaiseLzwNotSupported();

  const bool rgba = compressionTag == COMPRESSION_JPEG || TIFFIsTiled(tif) || photometric == PHOTOMETRIC_SEPARATED ||
                    photometric == PHOTOMETRIC_YCBCR || bitsPerSample > 8 || planar > PLANARCONFIG_CONTIG;
  const std::optional<TTiffLayout> layout = LayoutFor(photometric, bitsPerSample, samples, rgba);
  if (!layout)
    throw ETiffError("Unsupported bit count: " + std::to_string(std::min<int64_t>(int64_t(bitsPerSample) * samples, 24)));
  const TLogPalette palette = layout->colorMap ? ColorMapPalette(tif, bitsPerSample) : TLogPalette{};

  // Hostile sizes stop here, before anything is allocated for them.
  const int64_t limit = TiffAllocationLimit();
  const int bitCount = ImageFormatToBitCount(layout->format);
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || DibRowStride(width, bitCount) * height > limit ||
      (rgba && int64_t(width) * height * 4 > limit))
    throw EOstrivoError("CreateDibSection failed");
  // Strip pages write every byte of every row below; the other readers leave row padding as it was.
  if (rgba || ccitt)
    NewImage(static_cast<int>(width), static_cast<int>(height), layout->format, layout->colorMap ? &palette : nullptr,
             ResolutionDpi(xResolution, unit), ResolutionDpi(yResolution, unit));
  else
    NewImageToOverwrite(static_cast<int>(width), static_cast<int>(height), layout->format,
                        layout->colorMap ? &palette : nullptr, ResolutionDpi(xResolution, unit),
                        ResolutionDpi(yResolution, unit));

  switch (compressionTag) {
    case COMPRESSION_NONE: SetCompression(tcNone); break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW: SetCompression(tcGroup3_1D); break;
    case COMPRESSION_CCITTFAX3: {
      uint32_t options = 0;
      TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
      SetCompression(options & GROUP3OPT_2DENCODING ? tcGroup3_2D : tcGroup3_1D);
      break;
    }
    case COMPRESSION_CCITTFAX4: SetCompression(tcGroup4); break;
    case COMPRESSION_JPEG: SetCompression(tcJPEG); break;
    case COMPRESSION_PACKBITS: SetCompression(tcPackbits); break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: SetCompression(tcZLib); break;
    default: throw ETiffError(Format("Unsupported compression tag, %d", compressionTag));
  }

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (rgba) {
    // Raster row 0 is the bottom row; the colours are true colours, so nothing is inverted later.
    std::vector<uint32_t> raster(size_t(width) * height);
    if (!TIFFReadRGBAImage(tif, width, height, raster.data(), 1)) RaiseTiffError("TIFFReadRGBAImage");
    for (int y = 0; y < h; ++y) {
      const uint32_t* src = raster.data() + size_t(h - 1 - y) * width;
      uint8_t* dst = ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const uint32_t p = src[x];
        if (layout->format == ifTrueColor) {
          dst[3 * x] = static_cast<uint8_t>(TIFFGetB(p));
          dst[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(p));
          dst[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(p));
        } else {
          SetPixelColor(x, y, TIFFGetR(p) | (TIFFGetG(p) << 8) | (TIFFGetB(p) << 16));
        }
      }
    }
    return;
  }

  const tmsize_t lineSize = TIFFScanlineSize(tif);
  if (lineSize <= 0) RaiseTiffError("TIFFScanlineSize");
  const size_t copy = std::min<size_t>(static_cast<size_t>(lineSize), static_cast<size_t>(RowStride()));
  if (ccitt) {
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    for (int y = 0; y < h; ++y) {
      if (TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) RaiseTiffError("TIFFReadScanline");
      std::memcpy(ScanLine(y), line.data(), copy);
    }
  } else {
    ReadStrips(*this, stream, tif, samples, lineSize);
  }
  // Minimum-is-white grey and black-and-white pages were copied as stored: turn them round.
  if (photometric == PHOTOMETRIC_MINISWHITE && !layout->colorMap) TNegativeTransform().Apply(*this);
}

void TTiffGraphic::SaveToStream(TStream& stream) {
  WriteFromStart(stream, [&](TStream& s) { WritePage(s, false); });
}

void TTiffGraphic::AppendToStream(TStream& stream) {
  if (stream.Size() == 0) {
    SaveToStream(stream);
    return;
  }
  stream.SetPosition(0);
  WritePage(stream, true);
}

void TTiffGraphic::WritePage(TStream& stream, bool append) {
  // libtiff would write a page of no pixels without complaint.
  if (IsEmpty()) throw ETiffError(kImageIsEmpty);
  TTiffPtr handle = TiffOpen(stream, append ? tmAppend : tmWrite);
  TIFF* tif = handle.get();
  const TCompressionInfo& c = kCompressions[compression_];
  const bool ccitt = compression_ == tcGroup3_1D || compression_ == tcGroup3_2D || compression_ == tcGroup4;
  const TDateTime now = ClockNow();
  const std::string dateTime = FormatDateWith("yyyy:mm:dd", now) + " " + FormatTimeWith("hh:nn:ss", now);

  TiffSetIntField(tif, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
  TiffSetIntField(tif, TIFFTAG_COMPRESSION, c.tag);
  if (compression_ == tcGroup3_1D || compression_ == tcGroup3_2D)
    TiffSetIntField(tif, TIFFTAG_GROUP3OPTIONS, compression_ == tcGroup3_2D ? GROUP3OPT_2DENCODING : 0);
  TiffSetIntField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TiffSetField(tif, TIFFTAG_SOFTWARE, "Ostrivo Image Library");
  TiffSetField(tif, TIFFTAG_DATETIME, dateTime.c_str());
  TiffSetIntField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TiffSetFloatField(tif, TIFFTAG_XRESOLUTION, XDpi());
  TiffSetFloatField(tif, TIFFTAG_YRESOLUTION, YDpi());
  TiffSetIntField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Width()));
  TiffSetIntField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(Height()));

  // Black-and-white and grey images with a palette of their own keep its colours: they are stored as
  // palette pages, or as RGB under JPEG, which takes no palette.
  const TImageFormat format = ImageFormat();
  TImageFormat layout = format;
  if ((format == ifBlackWhite || format == ifGray16 || format == ifGray256) && !HasDefaultGreyPalette(*this))
    layout = compression_ == tcJPEG ? ifTrueColor : ifColor256;
  switch (layout) {
    case ifBlackWhite:
      TiffSetIntField(tif, TIFFTAG_BITSPERSAMPLE, 1);
      TiffSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TiffSetIntField(tif, TIFFTAG_PHOTOMETRIC, ccitt ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
      break;
    case ifGray16:
    case ifGray256:
      TiffSetIntField(tif, TIFFTAG_BITSPERSAMPLE, BitCount());
      TiffSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TiffSetIntField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      break;
    case ifColor16:
    case ifColor256: {
      TiffSetIntField(tif, TIFFTAG_BITSPERSAMPLE, BitCount());
      TiffSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TiffSetIntField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      // One value per possible pixel value (16 or 256), 16-bit; slots beyond the palette are black.
      const int slots = 1 << BitCount();
      std::vector<uint16_t> map(3 * size_t(slots), 0);
      const TLogPalette* palette = GetLogPalette();
      for (int i = 0; i < std::min<int>(palette->palNumEntries, slots); ++i) {
        map[i] = static_cast<uint16_t>(palette->palPalEntry[i].rgbRed * 257);
        map[slots + i] = static_cast<uint16_t>(palette->palPalEntry[i].rgbGreen * 257);
        map[2 * slots + i] = static_cast<uint16_t>(palette->palPalEntry[i].rgbBlue * 257);
      }
      TiffSetColormap(tif, map.data(), map.data() + slots, map.data() + 2 * slots);
      break;
    }
    case ifTrueColor:
      TiffSetIntField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TiffSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
      TiffSetIntField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      break;
  }

  if (layout == ifTrueColor && format == ifTrueColor && compression_ == tcNone) {
    // Uncompressed colour rows are swapped into whole strips that libtiff writes as they are: the bytes
    // of writing them row by row, without its copy of each row.
    const size_t lineSize = size_t(Width()) * 3;
    std::unique_ptr<uint8_t[]> strip(new uint8_t[lineSize * c.rowsPerStrip]);
    for (int y = 0; y < Height(); y += static_cast<int>(c.rowsPerStrip)) {
      const int rows = std::min(static_cast<int>(c.rowsPerStrip), Height() - y);
      // Bottom row first: the strip's rows lie in the picture bottom-up, so its bytes are read in order.
      for (int r = rows - 1; r >= 0; --r)
        CopySwapRedBlue(ScanLine(y + r), strip.get() + size_t(r) * lineSize, size_t(Width()));
      const uint32_t index = static_cast<uint32_t>(y) / c.rowsPerStrip;
      if (TIFFWriteRawStrip(tif, index, strip.get(), static_cast<tmsize_t>(lineSize * size_t(rows))) == -1)
        RaiseTiffError("TIFFWriteRawStrip");
    }
  } else {
    // Rows go through a copy: libtiff may change the buffer it is given, and fax pages are stored
    // minimum-is-white and colour pages red first.
    std::vector<uint8_t> row(std::max(static_cast<size_t>(RowStride()), size_t(Width()) * 3));
    for (int y = 0; y < Height(); ++y) {
      if (layout == ifTrueColor && format == ifTrueColor) {
        CopySwapRedBlue(ScanLine(y), row.data(), size_t(Width()));
      } else if (layout == ifTrueColor) {
        ReadRowBgr(*this, y, row.data());
        SwapRedBlue(row.data(), size_t(Width()) * 3);
      } else {
        std::memcpy(row.data(), ScanLine(y), static_cast<size_t>(RowStride()));
      }
      if (layout == ifBlackWhite && ccitt)
        for (uint8_t& b : row) b = static_cast<uint8_t>(~b);
      if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == -1) RaiseTiffError("TIFFWriteScanLine");
    }
  }
  // Closing cannot report a failure: the page is written out here, where it can.
  if (!TIFFFlush(tif)) RaiseTiffError("TIFFFlush");
}

void RegisterTiffFormat() {
  RegisterGraphicFormat("TIF", "TIFF file", ClassOf<TTiffGraphic>());
  RegisterGraphicFormat("TIFF", "TIFF file", ClassOf<TTiffGraphic>());
}

}  // namespace quorel
