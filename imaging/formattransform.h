#pragma once
// Conversion of an image to another pixel format: to 16 or 256 colours with a palette chosen from the
// image's own colours (the optimal palette) or a fixed one, with or without error-diffusion dithering; to
// black and white or grey with their default palettes; or to true colour.
#include "imaging/transforms.h"

namespace quorel {

class TImageFormatTransform : public TImageTransform {
public:
  const char* ClassName() const override { return "TImageFormatTransform"; }

  TImageFormat ImageFormat = ifTrueColor;  // the target
  // The fixed palette of 16- and 256-colour targets when OptimalPalette is off; an empty one is replaced by
  // the target's default palette.
  TLogPalette Palette{};
  bool OptimalPalette = true;
  bool Dither = true;

  // Does nothing when Graphic already has the target format.
  void Apply(TDibGraphic& graphic) override;

  // Fills Palette with Colors entries (at most 256) chosen from the colours of Source, reduced to five bits
  // a channel: the colours that occur more often than a threshold set by the number of distinct colours,
  // or all of them when none does; when there are more than Colors, ChooseColors picks among them. Entries
  // beyond the candidates stay black.
  void BuildOptimalPalette(const TDibGraphic& source, TLogPalette& palette, int colors);
  // Reorders the Count colours of List so that the first Wanted are the chosen ones: the one nearest to
  // white first, then each time the candidate least crowded by the colours chosen so far (the lowest sum of
  // 2^30 div squared distance; a candidate equal to a chosen colour never wins).
  void ChooseColors(TRGBQuad* list, int count, int wanted);

protected:
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;

private:
  // Floyd-Steinberg error diffusion of Source's colours into the palette image Dest.
  void Diffuse(const TDibGraphic& source, TDibGraphic& dest);
};

}  // namespace quorel
