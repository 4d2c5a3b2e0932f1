#pragma once
// JPEG files through libjpeg: grey and colour JPEGs are read as 256-grey and true-colour images, and
// those two formats are written with a quality, progressive scans and optimised Huffman coding.
#include <cstdint>

#include "imaging/dibgraphic.h"

namespace quorel {

class TJpegGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TJpegGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TJpegGraphic>(); }

  void ReadImage(TStream& stream, int imageIndex) override;
  void SaveToStream(TStream& stream) override;

  // The library's warnings during the last read (a file that ends early reads with one or more).
  long ReadWarnings() const { return readWarnings_; }

  uint8_t Quality = 80;  // 0..100
  bool Progressive = false;
  bool OptimizeCoding = false;

private:
  long readWarnings_ = 0;
};

// Registers JPG and JPEG with the format registry.
void RegisterJpegFormat();

}  // namespace quorel
