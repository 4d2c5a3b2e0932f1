/*
 * Targa pictures are read and written through the operating system codec. A load clears the frames
 * and reads one image while a pixel budget is held. A save accepts only 8-bit grey, 8-bit palette
 * or true-colour images. Three extensions are registered for this class.
 */
#include "imaging/formats/tgagraphic.h"

#include "imaging/formats/formaterrors.h"
#include "imaging/formats/oscodec.h"
#include "imaging/registry.h"

namespace quorel {

void TTgaGraphic::LoadFromStream(TStream& stream) {
  const TPixelBudget limit(TPixelBudget::AtMost(kPictureLoadPixelLimit));
  ClearFrames();
  // Index 1 is passed, but ReadImage ignores it.
  ReadImage(stream, 1);
}

void TTgaGraphic::ReadImage(TStream& stream, int) {
  ReadFromStart(stream, [this](TStream& s) { CodecReadImage(s, *this, "File.tga", ""); });
}

void TTgaGraphic::SaveToStream(TStream& stream) {
  if (IsEmpty()) throw ETgaError(kImageIsEmpty);
  const TImageFormat f = ImageFormat();
  // Other formats raise before the codec is called.
  if (f != ifGray256 && f != ifColor256 && f != ifTrueColor)
    throw ETgaError("TARGA image must be true color or 8 bit with palette");
  CodecWriteImage(stream, *this, "File.tga");
}

void RegisterTgaFormat() {
  RegisterGraphicFormat("TGA", "Truevision Targa", ClassOf<TTgaGraphic>());
  RegisterGraphicFormat("AFI", "Truevision Targa", ClassOf<TTgaGraphic>());
  RegisterGraphicFormat("VST", "Truevision Vista", ClassOf<TTgaGraphic>());
}

}  // namespace quorel
