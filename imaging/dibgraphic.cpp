/*
 * Keeps a picture as one block of packed pixel rows with a bitmap header, a palette and a pair of
 * pixel routines chosen by bit depth, together with the default palettes, format tables and DPI
 * conversions it uses. NewImage is where storage, header, routines and palette converter are set
 * up, and assignment, frame switching and loading go through it or through FreeImage.
 * LoadFromStream reads one image through ReadImage, or every image into frames_, which a timer
 * steps through by copying each into the picture itself. TPixelBudget keeps a per-thread pixel
 * limit that NewImage checks, with scopes that nest.
 */
#include "imaging/dibgraphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/eventloop.h"
#include "platform/displayinfo.h"

namespace quorel {
namespace {

// The 256-colour default palette, each entry written as its bytes 0, 1, 2 (blue, green, red) in hex.
// Entries 0-15 are the 16-colour default palette.
constexpr uint32_t kColor256[256] = {
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
    0x000000, 0x141414, 0x202020, 0x2c2c2c, 0x383838, 0x454545, 0x515151, 0x616161,
    0x717171, 0x828282, 0x929292, 0xa2a2a2, 0xb6b6b6, 0xcbcbcb, 0xe3e3e3, 0xffffff,
    0x0000ff, 0x4100ff, 0x7d00ff, 0xbe00ff, 0xff00ff, 0xff00be, 0xff007d, 0xff0041,
    0xff0000, 0xff4100, 0xff7d00, 0xffbe00, 0xffff00, 0xbeff00, 0x7dff00, 0x41ff00,
    0x00ff00, 0x00ff41, 0x00ff7d, 0x00ffbe, 0x00ffff, 0x00beff, 0x007dff, 0x0041ff,
    0x7d7dff, 0x9e7dff, 0xbe7dff, 0xdf7dff, 0xff7dff, 0xff7ddf, 0xff7dbe, 0xff7d9e,
    0xff7d7d, 0xff9e7d, 0xffbe7d, 0xffdf7d, 0xffff7d, 0xdfff7d, 0xbeff7d, 0x9eff7d,
    0x7dff7d, 0x7dff9e, 0x7dffbe, 0x7dffdf, 0x7dffff, 0x7ddfff, 0x7dbeff, 0x7d9eff,
    0xb6b6ff, 0xc7b6ff, 0xdbb6ff, 0xebb6ff, 0xffb6ff, 0xffb6eb, 0xffb6db, 0xffb6c7,
    0xffb6b6, 0xffc7b6, 0xffdbb6, 0xffebb6, 0xffffb6, 0xebffb6, 0xdbffb6, 0xc7ffb6,
    0xb6ffb6, 0xb6ffc7, 0xb6ffdb, 0xb6ffeb, 0xb6ffff, 0xb6ebff, 0xb6dbff, 0xb6c7ff,
    0x000071, 0x1c0071, 0x380071, 0x550071, 0x710071, 0x710055, 0x710038, 0x71001c,
    0x710000, 0x711c00, 0x713800, 0x715500, 0x717100, 0x557100, 0x387100, 0x1c7100,
    0x007100, 0x00711c, 0x007138, 0x007155, 0x007171, 0x005571, 0x003871, 0x001c71,
    0x383871, 0x453871, 0x553871, 0x613871, 0x713871, 0x713861, 0x713855, 0x713845,
    0x713838, 0x714538, 0x715538, 0x716138, 0x717138, 0x617138, 0x557138, 0x457138,
    0x387138, 0x387145, 0x387155, 0x387161, 0x387171, 0x386171, 0x385571, 0x384571,
    0x515171, 0x595171, 0x615171, 0x695171, 0x715171, 0x715169, 0x715161, 0x715159,
    0x715151, 0x715951, 0x716151, 0x716951, 0x717151, 0x697151, 0x617151, 0x597151,
    0x517151, 0x517159, 0x517161, 0x517169, 0x517171, 0x516971, 0x516171, 0x515971,
    0x000041, 0x100041, 0x200041, 0x300041, 0x410041, 0x410030, 0x410020, 0x410010,
    0x410000, 0x411000, 0x412000, 0x413000, 0x414100, 0x304100, 0x204100, 0x104100,
    0x004100, 0x004110, 0x004120, 0x004130, 0x004141, 0x003041, 0x002041, 0x001041,
    0x202041, 0x282041, 0x302041, 0x382041, 0x412041, 0x412038, 0x412030, 0x412028,
    0x412020, 0x412820, 0x413020, 0x413820, 0x414120, 0x384120, 0x304120, 0x284120,
    0x204120, 0x204128, 0x204130, 0x204138, 0x204141, 0x203841, 0x203041, 0x202841,
    0x2c2c41, 0x302c41, 0x342c41, 0x3c2c41, 0x412c41, 0x412c3c, 0x412c34, 0x412c30,
    0x412c2c, 0x41302c, 0x41342c, 0x413c2c, 0x41412c, 0x3c412c, 0x34412c, 0x30412c,
    0x2c412c, 0x2c4130, 0x2c4134, 0x2c413c, 0x2c4141, 0x2c3c41, 0x2c3441, 0x2c3041,
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,
};

// Built once by Palettes(). The 16-colour palette is the first 16 entries of the 256-colour one,
// copied as they are filled.
struct DefaultPalettes {
  TLogPalette blackWhite, gray16, gray256, color16, color256;
  DefaultPalettes() {
    auto init = [](TLogPalette& p, int n) {
      p.palVersion = 0x300;
      p.palNumEntries = static_cast<uint16_t>(n);
    };
    auto set = [](TLogPalette& p, int i, uint8_t b0, uint8_t b1, uint8_t b2) {
      p.palPalEntry[i] = TRGBQuad{b0, b1, b2, 0};
    };
    init(blackWhite, 2);
    set(blackWhite, 1, 255, 255, 255);
    init(gray16, 16);
    // Sixteen even steps of 17: entry 15 is 17 * 15 = 255, white.
    for (int i = 0; i < 16; ++i) set(gray16, i, uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i));
    init(gray256, 256);
    for (int i = 0; i < 256; ++i) set(gray256, i, uint8_t(i), uint8_t(i), uint8_t(i));
    init(color16, 16);
    init(color256, 256);
    for (int i = 0; i < 256; ++i) {
      // Each table value's top byte goes to the entry's first byte, following the byte order
      // stated above the table.
      uint32_t v = kColor256[i];
      set(color256, i, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
      if (i < 16) color16.palPalEntry[i] = color256.palPalEntry[i];
    }
  }
};

// A function-local static, so it is built on first use and shared by every caller for the rest of
// the process.
const DefaultPalettes& Palettes() {
  static const DefaultPalettes p;
  return p;
}

// Pixel routines by format; the row address comes from ScanLine.
uint32_t Get1(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
// Bits run from the most significant bit: x = 10 is byte 1 with mask 0x80 >> 2 = 0x20, the bit
// Get1 reads. Any nonzero value sets it.
void Set1(uint8_t* row, int x, uint32_t v) {
  uint8_t bit = uint8_t(0x80 >> (x & 7));
  if (v < 1) row[x >> 3] &= uint8_t(~bit);
  else row[x >> 3] |= bit;
}
// Even x uses the high nibble: x = 3 is the low nibble of byte 1.
uint32_t Get4(const uint8_t* row, int x) { return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); }
void Set4(uint8_t* row, int x, uint32_t v) {
  uint8_t& b = row[x >> 1];
  if (x & 1) b = uint8_t((b & 0xF0) | (v & 0x0F));
  else b = uint8_t((b & 0x0F) | ((v & 0x0F) << 4));
}
uint32_t Get8(const uint8_t* row, int x) { return row[x]; }
void Set8(uint8_t* row, int x, uint32_t v) { row[x] = uint8_t(v); }
// Packs the stored bytes 0, 1, 2 into bits 0-7, 8-15, 16-23 unchanged. Set24 unpacks them the same
// way.
uint32_t Get24(const uint8_t* row, int x) {
  const uint8_t* p = row + 3 * x;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}
void Set24(uint8_t* row, int x, uint32_t v) {
  uint8_t* p = row + 3 * x;
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}

}  // namespace

// An unknown format gives an empty name, not an error.
std::string ImageFormatName(int format) {
  switch (format) {
    case ifBlackWhite: return "Black and white";
    case ifGray16: return "16 shades of gray";
    case ifGray256: return "256 shades of gray";
    case ifColor16: return "16 color";
    case ifColor256: return "256 color";
    case ifTrueColor: return "True color";
    default: return "";
  }
}

// Grey and colour formats of one depth share a bit count. An unknown format throws.
int ImageFormatToBitCount(int format) {
  switch (format) {
    case ifBlackWhite: return 1;
    case ifGray16: case ifColor16: return 4;
    case ifGray256: case ifColor256: return 8;
    case ifTrueColor: return 24;
    default: throw EOstrivoError("Internal error: Invalid image format");
  }
}

// The reverse map cannot tell grey from colour: 4 and 8 bits always give the colour formats.
TImageFormat BitCountToImageFormat(int bitCount) {
  switch (bitCount) {
    case 1: return ifBlackWhite;
    case 4: return ifColor16;
    case 8: return ifColor256;
    case 24: return ifTrueColor;
    default: throw EOstrivoError("Unsupported bit count");
  }
}

// Points into the shared palettes. True colour and unknown formats give nullptr.
const TLogPalette* DefaultPalette(TImageFormat format) {
  const DefaultPalettes& p = Palettes();
  switch (format) {
    case ifBlackWhite: return &p.blackWhite;
    case ifGray16: return &p.gray16;
    case ifGray256: return &p.gray256;
    case ifColor16: return &p.color16;
    case ifColor256: return &p.color256;
    default: return nullptr;
  }
}

TLogPalette MakeLogPalette(const TRGBQuad* entries, int count) {
  TLogPalette p;
  p.palVersion = 0x300;
  // A count of -3 gives an empty palette, and 300 reads only 256 entries.
  count = std::clamp(count, 0, 256);
  p.palNumEntries = static_cast<uint16_t>(count);
  for (int i = 0; i < count; ++i) p.palPalEntry[i] = entries[i];
  return p;
}

// Negative densities, and ones above 65535 dpi after rounding, give 0. NewImage reads 0 as the
// screen's value.
uint16_t PelsPerMeterToDpi(int32_t pelsPerMeter) {
  double dpi = std::nearbyint(pelsPerMeter / kPelsPerMeterPerDpi);
  return (dpi < 0 || dpi > 65535) ? 0 : static_cast<uint16_t>(dpi);
}

int32_t DpiToPelsPerMeter(uint16_t dpi) { return static_cast<int32_t>(std::nearbyint(dpi * kPelsPerMeterPerDpi)); }

// ---- TRgbToPaletteConverter ----

TRgbToPaletteConverter::TRgbToPaletteConverter(const TLogPalette& palette) : palette_(palette) {
  // Lookup scans palNumEntries entries, so the count is held to 256.
  if (palette_.palNumEntries > 256) palette_.palNumEntries = 256;
}

// Finds the palette entry nearest in squared RGB distance and caches the answer in one slot per
// color % kSlots. A later colour that falls in the same slot replaces it.
uint16_t TRgbToPaletteConverter::Lookup(TColor color) {
  Slot& slot = cache_[color % kSlots];
  // A slot whose index is 0xFFFF never matches.
  if (slot.index != 0xFFFF && slot.color == color) return slot.index;
  uint16_t best = 0;
  // An empty palette always gives index 0.
  if (palette_.palNumEntries > 0) {
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    int bestD = INT32_MAX;
    for (int i = 0; i < palette_.palNumEntries; ++i) {
      const TRGBQuad& e = palette_.palPalEntry[i];
      // Bits 16-23 against byte 0, 8-15 against byte 1, 0-7 against byte 2.
      int d0 = b - e.rgbBlue, d1 = g - e.rgbGreen, d2 = r - e.rgbRed;
      int d = d0 * d0 + d1 * d1 + d2 * d2;
      // The strict comparison keeps the lowest index among equally near entries, and an exact
      // match ends the scan.
      if (d < bestD) {
        bestD = d;
        best = static_cast<uint16_t>(i);
        if (d == 0) break;
      }
    }
  }
  slot.color = color;
  slot.index = best;
  return best;
}

// ---- TPixelBudget ----

namespace {
// Each thread has its own budget, so a limit set while loading on one thread does not reach
// pictures made on another.
thread_local int64_t tPixelBudget = 0;  // 0: none
}  // namespace

// The outer budget is saved here and restored by the destructor, so nested scopes unwind in order.
TPixelBudget::TPixelBudget(int64_t maxPixels) : outer_(tPixelBudget) { tPixelBudget = maxPixels; }

TPixelBudget::~TPixelBudget() { tPixelBudget = outer_; }

void TPixelBudget::Check(int64_t width, int64_t height) {
  // With a budget of 1000, a 40 x 30 picture (1200 pixels) throws. A budget of 0 never throws.
  if (tPixelBudget > 0 && width * height > tPixelBudget)
    throw EPictureTooLarge(Format("The picture has %lld x %lld pixels, more than the %lld allowed",
                               static_cast<long long>(width), static_cast<long long>(height),
                               static_cast<long long>(tPixelBudget)));
}

int64_t TPixelBudget::AtMost(int64_t maxPixels) {
  // The tighter of the two limits: an outer budget of 500 and a maximum of 1000 give 500, and no
  // outer budget gives 1000.
  return tPixelBudget > 0 ? std::min(tPixelBudget, maxPixels) : maxPixels;
}

// ---- TGraphic ----

void TGraphic::AssignTo(TGraphic& dest) const {
  throw EConvertError(Format("Cannot assign a %s to a %s", ClassName(), dest.ClassName()));
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  // The whole file is read into memory first, so LoadFromStream can seek freely in it.
  TMemoryStream stream;
  stream.LoadFromFile(fileName);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  WriteFileAtomic(fileName, [this](TStream& s) { SaveToStream(s); });
}

// ---- TDibGraphic ----

TDibGraphic::TDibGraphic() = default;

TDibGraphic::~TDibGraphic() {
  // The timer's callback captures this picture, so it is stopped and cleared before the frames and
  // pixels go.
  if (frameTimer_) {
    frameTimer_->SetEnabled(false);
    frameTimer_->OnTimer = nullptr;
  }
  frames_.clear();
  FreeImage();
}

std::unique_ptr<TDibGraphic> TDibGraphic::NewDibInstance() const {
  std::unique_ptr<TGraphic> g = NewInstance();
  // The result is cast without a check: it relies on NewInstance of a DIB class giving a DIB.
  return std::unique_ptr<TDibGraphic>(static_cast<TDibGraphic*>(g.release()));
}

void TDibGraphic::FreeImage() {
  converter_.reset();
  // Swapping with an empty vector gives the memory back, which clear() alone would not.
  // imageFormat_ and logPalette_ are left as they were.
  decltype(bits_)().swap(bits_);
  info_ = TBitmapInfo{};
  rowStride_ = 0;
  getter_ = nullptr;
  setter_ = nullptr;
}

// Size changes only through NewImage, which reallocates the pixels.
void TDibGraphic::SetHeight(int) { throw EOstrivoError("Dimensions must be change with the NewImage method"); }
void TDibGraphic::SetWidth(int) { throw EOstrivoError("Dimensions must be change with the NewImage method"); }

void TDibGraphic::NewImageToOverwrite(int width, int height, TImageFormat format, const TLogPalette* palette,
                                      uint16_t xDpi, uint16_t yDpi) {
  // The class's NewImage runs (an override sets its own defaults) and makes the picture uncleared.
  struct TRestore {
    // The destructor sets the flag back to true even when NewImage throws, so later NewImage calls
    // clear again.
    bool& clear;
    ~TRestore() { clear = true; }
  } restore{clearNewImage_};
  clearNewImage_ = false;
  NewImage(width, height, format, palette, xDpi, yDpi);
}

void TDibGraphic::ClearRowPadding() {
  // Bytes per row that hold pixels, rounded up: 3 pixels at 24 bits use 9 bytes, and with a stride
  // of 12 the last 3 bytes of each row are zeroed.
  const size_t used = static_cast<size_t>((int64_t(GetWidth()) * BitCount() + 7) / 8);
  const size_t stride = static_cast<size_t>(rowStride_);
  if (IsEmpty() || used >= stride) return;
  for (int y = 0; y < GetHeight(); ++y) std::memset(ScanLine(y) + used, 0, stride - used);
}

void TDibGraphic::NewImage(int width, int height, TImageFormat format, const TLogPalette* palette, uint16_t xDpi,
                           uint16_t yDpi) {
  // The palette may live inside this image (Assign(Self), a transform handing back our own palette):
  // take a copy before the image is freed.
  TLogPalette pal{};
  if (palette) pal = *palette;
  // From here, any throw leaves the picture with no pixels.
  FreeImage();
  if (format != ifTrueColor && !palette) {
    const TLogPalette* def = DefaultPalette(format);
    if (!def) throw EOstrivoError("Internal error: Invalid image format");
    pal = *def;
  }
  const int bitCount = ImageFormatToBitCount(format);
  // The size is checked before the budget and the byte limit, so zero or negative sizes get their
  // own error.
  if (width < 1 || height < 1) throw EOstrivoError("CreateDibSection failed");
  TPixelBudget::Check(width, height);
  const int64_t stride = DibRowStride(width, bitCount);
  const int64_t size = stride * height;
  if (size > kMaxImageBytes) throw EOstrivoError("CreateDibSection failed");
  const int maxColors = format == ifTrueColor ? 0 : 1 << bitCount;
  // A 4-bit image holds at most 1 << 4 = 16 colours, so a 256-entry palette passed for ifColor16
  // keeps its first 16.
  if (pal.palNumEntries > maxColors) pal.palNumEntries = static_cast<uint16_t>(maxColors);

  TBitmapInfo info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(bitCount);
  info.bmiHeader.biCompression = 0;
  info.bmiHeader.biSizeImage = static_cast<uint32_t>(size);
  if (format != ifTrueColor) {
    info.bmiHeader.biClrUsed = pal.palNumEntries;
    std::memcpy(info.bmiColors, pal.palPalEntry, sizeof(TRGBQuad) * pal.palNumEntries);
  }
  const platform::DisplayInfo screen = platform::GetDisplayInfo();
  // A DPI of 0 takes the screen's density.
  info.bmiHeader.biXPelsPerMeter = DpiToPelsPerMeter(xDpi ? xDpi : static_cast<uint16_t>(screen.pixelsPerInchX));
  info.bmiHeader.biYPelsPerMeter = DpiToPelsPerMeter(yDpi ? yDpi : static_cast<uint16_t>(screen.pixelsPerInchY));

  try {
    // Only NewImageToOverwrite turns clearing off, for callers that write every pixel themselves.
    if (clearNewImage_) bits_.assign(static_cast<size_t>(size), 0);
    else bits_.resize(static_cast<size_t>(size));  // empty since FreeImage: nothing is kept
  } catch (const std::bad_alloc&) {
    // Running out of memory gives the same error as the size checks.
    throw EOstrivoError("CreateDibSection failed");
  }
  // The picture's fields are set only once the pixels were allocated.
  info_ = info;
  imageFormat_ = format;
  rowStride_ = static_cast<int>(stride);
  switch (bitCount) {
    case 1: getter_ = Get1; setter_ = Set1; break;
    case 4: getter_ = Get4; setter_ = Set4; break;
    case 8: getter_ = Get8; setter_ = Set8; break;
    default: getter_ = Get24; setter_ = Set24; break;
  }
  // True colour keeps an empty palette and no converter.
  logPalette_ = TLogPalette{};
  if (format != ifTrueColor) {
    logPalette_ = pal;
    logPalette_.palVersion = 0x300;
    // The converter keeps its own copy of the palette.
    converter_ = std::make_unique<TRgbToPaletteConverter>(logPalette_);
  }
}

// The header stores pixels per metre, so the value read back is rounded through that conversion.
uint16_t TDibGraphic::XDpi() const { return PelsPerMeterToDpi(info_.bmiHeader.biXPelsPerMeter); }
uint16_t TDibGraphic::YDpi() const { return PelsPerMeterToDpi(info_.bmiHeader.biYPelsPerMeter); }
void TDibGraphic::SetXDpi(uint16_t dpi) { info_.bmiHeader.biXPelsPerMeter = DpiToPelsPerMeter(dpi); }
void TDibGraphic::SetYDpi(uint16_t dpi) { info_.bmiHeader.biYPelsPerMeter = DpiToPelsPerMeter(dpi); }

TColor TDibGraphic::GetPixelColor(int x, int y) const {
  uint32_t v = getter_(ScanLine(y), x);
  if (imageFormat_ == ifTrueColor) return v;
  // The stored value is a palette index. The entry is returned with red in bits 0-7.
  const TRGBQuad& e = logPalette_.palPalEntry[v];
  return uint32_t(e.rgbRed) | (uint32_t(e.rgbGreen) << 8) | (uint32_t(e.rgbBlue) << 16);
}

void TDibGraphic::SetPixelColor(int x, int y, TColor color) {
  if (imageFormat_ == ifTrueColor) setter_(ScanLine(y), x, color);
  else setter_(ScanLine(y), x, converter_->Lookup(color));
}

uint8_t TDibGraphic::GetPixelIndex(int x, int y) const {
  // True-colour and empty pictures have no indices to read or write and throw.
  if (imageFormat_ == ifTrueColor || IsEmpty()) throw EOstrivoError("The image does not have a palette");
  return static_cast<uint8_t>(getter_(ScanLine(y), x));
}

void TDibGraphic::SetPixelIndex(int x, int y, uint8_t index) {
  if (imageFormat_ == ifTrueColor || IsEmpty()) throw EOstrivoError("The image does not have a palette");
  setter_(ScanLine(y), x, index);
}

void TDibGraphic::AssignDib(const TDibGraphic& source) {
  if (&source == this) return;
  FreeImage();
  // An empty source leaves this picture empty as well, since FreeImage already ran.
  if (source.IsEmpty() || source.GetWidth() <= 0 || source.GetHeight() <= 0) return;
  NewImage(source.GetWidth(), source.GetHeight(), source.ImageFormat(), source.GetLogPalette(), source.XDpi(),
           source.YDpi());
  // Copied exactly, because a round trip through whole DPI values can change pixels per metre.
  info_.bmiHeader.biXPelsPerMeter = source.info_.bmiHeader.biXPelsPerMeter;
  info_.bmiHeader.biYPelsPerMeter = source.info_.bmiHeader.biYPelsPerMeter;
  FrameInterval = source.FrameInterval;
  // Both pictures now have the same size, format and stride, so their buffers match byte for byte.
  std::memcpy(bits_.data(), source.bits_.data(), bits_.size());
}

void TDibGraphic::AssignTaking(TDibGraphic& source) {
  if (&source == this) return;
  if (source.IsEmpty() || source.GetWidth() <= 0 || source.GetHeight() <= 0) {
    AssignDib(source);
    return;
  }
  // A one-pixel image of the format sets everything that does not hang on the size, through the class's
  // own NewImage; the size and the pixels are then Source's.
  NewImage(1, 1, source.ImageFormat(), source.GetLogPalette(), source.XDpi(), source.YDpi());
  // The source's pixels become ours without a copy. Our one-pixel buffer goes to the source and is
  // freed below.
  bits_.swap(source.bits_);
  info_.bmiHeader.biWidth = source.info_.bmiHeader.biWidth;
  info_.bmiHeader.biHeight = source.info_.bmiHeader.biHeight;
  info_.bmiHeader.biSizeImage = source.info_.bmiHeader.biSizeImage;
  info_.bmiHeader.biXPelsPerMeter = source.info_.bmiHeader.biXPelsPerMeter;
  info_.bmiHeader.biYPelsPerMeter = source.info_.bmiHeader.biYPelsPerMeter;
  // The stride comes with the pixels, since it depends on a width the one-pixel image did not
  // have.
  rowStride_ = source.rowStride_;
  FrameInterval = source.FrameInterval;
  source.FreeImage();
}

void TDibGraphic::Assign(const TGraphic* source) {
  if (source == this) return;
  if (!source) {
    FreeImage();
    return;
  }
  // A DIB source is copied directly. Every other graphic is drawn.
  if (auto* dib = dynamic_cast<const TDibGraphic*>(source)) {
    AssignDib(*dib);
    return;
  }
  // Any other graphic draws itself on a black true-colour image of its size; one that draws every pixel
  // of it finds the pixels uncleared, the rows' padding cleared.
  // Either way the class's own NewImage runs: a TIFF picture takes its compression for true colour.
  if (source->DrawCoversItsArea()) {
    // A source that draws every pixel skips the clearing. Only the row padding, which drawing
    // never reaches, is zeroed.
    NewImageToOverwrite(source->GetWidth(), source->GetHeight(), ifTrueColor, nullptr, 0, 0);
    ClearRowPadding();
  } else {
    NewImage(source->GetWidth(), source->GetHeight(), ifTrueColor, nullptr, 0, 0);
  }
  // The canvas writes straight into this picture's pixels.
  TDibCanvas canvas(*this);
  source->Draw(canvas, Rect(0, 0, GetWidth(), GetHeight()));
}

void TDibGraphic::AssignTo(TGraphic& dest) const {
  // A DIB destination takes the pixels through its own Assign. Any other destination throws.
  if (auto* dib = dynamic_cast<TDibGraphic*>(&dest)) {
    dib->Assign(this);
    return;
  }
  throw EOstrivoError(Format("Cannot assign a %s to a %s", "TDibGraphic", dest.ClassName()));
}

void TDibGraphic::Draw(TCanvas& canvas, const TRect& rect) const {
  if (IsEmpty()) return;
  // Palette pictures are scaled with halftone, which averages entries instead of picking one.
  const TStretchMode mode = imageFormat_ == ifTrueColor ? TStretchMode::smNearest : TStretchMode::smHalftone;
  // For a 100 x 80 picture and a rect of (10, 5, 100, 80), the source part (0, 0, 90, 75) is drawn
  // unscaled at (10, 5).
  if (rect.Right == GetWidth() && rect.Bottom == GetHeight()) {
    // Unscaled copy of the picture's top-left part to (Left, Top).
    TRect src = Rect(0, 0, rect.Width(), rect.Height());
    canvas.StretchDraw(rect, *this, src, TStretchMode::smNearest);
  } else {
    canvas.StretchDraw(rect, *this, Rect(0, 0, GetWidth(), GetHeight()), mode);
  }
}

void TDibGraphic::LoadFromStream(TStream& stream) {
  // A stricter outer budget stays in force while the file is read.
  const TPixelBudget limit(TPixelBudget::AtMost(kPictureLoadPixelLimit));
  const bool savedAnimate = animate_;
  // The timer is stopped while frames are replaced, and the caller's setting is put back at the
  // end.
  SetAnimate(false);
  // The frames belong to the file read before: a new load never keeps them, so a one-image file (or a
  // plain load) leaves no old frames for the timer to step back to.
  ClearFrames();
  int n = 1;
  int64_t start = stream.Position();
  if (loadAllImages_) {
    // A one-image file clears the flag itself, so later loads of this picture read one image too.
    n = GetImageCount(stream);
    stream.Seek(start, TSeekOrigin::soBeginning);  // counting may have read on; every read starts here
    if (n == 1) loadAllImages_ = false;
  }
  if (loadAllImages_) {
    // Every frame is a new instance of this class, reading image i from the same start.
    for (int i = 1; i <= n; ++i) {
      std::unique_ptr<TDibGraphic> frame = NewDibInstance();
      stream.Seek(start, TSeekOrigin::soBeginning);
      frame->ReadImage(stream, i);
      frames_.push_back(std::move(frame));
    }
    // ClearFrames set currentFrame_ to -1, so this always copies frame 1 into the picture. A count
    // of 0 throws from GetFrame.
    SetCurrentFrame(1);
  } else {
    // A plain load reads only the image numbered ImageIndex.
    ReadImage(stream, ImageIndex);
  }
  SetAnimate(savedAnimate);
}

// The base class saves nothing, counts one image and reads nothing.
void TDibGraphic::SaveToStream(TStream&) {}

int TDibGraphic::GetImageCount(TStream&) { return 1; }

void TDibGraphic::ReadImage(TStream&, int) {}

void TDibGraphic::AppendToStream(TStream&) {
  // Only formats that hold several images can append one.
  throw EOstrivoError(Format("The %s format does not support multiple images", ClassName()));
}

void TDibGraphic::ClearFrames() {
  frames_.clear();
  currentFrame_ = -1;
}

void TDibGraphic::SetAnimate(bool value) {
  animate_ = value;
  // With no frames there is nothing to step through, so the timer stays off.
  if (value && !frames_.empty()) {
    // The timer is made when an animation first starts, and only on the event loop's thread: a picture
    // made and read on a worker thread never owns one (it could never run there).
    if (!frameTimer_ && OnEventLoopThread()) {
      frameTimer_ = CreateTimer();
      frameTimer_->OnTimer = [this] { FrameTimerTick(); };
    }
    // On a worker thread animate_ is set but no timer runs.
    if (!frameTimer_) return;
    frameTimer_->SetInterval(FrameInterval);
    frameTimer_->SetEnabled(true);
  } else if (frameTimer_) {
    frameTimer_->SetEnabled(false);
  }
}

TDibGraphic* TDibGraphic::GetFrame(int index) {
  // Frames are numbered from 1.
  if (index < 1 || index > FrameCount()) throw EOstrivoError(Format("Frame %d does not exist", index));
  return frames_[static_cast<size_t>(index - 1)].get();
}

void TDibGraphic::SetCurrentFrame(int index) {
  if (index == currentFrame_) return;
  TDibGraphic* frame = GetFrame(index);
  // AssignDib also copies the frame's FrameInterval, so the picture takes the delay of the frame
  // it shows.
  AssignDib(*frame);
  currentFrame_ = index;
  // No pending events are processed here: one of them may free this picture (a viewer loading another
  // file) while the step still runs. Whoever shows the picture repaints on the change notice, after it.
  Changed();
}

void TDibGraphic::FrameTimerTick() {
  if (frames_.empty()) return;
  frameTimer_->SetEnabled(false);
  // After the last frame, or before any, it starts again at 1: with 3 frames, frame 3 is followed
  // by frame 1.
  SetCurrentFrame(currentFrame_ + 1 > FrameCount() || currentFrame_ < 1 ? 1 : currentFrame_ + 1);
  // Set again because SetCurrentFrame may have copied in a different interval.
  frameTimer_->SetInterval(FrameInterval);
  frameTimer_->SetEnabled(true);
}

// ---- row helpers ----

void ReadRowBgr(const TDibGraphic& image, int y, uint8_t* bgr) {
  // bgr must hold 3 * width bytes. Every pixel of row y is written.
  const uint8_t* row = image.ScanLine(y);
  const int w = image.GetWidth();
  // The true-colour branch never reads this palette.
  const TRGBQuad* pal = image.GetLogPalette()->palPalEntry;
  auto put = [&](int x, unsigned idx) {
    const TRGBQuad& e = pal[idx];
    bgr[3 * x] = e.rgbBlue;
    bgr[3 * x + 1] = e.rgbGreen;
    bgr[3 * x + 2] = e.rgbRed;
  };
  switch (image.BitCount()) {
    case 1:
      for (int x = 0; x < w; ++x) put(x, (row[x >> 3] >> (7 - (x & 7))) & 1);
      break;
    case 4:
      for (int x = 0; x < w; ++x) put(x, (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
      break;
    case 8:
      // Palette entries are blue, green, red and a spare byte: each is copied whole, its spare byte
      // landing where the next pixel's blue goes; the last pixel is copied without it.
      for (int x = 0; x < w - 1; ++x) std::memcpy(bgr + 3 * size_t(x), &pal[row[x]], 4);
      // The last pixel goes through put, so nothing is written past 3 * width bytes.
      if (w > 0) put(w - 1, row[w - 1]);
      break;
    default:
      // True-colour rows are stored blue, green, red already and are copied unchanged.
      std::memcpy(bgr, row, static_cast<size_t>(3 * w));
      break;
  }
}

// True only for a grey format whose palette is exactly its default ramp: a 16-entry palette with
// entry 5 at 85, 85, 85 (17 * 5) still matches at that entry.
bool HasDefaultGreyPalette(const TDibGraphic& image) {
  const TImageFormat format = image.ImageFormat();
  if (format != ifBlackWhite && format != ifGray16 && format != ifGray256) return false;
  const TLogPalette* own = image.GetLogPalette();
  const TLogPalette* ramp = DefaultPalette(format);
  // A palette with fewer or more entries never matches.
  if (own->palNumEntries != ramp->palNumEntries) return false;
  for (int i = 0; i < own->palNumEntries; ++i) {
    const TRGBQuad &a = own->palPalEntry[i], &b = ramp->palPalEntry[i];
    // The spare fourth byte of each entry is not compared.
    if (a.rgbBlue != b.rgbBlue || a.rgbGreen != b.rgbGreen || a.rgbRed != b.rgbRed) return false;
  }
  return true;
}

}  // namespace quorel
