#pragma once
// BMP files: read through the BMP codec (with the library's own reader for the variants the codec leaves
// alone) and written by the library's own writer, the info header and palette exactly as the image
// holds them.
#include "imaging/dibgraphic.h"

namespace quorel {

class TBitmapGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TBitmapGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TBitmapGraphic>(); }

  void ReadImage(TStream& stream, int imageIndex) override;
  void SaveToStream(TStream& stream) override;
};

// Registers TBitmapGraphic for BMP ("Bitmap file") when no class is registered for BMP yet, taking any
// other picture class for BMP out of the picture registry first. The program calls it at start-up, after
// InitImagingLibrary.
void RegisterBitmapFormatIfMissing();

}  // namespace quorel
