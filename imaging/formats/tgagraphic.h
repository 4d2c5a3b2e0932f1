#pragma once
// Targa files through the Targa codec: read whole (one image, no frames); written as 8-bit colour-mapped
// or 24-bit true-colour files.
#include "imaging/dibgraphic.h"

namespace quorel {

class TTgaGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TTgaGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TTgaGraphic>(); }

  // Reads the one image of the stream, whatever ImageIndex and LoadAllImages say.
  void LoadFromStream(TStream& stream) override;
  void ReadImage(TStream& stream, int imageIndex) override;
  // Only ifGray256, ifColor256 and ifTrueColor images; others raise ETgaError.
  void SaveToStream(TStream& stream) override;
};

// Registers TGA and AFI ("Truevision Targa") and VST ("Truevision Vista").
void RegisterTgaFormat();

}  // namespace quorel
