#pragma once
// PNG files through libpng: every bit depth and colour type is read into one of the six image formats
// (transparency composited onto a background colour, gamma applied), and written with palette,
// transparency, background, resolution and gamma chunks.
#include <cstdint>
#include <string>

#include "imaging/dibgraphic.h"
#include "imaging/formats/pngstream.h"

namespace quorel {

// The display gamma the library corrects for.
constexpr double kDisplayGamma = 2.2;

// Where libpng's warnings go (reading or writing goes on after each). The default shows each in a
// message box captioned "PNG Error"; nullptr restores it.
void SetPngWarningSink(TPngWarningSink sink);
// The largest width and height libpng accepts when reading (hostile files); libpng's own defaults
// until set.
void SetPngUserLimits(uint32_t maxWidth, uint32_t maxHeight);

class TPngGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TPngGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TPngGraphic>(); }

  // The file gamma: read from gAMA, written as gAMA. Without a gAMA chunk it is the display's inverse,
  // so that pictures come back with the colours they were saved with.
  double Gamma = 1.0 / kDisplayGamma;
  // Colours with red in bits 16-23, green in 8-15, blue in 0-7.
  uint32_t BackgroundColor = 0;
  uint32_t TransparentColor = 0;
  // Composite onto BackgroundColor even when the file names its own background.
  bool ForceBackground = false;
  // 0, 1, 2: zlib levels 1, 5, 9 (another value: libpng's default).
  uint8_t CompressionLevel = 1;
  bool Interlaced = true;
  bool SaveBackground = false;
  bool SaveTransparent = false;

  void ReadImage(TStream& stream, int imageIndex) override;
  // The image data is compressed on every processor, in as many bands as the picture's size warrants.
  void SaveToStream(TStream& stream) override;
  // The same with the image data in Bands bands (0: as SaveToStream chooses): the same picture whatever
  // the count, for tests and benchmarks.
  void SaveToStreamInBands(TStream& stream, int bands);
};

// Registers PNG with the format registry.
void RegisterPngFormat();

}  // namespace quorel
