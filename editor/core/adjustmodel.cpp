#include "editor/core/adjustmodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorel {

bool AdjustEffectIsBusy(TAdjustEffect effect) {
  switch (effect) {
    case TAdjustEffect::FishEye:
    case TAdjustEffect::Gaussian:
    case TAdjustEffect::Squeeze:
    case TAdjustEffect::Split:
    case TAdjustEffect::TileNormal:
    case TAdjustEffect::TileOverlap:
    case TAdjustEffect::Posterize:
    case TAdjustEffect::Solarize: return true;
    default: return false;
  }
}

bool AdjustEffectUsesIntensity(TAdjustEffect effect) {
  return effect == TAdjustEffect::Red || effect == TAdjustEffect::Green || effect == TAdjustEffect::Blue;
}

namespace {

bool IsTwoPictureEffect(TAdjustEffect effect) {
  switch (effect) {
    case TAdjustEffect::FishEye:
    case TAdjustEffect::Squeeze:
    case TAdjustEffect::Split: return true;
    default: return false;
  }
}

}  // namespace

TAdjustModel::TAdjustModel(const TDibGraphic& picture, TAdjustEffect effect, int subMode, uint32_t seed)
    : picture_(picture), effect_(effect), subMode_(subMode), random_(seed) {}

void TAdjustModel::Apply(int position, int intensity) {
  const int p = std::clamp(position, 0, 100);
  TDibGraphic& b = preview_;
  if (picture_.IsEmpty()) {
    b.FreeImage();
    return;
  }

  // The effects that read the picture as S and draw into a fresh black D of its size, the preview. A
  // palette picture is read through its true-colour copy. The fisheye draws every pixel of D, so a
  // preview that already has the size is not blackened first.
  const bool coversAll = effect_ == TAdjustEffect::FishEye;
  auto twoPictures = [&](auto&& draw) {
    const TDibGraphic* s = &picture_;
    if (picture_.ImageFormat() != ifTrueColor) {
      CopyAsTrueColor(picture_, expanded_);
      s = &expanded_;
    }
    if (b.IsEmpty() || b.ImageFormat() != ifTrueColor || b.Width() != s->Width() || b.Height() != s->Height())
      b.NewImage(s->Width(), s->Height(), ifTrueColor, nullptr, s->XDpi(), s->YDpi());
    else if (!coversAll)
      std::memset(b.Bits(), 0, size_t(b.RowStride()) * size_t(b.Height()));
    b.SetXDpi(s->XDpi());
    b.SetYDpi(s->YDpi());
    draw(*s, b);
  };
  if (!IsTwoPictureEffect(effect_)) CopyAsTrueColor(picture_, b);

  switch (effect_) {
    case TAdjustEffect::Contrast: ContrastRows(b, (p - 50) * 5); break;
    case TAdjustEffect::Brightness:
      if (p <= 50) DarkenRows(b, (50 - p) * 5);
      else LightenRows(b, (p - 50) * 5);
      break;
    case TAdjustEffect::Saturation: SaturationRows(b, p * 15); break;
    case TAdjustEffect::Mosaic: MosaicRows(b, p); break;
    case TAdjustEffect::FishEye:
      twoPictures([&](const TDibGraphic& s, TDibGraphic& d) { FishEyeMap(s, d, static_cast<float>(p + 71) / 100.0f); });
      break;
    case TAdjustEffect::SplitBlur: SplitBlurRows(b, p); break;
    case TAdjustEffect::Gaussian: GaussianBlurPasses(b, static_cast<int>(std::nearbyint(p / 2.0))); break;
    case TAdjustEffect::ColorNoise: ColorNoiseRows(b, p * 2, random_); break;
    case TAdjustEffect::MonoNoise: MonoNoiseRows(b, p * 2, random_); break;
    case TAdjustEffect::Red: ColorBandRows(b, 2, intensity, p); break;
    case TAdjustEffect::Green: ColorBandRows(b, 1, intensity, p); break;
    case TAdjustEffect::Blue: ColorBandRows(b, 0, intensity, p); break;
    case TAdjustEffect::Squeeze: {
      // Sub-modes 1..5 squeeze by the position; the two round ones by twice the position and one.
      const int mode = std::clamp(subMode_, 1, kSqueezeModes) + 6;
      const int amount = mode >= 12 ? 2 * p + 1 : p;
      twoPictures([&](const TDibGraphic& s, TDibGraphic& d) { SqueezeRows(s, d, mode, amount); });
      break;
    }
    case TAdjustEffect::Split: {
      const int mode = subMode_ == 1 ? 14 : 15;
      twoPictures([&](const TDibGraphic& s, TDibGraphic& d) { SplitRows(s, d, mode, 4 * p + 1); });
      break;
    }
    case TAdjustEffect::RippleTooth: RippleToothRows(b, p); break;
    case TAdjustEffect::RippleRandom: RippleRandomRows(b, p, random_); break;
    case TAdjustEffect::TileNormal: TileNormalFill(b, p + 10); break;
    case TAdjustEffect::TileOverlap: TileOverlapFill(b, p + 10); break;
    // Posterize and solarize work pixel by pixel, so the copy serves as both S and D: the same result,
    // and a copy followed by work in place is quicker than writing a second picture.
    case TAdjustEffect::Posterize: PosterizeRows(b, b, p + 1); break;
    case TAdjustEffect::Solarize: SolarizeRows(b, b, p + 1); break;
  }
}

}  // namespace quorel
