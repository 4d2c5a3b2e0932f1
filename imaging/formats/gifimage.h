#pragma once
// The GIF graphic: a whole GIF file held as objects (header with the logical screen and the global colour
// table, frames with their local colour tables and extensions), which loads and saves itself, turns
// bitmaps into frames and draws itself.
//
// TGIFImage is a TGraphic but not a TDibGraphic: it registers only with the picture registry, so a .gif
// loads through LoadPictureFromFile and is saved by creating a TGIFImage, assigning an image to it and
// calling SaveToFile.
//
// Where the pieces live:
//   gifimage.cpp   the object model (this header's classes, the unit defaults, the registries)
//   gifwriter.cpp  saving: header, frames, extensions, the LZW and run-length encoders (gifcodec.h)
//   gifreader.cpp  loading: the block parser and the LZW decoder
//   gifreduce.cpp  colour reduction of any image to a frame's 256 colours (gifreduce.h)
//   gifdraw.cpp    frame bitmaps, drawing and animation
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/exceptions.h"
#include "framework/streams.h"
#include "imaging/dibgraphic.h"

namespace quorel {

// Every error of the GIF unit.
QUOREL_EXCEPTION(GIFException, EInvalidGraphic);

// The texts of the unit's errors and warnings.
namespace gifmsg {
inline constexpr const char* kColorTableOverflow = "Color table overflow";
inline constexpr const char* kInvalidColor = "Invalid color index";
inline constexpr const char* kEmptyColorMap = "Color table is empty";
inline constexpr const char* kImageEmpty = "Image is empty";
inline constexpr const char* kBadPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* kBadWidth = "Image width too small for contained frames";
inline constexpr const char* kBadHeight = "Image height too small for contained frames";
inline constexpr const char* kScreenSizeExceeded = "Image exceeds Logical Screen size";
inline constexpr const char* kInvalidTrailer = "Invalid Image trailer";
inline constexpr const char* kBadExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* kExtensionLabelMismatch = "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* kInvalidData = "Invalid GIF data";
inline constexpr const char* kUnsupportedAppBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* kUnsupportedClass = "Object type not supported for operation";
inline constexpr const char* kNoColorTable = "No global or local color table defined";
inline constexpr const char* kFailedClipboard = "Failed to store GIF on clipboard";
inline constexpr const char* kInvalidClipboardFormat = "Invalid clipboard format";
inline constexpr const char* kUnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* kColorNotInTable = "Color not in color table";
inline constexpr const char* kInvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* kInvalidSignature = "Invalid GIF signature";
inline constexpr const char* kOutOfData = "Premature end of data";
inline constexpr const char* kUnknownExtension = "Unknown extension type";
inline constexpr const char* kUnknownBlockType = "Unknown GIF block type";
inline constexpr const char* kDecoderUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* kCircularTable = "Circular decoder table entry";
inline constexpr const char* kImageTooLarge = "Image is too large";
// Progress stages.
inline constexpr const char* kProgressLoading = "Loading...";
inline constexpr const char* kProgressSaving = "Saving...";
inline constexpr const char* kProgressConverting = "Converting...";
inline constexpr const char* kProgressRendering = "Rendering...";
inline constexpr const char* kProgressCopying = "Copying...";
}  // namespace gifmsg

enum TGIFVersion : uint8_t { gvUnknown = 0, gv87a = 1, gv89a = 2 };
enum TGIFSeverity : uint8_t { gsInfo = 0, gsWarning = 1, gsError = 2 };
enum TGIFCompression : uint8_t { gcLZW = 0, gcRLE = 1 };
enum TGIFColorReduction : uint8_t {
  grNone = 0, grSystem20 = 1, grHalftone = 2, grGray4 = 3, grBlackWhite = 4, grGray256 = 5, grWebSafe216 = 6,
  grOctree = 7, grOctreeSystem = 8, grPalette = 9,
};
enum TGIFDitherMode : uint8_t {
  gdNearest = 0, gdFloydSteinberg = 1, gdStucki = 2, gdSierra = 3, gdJaJuNi = 4, gdSteveArche = 5, gdBurkes = 6,
};
enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Bits of TGIFImage::DrawOptions.
enum TGIFDrawOption : uint16_t {
  doAsync = 1 << 0,            // animate in a thread of its own
  doTransparent = 1 << 1,      // honour the frames' transparent colour
  doAnimate = 1 << 2,          // play the frames
  doLoop = 1 << 3,             // play the passes again
  doLoopForever = 1 << 4,      // keep looping whatever the loop count
  doValidateCanvas = 1 << 5,   // end the painter when the canvas goes away
  doDirectDraw = 1 << 6,       // paint straight on the target canvas
  doClearOnLoop = 1 << 7,      // restore the background when a pass starts
  doTile = 1 << 8,             // repeat the image across the target rectangle
  doDither = 1 << 9,           // dither frames on palette screens
  doAutoDither = 1 << 10,      // ... only when GIFAutoDither says the screen needs it
};
using TGIFDrawOptions = uint16_t;

constexpr TColor clNone = 0x1FFFFFFF;

// The unit's defaults, copied into each new TGIFImage (changing them affects only images made later).
// The GUI sets them; thumbnail and painter threads read them, hence atomics.
extern std::atomic<TGIFDrawOptions> GIFDefaultDrawOptions;        // 0x060F
extern std::atomic<TGIFColorReduction> GIFDefaultColorReduction;  // grWebSafe216
extern std::atomic<int> GIFDefaultReductionBits;                  // 8
extern std::atomic<TGIFDitherMode> GIFDefaultDitherMode;          // gdNearest
extern std::atomic<TGIFCompression> GIFDefaultCompression;        // gcLZW
extern std::atomic<TThreadPriority> GIFDefaultThreadPriority;     // tpNormal
extern std::atomic<int> GIFDefaultAnimationSpeed;                 // 100 (percent)
// Dither frames when the screen has 8 bits per pixel or fewer (set by the unit's start-up).
extern std::atomic<bool> GIFAutoDither;
// Frame delays in hundredths of a second: used when a frame gives none, the least honoured, and the most
// honoured when animating without a thread.
extern std::atomic<int> GIFDefaultDelay;  // 10
extern std::atomic<int> GIFMinimumDelay;  // 3
extern std::atomic<int> GIFMaximumDelay;  // 1000

// Limits that keep hostile files from exhausting memory, checked before anything is allocated: the
// pixels of one frame (and of the logical screen), and the pixel bytes of all frames read into one image.
extern std::atomic<int64_t> GIFMaxFramePixels;   // 2^28
extern std::atomic<int64_t> GIFMaxDecodedBytes;  // 2^30

// The name of the clipboard format that carries a whole GIF file.
inline constexpr const char* kGIFClipboardFormatName = "GIF Image";

// A palette as the drawing code holds it: shared, immutable, compared by identity (nullptr: none).
using TPaletteRef = std::shared_ptr<const TLogPalette>;

class TGIFImage;
class TGIFSubImage;
class TGIFHeader;
class TGIFPainter;
class TGIFGraphicControlExtension;

// Common base of items, lists and colour maps (the senders of warnings).
class TPersistent {
public:
  virtual ~TPersistent() = default;
};

// ---- Colour tables ----

struct TGIFColor {
  uint8_t Red = 0, Green = 0, Blue = 0;
  friend bool operator==(const TGIFColor&, const TGIFColor&) = default;
};

class TGIFColorMap : public TPersistent {
public:
  TGIFColorMap() = default;
  TGIFColorMap(const TGIFColorMap&) = delete;
  TGIFColorMap& operator=(const TGIFColorMap&) = delete;

  int Count() const { return count_; }
  int Capacity() const { return static_cast<int>(data_.size()); }
  const TGIFColor* Data() const { return data_.data(); }

  // Colour COLORREFs (red in the low byte).
  int Add(TColor color);  // "Color table overflow" at 256 entries
  int IndexOf(TColor color) const;  // last match first; -1 when absent
  int AddUnique(TColor color);
  void Delete(int index);  // "Invalid color index" outside 0..Count-1
  void Clear();
  // An index outside the table warns "Invalid color index" and answers entry 0; an empty table raises
  // "Color table is empty".
  TColor Colors(int index) const;
  void SetColors(int index, TColor color);
  // The entry as stored (no checks); the caller keeps Index below Count.
  const TGIFColor& Entry(int index) const { return data_[static_cast<size_t>(index)]; }
  // Sets the number of entries (the new ones black); raises "Color table overflow" above 256.
  void SetCount(int count);
  // 0 for an empty table, 1 for 1 or 2 entries, else the smallest n with 2^n >= Count.
  int BitsPerPixel() const;

  // Palette conversions (palette entries in DIB byte order).
  void ImportPalette(const TLogPalette& palette);
  void ImportDIBColors(const TRGBQuad* colors, int count);
  TPaletteRef ExportPalette() const;
  void Assign(const TGIFColorMap& source);

  // Writes Count triplets then zero triplets up to 2^BitsPerPixel entries.
  void SaveToStream(TStream& stream) const;
  // Reads Count triplets (raises "Premature end of data" when fewer are there).
  void LoadFromStream(TStream& stream, int count);

  virtual void Warning(TGIFSeverity severity, const std::string& message) const = 0;
  virtual void Changed() = 0;

private:
  void Grow(int count);
  std::vector<TGIFColor> data_;
  int count_ = 0;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
  explicit TGIFGlobalColorMap(TGIFHeader* owner) : Owner(owner) {}
  void Warning(TGIFSeverity severity, const std::string& message) const override;
  void Changed() override;
  TGIFHeader* Owner;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
  explicit TGIFLocalColorMap(TGIFSubImage* owner) : Owner(owner) {}
  void Warning(TGIFSeverity severity, const std::string& message) const override;
  void Changed() override;
  TGIFSubImage* Owner;
};

// ---- Items ----

class TGIFItem : public TPersistent {
public:
  explicit TGIFItem(TGIFImage* image) : Image(image) {}
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;

  virtual TGIFVersion GetVersion() const { return gv87a; }
  virtual void Warning(TGIFSeverity severity, const std::string& message) const;
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  void SaveToFile(const std::string& fileName);
  void LoadFromFile(const std::string& fileName);

  TGIFImage* Image;
};

// A list of owned items.
class TGIFList : public TPersistent {
public:
  explicit TGIFList(TGIFImage* image) : Image(image) {}
  TGIFList(const TGIFList&) = delete;
  TGIFList& operator=(const TGIFList&) = delete;
  ~TGIFList() override;

  int Count() const { return static_cast<int>(items_.size()); }
  TGIFItem* Items(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
  int Add(std::unique_ptr<TGIFItem> item);
  void Insert(int index, std::unique_ptr<TGIFItem> item);
  int IndexOf(const TGIFItem* item) const;
  // Frees every item, first to last.
  void Clear();
  void Delete(int index);
  // Unlinks an item and hands it back without freeing it (nullptr when it is not in the list).
  std::unique_ptr<TGIFItem> Remove(TGIFItem* item);
  void SaveToStream(TStream& stream);
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void Warning(TGIFSeverity severity, const std::string& message) const;

  TGIFImage* Image;

private:
  std::vector<std::unique_ptr<TGIFItem>> items_;
};

class TGIFImageList : public TGIFList {
public:
  using TGIFList::TGIFList;
  TGIFSubImage* SubImage(int index) const;
  TGIFSubImage* operator[](int index) const { return SubImage(index); }
  void LoadFromStream(TStream& stream) override;
};

class TGIFExtension;
class TGIFExtensionList : public TGIFList {
public:
  explicit TGIFExtensionList(TGIFSubImage* subImage);
  TGIFExtension* Extension(int index) const;
  TGIFExtension* operator[](int index) const { return Extension(index); }
  void LoadFromStream(TStream& stream) override;
  TGIFSubImage* SubImage;
};

// The logical screen descriptor and the global colour table.
class TGIFHeader : public TGIFItem {
public:
  explicit TGIFHeader(TGIFImage* image);
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  void Assign(const TGIFHeader& source);
  void Assign(const TGIFColorMap& source);
  // Empties the global table and zeroes the descriptor.
  void Clear();
  // Recomputes Flags from the image's colour tables (as written).
  void Prepare();

  // The logical screen descriptor (7 bytes in the file).
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Flags = 0;
  uint8_t BackgroundColorIndex = 0;
  uint8_t AspectRatio = 0;
  TGIFGlobalColorMap ColorMap;
};

class TGIFTrailer : public TGIFItem {
public:
  using TGIFItem::TGIFItem;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
};

// A frame: extensions, image descriptor, local colour table and one byte per pixel.
class TGIFSubImage : public TGIFItem {
public:
  explicit TGIFSubImage(TGIFImage* image);
  ~TGIFSubImage() override;

  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;

  // Empties extensions and colour table, frees the pixels, sets the size 0 x 0.
  void Clear();
  // No pixels, or a zero width or height.
  bool Empty() const;
  // Copies another frame (descriptor, colours, pixels, extensions).
  void Assign(const TGIFSubImage& source);
  // Makes the frame from any graphic: a palette image (1, 4 or 8 bits) is taken over with its own colour
  // table; any other image is first reduced to 256 colours by ReduceColors with the owning image's
  // ColorReduction, DitherMode and ReductionBits; another GIF gives its first frame's 8-bit picture of
  // its screen (AssignTo), its colours kept and its transparent pixels masked as below; any other
  // graphic is drawn on an image first.
  void Assign(const TGraphic* source);
  // Assign, then the pixels where TransparencyMask (an image over the frame, non-zero where transparent)
  // is set take a black entry added to the colour table and flagged transparent in a new graphic control
  // extension. A table that is empty or full (256) gets no entry; a mask that sets no pixel leaves none.
  void Assign(const TGraphic* source, const TDibGraphic* transparencyMask);

  // The image descriptor. Every bounds change goes through one setter: a new size frees the pixels and
  // allocates new zeroed ones, and a frame reaching beyond the logical screen enlarges the screen. (A frame
  // read from a file keeps the file's screen: the parts beyond it are clipped when drawn.)
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
  void SetTop(int value) { SetBounds(left_, value, width_, height_); }
  void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
  void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
  void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Rect(left_, top_, left_ + width_, top_ + height_); }
  uint8_t Flags = 0;  // bit 7 local table, bit 6 interlaced, bit 5 sorted, bits 0-2 table size
  bool Interlaced() const { return (Flags & 0x40) != 0; }
  void SetInterlaced(bool value) { Flags = value ? uint8_t(Flags | 0x40) : uint8_t(Flags & ~0x40); }

  // Pixels: Width x Height bytes, rows top to bottom (empty when none are allocated).
  uint8_t* Data() { return data_.empty() ? nullptr : data_.data(); }
  const uint8_t* Data() const { return data_.empty() ? nullptr : data_.data(); }
  int64_t DataSize() const { return static_cast<int64_t>(data_.size()); }
  // Allocates Width x Height zeroed bytes (none when the product is 0).
  void NewImage();
  void FreeImage();
  // Makes the pixels when absent; raises "Image is empty" when there still are none.
  void NeedImage();
  // Pixel and row access; raise "Invalid pixel coordinates" outside the frame.
  uint8_t Pixels(int x, int y);
  void SetPixels(int x, int y, uint8_t value);
  uint8_t* Scanline(int y);

  // The colours the pixels index: the local table when it has entries, else the global one.
  const TGIFColorMap& ActiveColorMap() const;
  int BitsPerPixel() const { return ColorMap.BitsPerPixel(); }
  int ColorResolution() const { return ColorMap.BitsPerPixel() - 1; }
  // The palette the frame is drawn with.
  TPaletteRef GetPalette() const;
  void SetPalette(TPaletteRef palette);

  // Drawing caches (made on demand, dropped whenever the pixels or colours change).
  // The frame as an 8-bit image with the frame's palette.
  const TDibGraphic& Bitmap() const;
  // A 1-bit image the size of the frame, 1 where the pixel is the transparent colour; nullptr when the
  // frame is not transparent or no pixel is.
  const TDibGraphic* Mask() const;
  bool HasBitmap() const { return bitmap_ != nullptr; }
  void FreeBitmap() const;
  void FreeMask() const;
  bool NeedMask = true;
  // Draws the frame at its place in the logical screen scaled into Rect.
  void Draw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) const;

  // Transparency, kept in step with the graphic control extension.
  bool Transparent() const { return transparent_; }
  TGIFGraphicControlExtension* GraphicControlExtension() const { return gce_; }

  TGIFLocalColorMap ColorMap;
  TGIFExtensionList Extensions;

private:
  friend class TGIFGraphicControlExtension;
  friend class TGIFLocalColorMap;
  void Changed();
  // SetBounds without enlarging the logical screen.
  void SetFrameBounds(int left, int top, int width, int height);
  void Decompress(TStream& stream);
  void Compress(TStream& stream);
  void AssignBitmap(const TDibGraphic& bitmap);
  void AssignGIF(const TGIFImage& gif);

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::vector<uint8_t> data_;
  bool transparent_ = false;
  TGIFGraphicControlExtension* gce_ = nullptr;
  mutable TPaletteRef palette_;
  mutable std::unique_ptr<TDibGraphic> bitmap_;
  mutable std::unique_ptr<TDibGraphic> mask_;
  mutable bool maskMade_ = false;
};

// ---- Extensions ----

struct TGIFExtensionClassRef;
using TGIFExtensionClass = const TGIFExtensionClassRef*;

class TGIFExtension : public TGIFItem {
public:
  explicit TGIFExtension(TGIFSubImage* subImage);
  TGIFVersion GetVersion() const override { return gv89a; }
  virtual uint8_t GetExtensionType() const = 0;
  virtual TGIFExtensionClass ClassType() const = 0;
  // Copies the fields of an extension of the same class.
  virtual void Assign(const TGIFExtension& source) = 0;
  // Writes the introducer "!" and the label.
  void SaveToStream(TStream& stream) override;
  // Reads the introducer and the label and checks both.
  void LoadFromStream(TStream& stream) override;

  TGIFSubImage* SubImage;
};

// A class reference: label, name, virtual constructor and the refinement from the stream (an
// application extension picks its class by its identifier).
struct TGIFExtensionClassRef {
  uint8_t label;
  const char* name;
  std::unique_ptr<TGIFExtension> (*create)(TGIFSubImage* subImage);
  TGIFExtensionClass (*findSubClass)(TStream& stream);  // nullptr: the class itself
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
  static constexpr uint8_t kLabel = 0xF9;
  explicit TGIFGraphicControlExtension(TGIFSubImage* subImage);
  ~TGIFGraphicControlExtension() override;
  uint8_t GetExtensionType() const override { return kLabel; }
  TGIFExtensionClass ClassType() const override;
  void Assign(const TGIFExtension& source) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;

  bool Transparent() const { return (Flags & 0x01) != 0; }
  void SetTransparent(bool value);
  uint8_t TransparentColorIndex() const { return transparentColorIndex_; }
  // An index at or beyond the frame's colour count warns "Invalid color index" and stores 0.
  void SetTransparentColorIndex(uint8_t index);
  int Disposal() const { return (Flags >> 2) & 7; }
  void SetDisposal(int value) { Flags = uint8_t((Flags & ~0x1C) | ((value & 7) << 2)); }
  bool UserInput() const { return (Flags & 0x02) != 0; }
  void SetUserInput(bool value) { Flags = value ? uint8_t(Flags | 0x02) : uint8_t(Flags & ~0x02); }

  // The 6 bytes of the block (the transparent index behind its setter).
  uint8_t BlockSize = 4;
  uint8_t Flags = 0;
  uint16_t Delay = 0;  // hundredths of a second
  uint8_t Terminator = 0;

private:
  uint8_t transparentColorIndex_ = 0;
};

// Comment and plain text: the text lines as data sub-blocks (each line cut into pieces of at most 255
// bytes when written; each sub-block read becomes one line).
class TGIFCommentExtension : public TGIFExtension {
public:
  static constexpr uint8_t kLabel = 0xFE;
  using TGIFExtension::TGIFExtension;
  uint8_t GetExtensionType() const override { return kLabel; }
  TGIFExtensionClass ClassType() const override;
  void Assign(const TGIFExtension& source) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  std::vector<std::string> Text;
};

class TGIFTextExtension : public TGIFExtension {
public:
  static constexpr uint8_t kLabel = 0x01;
  using TGIFExtension::TGIFExtension;
  uint8_t GetExtensionType() const override { return kLabel; }
  TGIFExtensionClass ClassType() const override;
  void Assign(const TGIFExtension& source) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;

  std::vector<std::string> Text;
  // The 13 bytes of the block.
  uint8_t BlockSize = 12;
  uint16_t Left = 0, Top = 0, GridWidth = 0, GridHeight = 0;
  uint8_t CharWidth = 0, CharHeight = 0, ForegroundColorIndex = 0, BackgroundColorIndex = 0;
};

class TGIFApplicationExtension : public TGIFExtension {
public:
  static constexpr uint8_t kLabel = 0xFF;
  explicit TGIFApplicationExtension(TGIFSubImage* subImage);
  uint8_t GetExtensionType() const override { return kLabel; }
  TGIFExtensionClass ClassType() const override;
  void Assign(const TGIFExtension& source) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;
  // The class for the application block at the stream's position (the stream is put back).
  static TGIFExtensionClass FindSubClass(TStream& stream);

  // The identifier (8 bytes) and authentication code (3 bytes) as one 11-byte string.
  std::string IdentifierString() const;
  void SetIdentifierString(const std::string& id11);

  uint8_t Identifier[8]{};
  uint8_t Authentication[3]{};

protected:
  virtual void SaveData(TStream& stream);
  virtual void LoadData(TStream& stream);

private:
  // 10 for a block read with a 10-byte header, which is written back the same way: the 11th identifier
  // byte is then the first sub-block's length, and with an 11-byte header the identifier could name
  // another class (the file would read differently, or not at all).
  uint8_t headerSize_ = 11;
};

// One data sub-block.
class TGIFBlock {
public:
  TGIFBlock() = default;
  explicit TGIFBlock(std::vector<uint8_t> data) : Data(std::move(data)) {}
  int Size() const { return static_cast<int>(Data.size()); }
  void SaveToStream(TStream& stream) const;  // the size byte and the bytes
  std::vector<uint8_t> Data;
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
  using TGIFApplicationExtension::TGIFApplicationExtension;
  TGIFExtensionClass ClassType() const override;
  void Assign(const TGIFExtension& source) override;
  std::vector<TGIFBlock> Blocks;

protected:
  void SaveData(TStream& stream) override;
  void LoadData(TStream& stream) override;
};

// The loop extension ("NETSCAPE2.0", also read as "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
  explicit TGIFAppExtNSLoop(TGIFSubImage* subImage);
  TGIFExtensionClass ClassType() const override;
  void Assign(const TGIFExtension& source) override;
  uint16_t Loops = 0;  // 0 = for ever
  uint32_t BufferSize = 0;

protected:
  void SaveData(TStream& stream) override;
  void LoadData(TStream& stream) override;
};

// The class registries. Lookups run from the last registration back.
void RegisterExtensionClass(TGIFExtensionClass extensionClass);
TGIFExtensionClass FindExtensionClass(uint8_t label);
void RegisterAppExtensionClass(const std::string& id11, TGIFExtensionClass extensionClass);
TGIFExtensionClass FindAppExtensionClass(const std::string& id11);

// ---- The image ----

enum class TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent =
    std::function<void(TGraphic& sender, TProgressStage stage, int percentDone, const std::string& message)>;
using TGIFWarning = std::function<void(const TPersistent* sender, TGIFSeverity severity, const std::string& message)>;
using TGIFPainterEvent = std::function<void(TGIFPainter& sender)>;

class TGIFImage : public TGraphic {
public:
  TGIFImage();
  ~TGIFImage() override;

  const char* ClassName() const override { return "TGIFImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TGIFImage>(); }

  // nullptr clears; a TGIFImage is copied; any other graphic becomes the one frame.
  void Assign(const TGraphic* source) override;
  // Into an image: the picture of the logical screen with frame 0 drawn at its place.
  void AssignTo(TGraphic& dest) const override;
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  // A still picture whose first frame fills the screen with colours and shows no transparency.
  bool DrawCoversItsArea() const override;
  bool GetEmpty() const override { return Images.Count() == 0; }
  int GetWidth() const override { return Header.Width; }
  int GetHeight() const override { return Header.Height; }
  // A screen narrower (lower) than a frame's right (bottom) edge raises "Image width (height) too small
  // for contained frames".
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  void Clear();
  // Adds a frame: a TGIFSubImage itself, any other graphic through a new frame's Assign. Answers its index.
  int Add(std::unique_ptr<TGIFSubImage> frame);
  int Add(const TGraphic* source);

  // The highest version of the frames (gvUnknown with no frames).
  TGIFVersion Version() const;
  int BitsPerPixel() const;
  int ColorResolution() const;
  TColor BackgroundColor() const;

  TPaletteRef GetPalette() const;
  void SetPalette(TPaletteRef palette);
  bool PaletteModified = false;
  // Whether frames are drawn dithered to the Web-safe palette.
  bool DoDither() const;

  virtual void Warning(const TPersistent* sender, TGIFSeverity severity, const std::string& message) const;
  void Progress(TProgressStage stage, int percentDone, const std::string& message);

  // The cached picture of the logical screen (made by AssignTo and the painter).
  const TDibGraphic* Bitmap() const { return bitmap_.get(); }
  void FreeBitmap() const { bitmap_.reset(); }
  // Stops every running painter and drops the cached picture.
  void StopDraw() const;

  TGIFImageList Images;
  TGIFHeader Header;
  TGIFDrawOptions DrawOptions;
  TGIFColorReduction ColorReduction;
  int ReductionBits;
  TGIFDitherMode DitherMode;
  TGIFCompression Compression;
  TThreadPriority ThreadPriority;
  int AnimationSpeed;
  TColor DrawBackgroundColor = clNone;
  TGIFWarning OnWarning;
  TProgressEvent OnProgress;
  TGIFPainterEvent OnPaintStart, OnFramePaint, OnFramePainted, OnLoopRestart, OnPaintEnd;

  // The animation painters: Painter is the one of the last Draw; Painters lists every running one,
  // under PaintersLock. A painter unlinks itself from both when it ends.
  mutable std::shared_ptr<TGIFPainter> Painter;
  mutable std::mutex PaintersLock;
  mutable std::vector<std::shared_ptr<TGIFPainter>> Painters;

private:
  friend class TGIFGlobalColorMap;
  friend class TGIFSubImage;
  mutable TPaletteRef globalPalette_;
  int64_t decodedBytes_ = 0;  // pixels of the frames read so far by LoadFromStream
  void DrawBitmap(TCanvas& canvas, const TRect& rect) const;
  // Shared with a painter that paints into it, so that dropping the cache never pulls the picture from
  // under a running painter.
  mutable std::shared_ptr<TDibGraphic> bitmap_;
  mutable bool drawing_ = false;
  mutable bool gettingPalette_ = false;
};

// The unit's start-up: registers TGIFImage with the picture registry ("GIF", "GIF Image") and sets
// GIFAutoDither from the screen's colour depth. Called by InitImagingLibrary.
void InitGIFImageUnit();

}  // namespace quorel
