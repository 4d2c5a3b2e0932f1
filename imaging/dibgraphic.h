#pragma once
// The image model: TDibGraphic, a device-independent bitmap (bottom-up rows padded to four bytes) in one
// of six pixel layouts, with a 256-entry palette, a resolution and an optional list of frames for
// multi-image files. Every file format class derives from it and overrides only its reading and
// writing slots.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/exceptions.h"
#include "framework/streams.h"
#include "framework/timer.h"
#include "imaging/canvas.h"

namespace quorel {

QUOREL_EXCEPTION(EOstrivoError, Exception);
// A picture beyond the calling thread's pixel budget (TPixelBudget): no reader tries another way.
QUOREL_EXCEPTION(EPictureTooLarge, EOstrivoError);

enum TImageFormat : uint8_t { ifBlackWhite = 0, ifGray16 = 1, ifGray256 = 2, ifColor16 = 3, ifColor256 = 4, ifTrueColor = 5 };

// "Black and white", ... ; an empty string for a value outside the enumeration.
std::string ImageFormatName(int format);
// 1, 4, 8, 4, 8, 24; raises "Internal error: Invalid image format" for other values.
int ImageFormatToBitCount(int format);
// 1, 4, 8, 24 to ifBlackWhite, ifColor16, ifColor256, ifTrueColor; else "Unsupported bit count".
TImageFormat BitCountToImageFormat(int bitCount);

// One colour-table entry in DIB byte order: blue, green, red, 0. Palettes hold the same bytes.
struct TRGBQuad {
  uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

// A palette of up to 256 entries; version word 0x300.
struct TLogPalette {
  uint16_t palVersion = 0;
  uint16_t palNumEntries = 0;
  TRGBQuad palPalEntry[256]{};
};

struct TBitmapInfoHeader {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

struct TBitmapInfo {
  TBitmapInfoHeader bmiHeader;
  TRGBQuad bmiColors[256]{};
};

constexpr double kPelsPerMeterPerDpi = 39.37007874015748;
// The largest image NewImage makes: 1 GiB of pixel bytes.
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

// A tighter limit on the pixels of every picture made on the calling thread while the object lives:
// NewImage and the GIF reader's frames raise before allocating beyond it. A worker that only shows a
// small copy of each picture (a thumbnail) decodes within one, so a small file that claims a huge
// picture costs no more memory than the budget. Budgets nest; the innermost holds.
class TPixelBudget {
public:
  explicit TPixelBudget(int64_t maxPixels);
  ~TPixelBudget();
  TPixelBudget(const TPixelBudget&) = delete;
  TPixelBudget& operator=(const TPixelBudget&) = delete;

  // Raises EPictureTooLarge "The picture has W x H pixels, more than the N allowed" when a picture of
  // Width x Height is beyond the calling thread's budget; nothing without a budget.
  static void Check(int64_t width, int64_t height);
  // MaxPixels, or the calling thread's budget when that is tighter: a budget of this size narrows the
  // one in force and never widens it.
  static int64_t AtMost(int64_t maxPixels);

private:
  int64_t outer_;
};

// The most pixels a picture may have to be made into a thumbnail (about 200 MB in true colour): a
// thumbnail worker decodes within this budget, so it never holds more, whatever size a small damaged
// file claims; a larger picture fails with EPictureTooLarge.
inline constexpr int64_t kThumbnailPixelBudget = 64'000'000;

// The most pixels a picture read from a file may have: 2^28 (268,435,456, about 800 MB in true colour),
// above any capture or camera photo in use, so that a small damaged file claiming a huge picture is
// refused before it costs memory. Every load of a picture reads within it (TDibGraphic::LoadFromStream);
// a tighter budget around the load, a thumbnail's, still holds.
inline constexpr int64_t kPictureLoadPixelLimit = int64_t(1) << 28;

// The default palette of a palette format (nullptr for ifTrueColor).
const TLogPalette* DefaultPalette(TImageFormat format);

// Bytes per row of a DIB of the given width and bit count, padded to a multiple of four.
constexpr int64_t DibRowStride(int64_t width, int bitCount) { return ((width * bitCount + 31) & ~int64_t(31)) / 8; }

// Nearest-entry lookup for one palette, with a 1020-slot cache. Colours are COLORREFs (red in the low
// byte). The converter keeps its own copy of the palette.
class TRgbToPaletteConverter {
public:
  explicit TRgbToPaletteConverter(const TLogPalette& palette);
  uint16_t Lookup(TColor color);

private:
  static constexpr int kSlots = 1020;
  struct Slot {
    uint32_t color = 0;
    uint16_t index = 0xFFFF;
  };
  TLogPalette palette_;
  Slot cache_[kSlots];
};

class TDibGraphic;

// The framework's graphic: something with a size that loads, saves and draws itself.
class TGraphic {
public:
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;
  virtual ~TGraphic() = default;

  virtual const char* ClassName() const = 0;
  // The virtual constructor: a new, empty object of the same class.
  virtual std::unique_ptr<TGraphic> NewInstance() const = 0;

  virtual void Assign(const TGraphic* source) = 0;
  virtual void AssignTo(TGraphic& dest) const;
  virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;
  // True when Draw onto Rect(0, 0, Width, Height) of a true-colour picture of that size sets every pixel
  // of it: Assign then need not clear the picture first.
  virtual bool DrawCoversItsArea() const { return false; }
  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual void SetWidth(int value) = 0;
  virtual void SetHeight(int value) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;

  bool Empty() const { return GetEmpty(); }
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }
  void LoadFromFile(const std::string& fileName);
  // Writes through a temporary file renamed over the target, so a failure leaves the old file intact.
  void SaveToFile(const std::string& fileName);

  // The change notification (a frame step, an edit).
  std::function<void(TGraphic&)> OnChange;
  void Changed() {
    if (OnChange) OnChange(*this);
  }
};

class TDibGraphic : public TGraphic {
public:
  TDibGraphic();
  ~TDibGraphic() override;

  const char* ClassName() const override { return "TDibGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TDibGraphic>(); }
  // NewInstance typed as an image (format classes are all images).
  std::unique_ptr<TDibGraphic> NewDibInstance() const;

  // Graphic operations.
  void Assign(const TGraphic* source) override;
  void AssignTo(TGraphic& dest) const override;
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  bool GetEmpty() const override { return bits_.empty(); }
  int GetHeight() const override { return info_.bmiHeader.biHeight; }
  int GetWidth() const override { return info_.bmiHeader.biWidth; }
  void SetHeight(int value) override;
  void SetWidth(int value) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // The four operations format classes override.
  virtual int GetImageCount(TStream& stream);
  virtual void ReadImage(TStream& stream, int imageIndex);
  virtual void AppendToStream(TStream& stream);
  virtual void NewImage(int width, int height, TImageFormat format, const TLogPalette* palette, uint16_t xDpi,
                        uint16_t yDpi);
  // NewImage (this class's own, with the settings it makes) whose pixel bytes are left as allocated, not
  // cleared: for callers that then write every byte of every row, padding included.
  void NewImageToOverwrite(int width, int height, TImageFormat format, const TLogPalette* palette, uint16_t xDpi,
                           uint16_t yDpi);
  // Zeroes the bytes after each row's pixels up to the row stride: with NewImageToOverwrite, for writers
  // that set every pixel but not the padding.
  void ClearRowPadding();

  // Assign from a picture that is not needed afterwards: its pixel buffer is taken over, not copied, and
  // Source is left empty. The image is otherwise what Assign makes, its class's NewImage settings included.
  void AssignTaking(TDibGraphic& source);

  void FreeImage();
  bool IsEmpty() const { return bits_.empty(); }

  // Row 0 is the top row of the picture (the last row in memory).
  uint8_t* ScanLine(int row) { return bits_.data() + int64_t(GetHeight() - row - 1) * rowStride_; }
  const uint8_t* ScanLine(int row) const { return bits_.data() + int64_t(GetHeight() - row - 1) * rowStride_; }
  uint8_t* Bits() { return bits_.data(); }
  const uint8_t* Bits() const { return bits_.data(); }
  int RowStride() const { return rowStride_; }
  TImageFormat ImageFormat() const { return imageFormat_; }
  int BitCount() const { return info_.bmiHeader.biBitCount; }
  const TBitmapInfo& BitmapInfo() const { return info_; }
  // The palette: entries in DIB byte order; transforms read and write it through this pointer.
  TLogPalette* GetLogPalette() { return &logPalette_; }
  const TLogPalette* GetLogPalette() const { return &logPalette_; }
  // The palette the pixels are drawn with: the colour table (biClrUsed entries).
  int ColorCount() const { return static_cast<int>(info_.bmiHeader.biClrUsed); }
  const TRGBQuad* ColorTable() const { return info_.bmiColors; }

  uint16_t XDpi() const;
  uint16_t YDpi() const;
  void SetXDpi(uint16_t dpi);
  void SetYDpi(uint16_t dpi);

  // Pixel access. A true-colour value has blue in bits 0-7; a colour read from a palette image is a
  // COLORREF (red in bits 0-7). Index access on a true-colour image raises
  // "The image does not have a palette".
  TColor GetPixelColor(int x, int y) const;
  void SetPixelColor(int x, int y, TColor color);
  uint8_t GetPixelIndex(int x, int y) const;
  void SetPixelIndex(int x, int y, uint8_t index);
  TRgbToPaletteConverter* PaletteConverter() { return converter_.get(); }

  // Multi-image files.
  int ImageIndex = 1;       // which image of a multi-image stream LoadFromStream reads (1-based)
  int FrameInterval = 200;  // milliseconds between frames when animating
  bool LoadAllImages() const { return loadAllImages_; }
  void SetLoadAllImages(bool value) { loadAllImages_ = value; }
  bool Animate() const { return animate_; }
  // Steps through the frames every FrameInterval ms while on (and there are frames). The frame timer
  // is made when an animation first starts on the event loop's thread (framework/eventloop.h); on a
  // worker thread the flag is kept but nothing steps.
  void SetAnimate(bool value);
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  TDibGraphic* GetFrame(int index);  // 1-based; raises "Frame %d does not exist"
  int CurrentFrame() const { return currentFrame_; }
  void SetCurrentFrame(int index);
  TTimer* FrameTimer() { return frameTimer_.get(); }  // null until an animation has started
  // Frames are owned by the image; AddFrame takes ownership (readers of multi-image files use it).
  void AddFrame(std::unique_ptr<TDibGraphic> frame) { frames_.push_back(std::move(frame)); }
  void ClearFrames();

private:
  // Bytes that a resize leaves uninitialised; assign still fills them.
  template <class T>
  struct TUninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = TUninitialisedAllocator<U>;
    };
    TUninitialisedAllocator() = default;
    template <class U>
    TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  using PixelGetter = uint32_t (*)(const uint8_t* row, int x);
  using PixelSetter = void (*)(uint8_t* row, int x, uint32_t value);

  void FrameTimerTick();
  void AssignDib(const TDibGraphic& source);

  std::vector<uint8_t, TUninitialisedAllocator<uint8_t>> bits_;
  bool clearNewImage_ = true;  // false only inside NewImageToOverwrite
  TImageFormat imageFormat_ = ifBlackWhite;
  TBitmapInfo info_{};
  TLogPalette logPalette_{};
  int rowStride_ = 0;
  bool loadAllImages_ = false;
  bool animate_ = false;
  int currentFrame_ = -1;
  std::vector<std::unique_ptr<TDibGraphic>> frames_;
  std::unique_ptr<TTimer> frameTimer_;
  std::unique_ptr<TRgbToPaletteConverter> converter_;
  PixelGetter getter_ = nullptr;
  PixelSetter setter_ = nullptr;
};

// Row helpers for loops that must not test the format per pixel.
// Expands row Y of any image to Width pixels of three bytes blue, green, red (the real colours).
void ReadRowBgr(const TDibGraphic& image, int y, uint8_t* bgr);

// True for a black-and-white or grey image whose palette is its format's own grey ramp: its pixel
// values are grey levels. Writers store other palettes as palettes, so their colours are kept.
bool HasDefaultGreyPalette(const TDibGraphic& image);

// Builds a palette from entries in DIB byte order.
TLogPalette MakeLogPalette(const TRGBQuad* entries, int count);

// The resolution in dots per inch for a pels-per-metre value (rounded, halves to even).
uint16_t PelsPerMeterToDpi(int32_t pelsPerMeter);
int32_t DpiToPelsPerMeter(uint16_t dpi);

}  // namespace quorel
