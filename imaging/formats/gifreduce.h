#pragma once
// Colour reduction for GIF frames: a GIF frame holds at most 256 colours, so a true-colour picture is
// mapped onto a palette first (TGIFSubImage::Assign calls ReduceColors for every image that is not a
// palette image already). The palette comes from a fixed table (stock colours, halftone, grey,
// black and white, Web-safe), from an octree of the picture itself, or from the caller; each pixel is
// then mapped to a palette entry, either to the nearest entry or through one of six error-diffusion
// kernels that walk the rows alternately left to right and right to left.
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/dibgraphic.h"
#include "imaging/formats/gifimage.h"

namespace quorel {

// The fixed palettes (entries in DIB byte order, version 0x300).
// The 20 stock colours of a palette display: 10 at the bottom, 10 at the top of a 256-entry palette.
const TLogPalette& StockPalette();
// The halftone palette of a 256-colour display: the first 10 stock colours, the 6x6x6 cube, a ramp of
// 20 greys, the last 10 stock colours.
const TLogPalette& HalftonePalette();
// 216 entries, index 36 r + 6 g + b for levels r, g, b in 0..5, each level times 51.
const TLogPalette& WebPalette();
const TLogPalette& Gray256Palette();
const TLogPalette& Gray4Palette();  // 0, 128, 192, 255
const TLogPalette& BlackWhitePalette();

// Maps a colour to a palette entry: answers the index and the entry's colour.
class TColorLookup {
public:
  explicit TColorLookup(int colors) : colors_(colors) {}
  virtual ~TColorLookup() = default;
  TColorLookup(const TColorLookup&) = delete;
  TColorLookup& operator=(const TColorLookup&) = delete;

  virtual int Lookup(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) = 0;
  // The palette size.
  int Colors() const { return colors_; }

protected:
  int colors_;
};

// Nearest entry of any palette by the sum of absolute channel differences, the lowest index winning
// ties, through a cache of 32768 slots keyed by the colour's top five bits per channel. The palette's
// own entries claim their slots first, in index order; every other key remembers the result of its
// first search, so all colours that share a key map to one entry.
class TFastColorLookup final : public TColorLookup {
public:
  explicit TFastColorLookup(const TLogPalette& palette);
  int Lookup(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) override {
    const int i = Index(red, green, blue);
    r = red_[i];
    g = green_[i];
    b = blue_[i];
    return i;
  }
  // The palette index alone.
  int Index(int red, int green, int blue) { return IndexOfBgr(Bgr(red, green, blue)); }
  // The palette index of a colour packed as blue | green shl 8 | red shl 16.
  int IndexOfBgr(uint32_t bgr) {
    uint16_t& slot = cache_[KeyOfBgr(bgr)];
    if (slot == 0xFFFF) [[unlikely]]
      slot = static_cast<uint16_t>(Search(int(bgr >> 16), int((bgr >> 8) & 0xFF), int(bgr & 0xFF)));
    return slot;
  }

  // Entry I's index shl 24 or its colour.
  uint32_t Entry(int i) const { return entries_[i]; }

  static uint32_t Bgr(int red, int green, int blue) {
    return uint32_t(blue) | uint32_t(green) << 8 | uint32_t(red) << 16;
  }
  static int Key(int red, int green, int blue) { return KeyOfBgr(Bgr(red, green, blue)); }
  static int KeyOfBgr(uint32_t bgr) { return int(((bgr >> 19) & 0x1F) | ((bgr >> 6) & 0x3E0) | ((bgr & 0xF8) << 7)); }

private:
  int Search(int red, int green, int blue) const;

  uint8_t red_[256], green_[256], blue_[256];
  uint32_t entries_[256];  // index shl 24 or the colour, packed as by Bgr
  std::vector<uint16_t> cache_;
};

// The Web-safe cube: level (c + 3) div 51 per channel.
class TNetscapeColorLookup final : public TColorLookup {
public:
  TNetscapeColorLookup() : TColorLookup(216) {}
  int Lookup(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
};

// 256 greys: (77 R + 150 G + 29 B) shr 8.
class TGrayScaleLookup final : public TColorLookup {
public:
  TGrayScaleLookup() : TColorLookup(256) {}
  int Lookup(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
};

// Black (index 0) below the middle luminance, else white (index 1).
class TMonochromeLookup final : public TColorLookup {
public:
  TMonochromeLookup() : TColorLookup(2) {}
  int Lookup(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
};

// Maps the pixels of a row one after the other, in the order Column steps by Direction. The plain
// engine takes the nearest colour; its kinds diffuse each pixel's error onto pixels not yet mapped.
// Every engine walks the rows alternately left to right and right to left.
class TDitherEngine {
public:
  TDitherEngine(int width, TColorLookup& lookup)
      : lookup_(lookup),
        fastLookup_(dynamic_cast<TFastColorLookup*>(&lookup)),
        webLookup_(dynamic_cast<TNetscapeColorLookup*>(&lookup) != nullptr),
        width_(width) {}
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;

  // Answers the palette index for the pixel at Column and its colour; moves Column on by Direction.
  virtual int Dither(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b);
  // Turns the walk round for the next row.
  virtual void NextLine();
  // Maps one row of Width pixels (blue, green, red bytes) into palette indices as Dither would, in
  // the walking order, then turns for the next row. Every kind overrides it along with Dither.
  virtual void DitherRow(const uint8_t* bgr, uint8_t* indices);

  int Direction() const { return direction_; }
  int Column() const { return column_; }
  int Width() const { return width_; }

protected:
  // The lookup's last answer (runs of one colour are common). Row loops keep a copy in a local
  // variable, where the compiler can hold it in registers.
  struct TLastLookup {
    int Key = -1;
    int Index = 0;
    uint8_t R = 0, G = 0, B = 0;
  };

  int LookupColor(TLastLookup& last, int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) const {
    const int key = red | (green << 8) | (blue << 16);
    if (key != last.Key) {
      last.Key = key;
      // The fast lookup by its own class, so that its cache is read without a virtual call.
      last.Index = fastLookup_ ? fastLookup_->TFastColorLookup::Lookup(red, green, blue, last.R, last.G, last.B)
                               : lookup_.Lookup(red, green, blue, last.R, last.G, last.B);
    }
    r = last.R;
    g = last.G;
    b = last.B;
    return last.Index;
  }

  TColorLookup& lookup_;
  TFastColorLookup* fastLookup_;
  bool webLookup_;
  int width_;
  int direction_ = 1;
  int column_ = 0;
  TLastLookup last_;
};

// Floyd-Steinberg with one error row per channel, updated in place while walking.
class TFloydSteinbergDitherer final : public TDitherEngine {
public:
  TFloydSteinbergDitherer(int width, TColorLookup& lookup);
  int Dither(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
  void NextLine() override;
  void DitherRow(const uint8_t* bgr, uint8_t* indices) override;

private:
  struct TSums {
    int Current[3]{};        // 7e of the previous pixel
    int BelowPrevious[3]{};  // pending sum for the row below, under the previous pixel
    int Below[3]{};          // pending sum for the row below, under this pixel
  };
  // Maps the pixel at X (packed as by TFastColorLookup::Bgr) and spreads its error. Look(r, g, b)
  // answers the palette index shl 24 or the entry's colour.
  template <class Look>
  int Step(TSums& sums, int x, int direction, uint32_t pixel, Look&& look);

  std::vector<int> errors_;  // red, green, blue of column x at 3 (x + 1); one spare column at each end
  TSums sums_;
};

// One term of an error-diffusion kernel: Weight times the error goes Offset pixels along the walk
// (negative: behind) in the row Row below (0: this row).
struct TDitherTerm {
  int Row, Offset, Weight;
};

struct TDitherKernel {
  int Divisor;
  int Rows;   // rows the kernel spans, the current one included
  int Reach;  // the largest |Offset|
  std::vector<TDitherTerm> Terms;
};

// The kernels of the table-driven ditherers.
const TDitherKernel& StuckiKernel();
const TDitherKernel& SierraKernel();
const TDitherKernel& JaJuNiKernel();
const TDitherKernel& SteveArcheKernel();
const TDitherKernel& BurkesKernel();

// A ditherer with one error row per kernel row and channel, rotated at each new row. The corrected
// value of a pixel is its colour plus (accumulated + Divisor / 2) div Divisor.
class TKernelDitherer : public TDitherEngine {
public:
  TKernelDitherer(int width, TColorLookup& lookup, const TDitherKernel& kernel);
  int Dither(int red, int green, int blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
  void NextLine() override;
  void DitherRow(const uint8_t* bgr, uint8_t* indices) override;

private:
  int* Row(int row, int channel) { return errors_.data() + (rowOrder_[row] * 3 + channel) * stride_ + kernel_.Reach; }

  const TDitherKernel& kernel_;
  int stride_;
  std::vector<int> errors_;
  std::vector<int> rowOrder_;  // physical row of each kernel row
};

// The kernels spanning three rows and five columns.
class T5by3Ditherer : public TKernelDitherer {
public:
  using TKernelDitherer::TKernelDitherer;
};
class TStuckiDitherer final : public T5by3Ditherer {
public:
  TStuckiDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup, StuckiKernel()) {}
};
class TSierraDitherer final : public T5by3Ditherer {
public:
  TSierraDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup, SierraKernel()) {}
};
class TJaJuNiDitherer final : public T5by3Ditherer {
public:
  TJaJuNiDitherer(int width, TColorLookup& lookup) : T5by3Ditherer(width, lookup, JaJuNiKernel()) {}
};
class TSteveArcheDitherer final : public TKernelDitherer {
public:
  TSteveArcheDitherer(int width, TColorLookup& lookup) : TKernelDitherer(width, lookup, SteveArcheKernel()) {}
};
class TBurkesDitherer final : public TKernelDitherer {
public:
  TBurkesDitherer(int width, TColorLookup& lookup) : TKernelDitherer(width, lookup, BurkesKernel()) {}
};

// The ditherer for a mode; raises GIFException "Invalid dither mode" for a value outside the enumeration.
std::unique_ptr<TDitherEngine> CreateDitherer(TGIFDitherMode mode, int width, TColorLookup& lookup);

// Octree colour quantizer: every colour descends from the root by one bit per channel and level; when
// there are more leaves than MaxColors, the deepest reducible node (the most recently made one of its
// level) folds its children into itself.
class TColorQuantizer {
public:
  TColorQuantizer(int maxColors, int colorBits);

  void AddColor(uint8_t red, uint8_t green, uint8_t blue);
  // Adds Count pixels of one colour.
  void AddColors(uint8_t red, uint8_t green, uint8_t blue, uint32_t count);
  // Adds every pixel of the image, rows from the top.
  void ProcessImage(const TDibGraphic& image);
  int LeafCount() const { return leafCount_; }
  // The leaves' average colours in depth-first order, children 0 to 7 (an empty leaf is black).
  std::vector<TRGBQuad> ColorTable() const;

private:
  struct TOctreeNode {
    bool IsLeaf = false;  // false again once freed
    uint32_t Mask = 0;    // the colour bits that lead from the root to the node, packed as colours are
    uint32_t Path = 0;    // their values
    uint64_t PixelCount = 0;
    uint64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
    int32_t Children[8];
    int32_t Next = -1;  // next node of the same level's reducible list
  };
  // Colours are packed as blue | green shl 8 | red shl 16.
  void Add(uint32_t color, uint32_t count);
  bool IsLeafOf(int32_t node, uint32_t color) const;
  // The leaf a colour belongs to, made with the nodes leading to it when missing.
  int32_t Descend(uint32_t color);
  int32_t NewNode(int level, uint32_t color);
  void ReduceTree();
  void CollectLeaves(int32_t node, std::vector<TRGBQuad>& table) const;

  std::vector<TOctreeNode> nodes_;
  std::vector<int32_t> free_;
  int32_t root_;
  int leafCount_ = 0;
  int32_t reducible_[8];
  int maxColors_;
  int colorBits_;
  // Leaves met recently: by the top four bits of each channel (colours close to each other share
  // leaves once the tree is reduced), and by a hash of the whole colour (for deep leaves). An entry
  // serves a colour when it names a leaf on the colour's path, where the descent would end.
  std::vector<int32_t> regionLeaf_, colorLeaf_;
};

// A new 8-bit image of Bitmap's pixels mapped onto the palette the reduction chooses, or for grNone a
// 24-bit copy. ReductionBits (clamped to 1..8) sizes the grOctree palette; CustomPalette is the palette
// of grPalette. Raises GIFException for an invalid reduction or dither mode, for a palette without
// colours and for an empty bitmap.
std::unique_ptr<TDibGraphic> ReduceColors(const TDibGraphic& bitmap, TGIFColorReduction colorReduction,
                                          TGIFDitherMode ditherMode, int reductionBits,
                                          const TLogPalette* customPalette);

}  // namespace quorel
