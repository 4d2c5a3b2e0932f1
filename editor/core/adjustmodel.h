#pragma once
// What the live-preview effects dialog computes, without a window: one of twenty effects (two of them
// with a sub-mode) applied to a fresh true-colour copy of the editor's picture at a scroll position.
// The picture is only read. Every computation starts again from the picture, so effects never pile up
// within one dialog session. The random effects draw from the model's own generator.
#include <cstdint>

#include "editor/core/effects.h"
#include "imaging/dibgraphic.h"

namespace quorel {

// The dialog's effect selectors, in the order the launcher's menu lists them.
enum class TAdjustEffect {
  Brightness, Contrast, Saturation, Mosaic, FishEye, SplitBlur, Gaussian, ColorNoise, MonoNoise,
  Red, Green, Blue, Squeeze, Split, RippleTooth, RippleRandom, TileNormal, TileOverlap, Posterize, Solarize,
};

// The launcher's sub-modes: squeeze 1 horizontal .. 7 double round, split 1 sine (round), 2 cosine
// (transpose).
constexpr int kSqueezeModes = 7;
constexpr int kSplitModes = 2;

// Effects slow enough to show the busy cursor while they run.
bool AdjustEffectIsBusy(TAdjustEffect effect);
// Whether the effect reads the second ("Intensity") scroll bar: the three colour bands.
bool AdjustEffectUsesIntensity(TAdjustEffect effect);

class TAdjustModel {
public:
  // Picture must outlive the model. Seed feeds the generator of the noise and random-ripple effects.
  TAdjustModel(const TDibGraphic& picture, TAdjustEffect effect, int subMode, uint32_t seed);

  TAdjustEffect Effect() const { return effect_; }
  int SubMode() const { return subMode_; }

  // Recomputes the preview at Position (0..100) of the effect bar and Intensity (0..100) of the
  // intensity bar.
  void Apply(int position, int intensity);
  // The last computed preview (empty before the first Apply).
  const TDibGraphic& Preview() const { return preview_; }

private:
  const TDibGraphic& picture_;
  TAdjustEffect effect_;
  int subMode_;
  TEffectRandom random_;
  TDibGraphic preview_;
  TDibGraphic expanded_;  // a palette picture in true colour, for the effects that read it whole
};

}  // namespace quorel
