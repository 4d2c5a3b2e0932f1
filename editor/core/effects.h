#pragma once
// The colour and distortion effects of the editor's live-preview dialog, as plain routines over
// true-colour pictures (three bytes per pixel: blue, green, red; rows through ScanLine, row 0 on top).
//
// Routines named ...Rows or ...Fill change one picture B in place; routines that take a source S and a
// destination D read S only and write D, a true-colour picture of S's size that the caller made fresh
// (black: NewImage fills it with zero bytes), whose undrawn pixels keep that content. Every routine
// leaves a picture that is not true colour, or empty, as it is. No routine raises and none keeps state
// between calls; the two that draw random numbers take the caller's generator.
//
// Arithmetic: byte results are clamped to 0..255; integer divisions truncate toward zero; rounding is to
// nearest with halves to even. The fisheye works in single precision.
#include <cstdint>

#include "imaging/dibgraphic.h"

namespace quorel {

// A small linear congruential generator: Random(a) is uniform in 0 .. a - 1 and Random(0) is 0. One
// generator serves one dialog; tests give it a fixed seed.
class TEffectRandom {
public:
  explicit TEffectRandom(uint32_t seed) : seed_(seed) {}
  // A seed from the clock, for a generator that differs from run to run.
  static uint32_t ClockSeed();
  int Random(int range) {
    seed_ = seed_ * 1664525u + 1013904223u;
    return range <= 0 ? 0 : static_cast<int>((uint64_t(seed_) * uint32_t(range)) >> 32);
  }
  // A seed for another generator, far along this one's cycle from its own position (the next value
  // mixed through a hash), so the two sequences do not shadow each other.
  uint32_t Fork() {
    seed_ = seed_ * 1664525u + 1013904223u;
    uint32_t z = seed_ + 0x9E3779B9u;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
  }

private:
  uint32_t seed_;
};

// Copies Picture into B as a true-colour picture of the same size and resolution (palette pictures are
// expanded to their real colours). B keeps its memory when it already has that size.
void CopyAsTrueColor(const TDibGraphic& picture, TDibGraphic& b);

// ---- per-byte colour rules ----
// c := c - c * a div 255 (A 0..255).
void DarkenRows(TDibGraphic& b, int a);
// c := c + (255 - c) * a div 255 (A 0..255).
void LightenRows(TDibGraphic& b, int a);
// d := |c - 127| * a div 255; c := c - d below 128, else c + d, clamped.
void ContrastRows(TDibGraphic& b, int a);
// g := (b + g + r) div 3; each byte := g + (c - g) * a div 255, clamped.
void SaturationRows(TDibGraphic& b, int a);
// The byte of Band (0 blue, 1 green, 2 red) := 255 when Low < v < High, else 0; the other bytes stay.
void ColorBandRows(TDibGraphic& b, int band, int low, int high);
// Each byte := min(255, Round(c / Level) * Level); Level at least 1. S and D may be one picture.
void PosterizeRows(const TDibGraphic& s, TDibGraphic& d, int level);
// Pixels whose (b + g + r) div 3 is above Threshold are inverted (255 - c); the others are copied. S and D
// may be one picture.
void SolarizeRows(const TDibGraphic& s, TDibGraphic& d, int threshold);
// Each byte separately: c := c + Random(a) - a div 2, clamped.
void ColorNoiseRows(TDibGraphic& b, int a, TEffectRandom& random);
// One n := Random(a) - a div 2 per pixel, added to its three bytes, clamped.
void MonoNoiseRows(TDibGraphic& b, int a, TEffectRandom& random);

// ---- geometry ----
// Squares of A x A pixels from the top-left corner (1 x 1 for A of 0 or less) take the colour of their
// top-left pixel; squares at the right and bottom edges are cut short.
void MosaicRows(TDibGraphic& b, int a);
// Each destination pixel samples S bilinearly at the point the fisheye lens of radius Width * Amount,
// centred on the picture, maps it to; points outside S fold back into it.
void FishEyeMap(const TDibGraphic& s, TDibGraphic& d, float amount);
// Each byte := the mean (shift by 2) of the four pixels A rows up or down and A columns left or right,
// worked in place top to bottom and left to right, so later pixels read blurred rows above. Nothing
// when A is 0 or less.
void SplitBlurRows(TDibGraphic& b, int a);
// N + 1 passes of SplitBlurRows(B, 2).
void GaussianBlurPasses(TDibGraphic& b, int n);
// Each row of S stretched (nearest) into one span of the same row of D: modes 7 horizontal, 8 top,
// 9 bottom, 10 diamond, 11 middle, 12 round, 13 double round; A is the squeeze in pixels.
void SqueezeRows(const TDibGraphic& s, TDibGraphic& d, int mode, int a);
// The left and right halves of each row of S squeezed (nearest) to the two edges of D by up to A
// pixels along a sine (mode 14) or cosine (mode 15) of the row; A of 0 copies S.
void SplitRows(const TDibGraphic& s, TDibGraphic& d, int mode, int a);
// Each pixel of row y moves down by 0, 1, ..., m, 0, 1, ... from left to right (m := min(H div 2, A)),
// rows worked bottom-up so that every row is read before it is overwritten.
void RippleToothRows(TDibGraphic& b, int a);
// As the tooth ripple, each pixel after the first of a row moving down by Random(m).
void RippleRandomRows(TDibGraphic& b, int a, TEffectRandom& random);
// The picture shrunk (nearest) to a T x T tile, T := min(W div 2, H div 2, A), tiled over B from the
// top-left corner; pictures with T below 1 stay as they are.
void TileNormalFill(TDibGraphic& b, int a);
// As TileNormalFill with tiles every Round(2T / 3) pixels, so later tiles overlap earlier ones.
void TileOverlapFill(TDibGraphic& b, int a);

}  // namespace quorel
