#pragma once
// TIFF files through libtiff: multi-page reading (by scanline, strip or as RGBA, as the file needs),
// a choice of compression checked against the image format, baseline writing and appending of pages.
#include <cstdint>
#include <functional>
#include <string>

#include "imaging/dibgraphic.h"
#include "imaging/osmisc.h"

namespace quorel {

enum TTiffCompression : uint8_t {
  tcNone = 0,
  tcPackbits = 1,
  tcGroup3_1D = 2,
  tcGroup3_2D = 3,
  tcGroup4 = 4,
  tcZLib = 5,
  tcJPEG = 6,
};

// "None", "Packbits", "CCITT Group 3, 1D", ...; an empty string for other values.
std::string TiffCompressionName(int compression);

// The clock whose time the writer puts in the DateTime tag; nullptr restores the real one.
void SetTiffClock(std::function<TDateTime()> clock);

class TTiffGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TTiffGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TTiffGraphic>(); }

  TTiffCompression Compression() const { return compression_; }
  // Raises EOstrivoError "<compression> compression not supported with <format> images" when the
  // current image format cannot be written with it.
  void SetCompression(TTiffCompression compression);

  // After the image is made, Compression is Group 4 for black and white and PackBits otherwise.
  void NewImage(int width, int height, TImageFormat format, const TLogPalette* palette, uint16_t xDpi,
                uint16_t yDpi) override;
  int GetImageCount(TStream& stream) override;
  // Reads page ImageIndex (1-based); a page the file does not have is an error.
  void ReadImage(TStream& stream, int imageIndex) override;
  void SaveToStream(TStream& stream) override;
  // Adds the image as a new page; an empty stream gets a one-page file.
  void AppendToStream(TStream& stream) override;

private:
  void ReadPage(TStream& stream, int page);
  void WritePage(TStream& stream, bool append);

  TTiffCompression compression_ = tcPackbits;
};

// Registers TIF and TIFF with the format registry.
void RegisterTiffFormat();

}  // namespace quorel
