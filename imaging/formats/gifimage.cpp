// The GIF object model: colour tables, items, lists, frames, extensions, the class registries, the image
// and the unit's defaults. Reading, writing, colour reduction and drawing live in their own files.
#include "imaging/formats/gifimage.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/gifreduce.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"

namespace quorel {

// Process-wide defaults, held in atomics so any thread can read or change them. The TGIFImage
// constructor copies DrawOptions, ColorReduction, ReductionBits, DitherMode, Compression,
// ThreadPriority and AnimationSpeed into each new image, so a change here affects only images
// created afterwards.
std::atomic<TGIFDrawOptions> GIFDefaultDrawOptions{0x060F};
std::atomic<TGIFColorReduction> GIFDefaultColorReduction{grWebSafe216};
std::atomic<int> GIFDefaultReductionBits{8};
std::atomic<TGIFDitherMode> GIFDefaultDitherMode{gdNearest};
std::atomic<TGIFCompression> GIFDefaultCompression{gcLZW};
std::atomic<TThreadPriority> GIFDefaultThreadPriority{tpNormal};
std::atomic<int> GIFDefaultAnimationSpeed{100};
// InitGIFImageUnit sets this from the display's colour depth. DoDither consults it only when an
// image's DrawOptions include doAutoDither.
std::atomic<bool> GIFAutoDither{false};
std::atomic<int> GIFDefaultDelay{10};
std::atomic<int> GIFMinimumDelay{3};
std::atomic<int> GIFMaximumDelay{1000};
// SetFrameBounds rejects any resize whose width times height exceeds this value (1 << 28 =
// 268,435,456 pixels). The product is taken in 64 bits, so even 65535 × 65535 (about 4.29e9)
// compares without overflow.
std::atomic<int64_t> GIFMaxFramePixels{int64_t(1) << 28};
std::atomic<int64_t> GIFMaxDecodedBytes{int64_t(1) << 30};

namespace {

// Only the red, green and blue channels of a TColor survive the round trip through ToGIFColor and
// ToColor.
TGIFColor ToGIFColor(TColor c) { return TGIFColor{GetRValue(c), GetGValue(c), GetBValue(c)}; }
TColor ToColor(const TGIFColor& c) { return RGB(c.Red, c.Green, c.Blue); }

}  // namespace

// ---- TGIFColorMap ----

void TGIFColorMap::Grow(int count) {
  // Returns at once while count is below the current capacity. Otherwise it rounds up: any count
  // up to 16 gives 16, larger counts go to the next multiple of 32, and the result is capped at
  // 256. For example, 17 gives 32, 33 gives 64 and 250 gives 256. Storage only ever grows here.
  if (count < Capacity()) return;
  int capacity = count <= 16 ? 16 : (count + 31) / 32 * 32;
  capacity = std::min(capacity, 256);
  if (capacity > Capacity()) data_.resize(static_cast<size_t>(capacity));
}

int TGIFColorMap::Add(TColor color) {
  // The table holds at most 256 entries, so a 257th Add throws. The return value is the new
  // entry's index, which is the old count.
  if (count_ >= 256) throw GIFException(gifmsg::kColorTableOverflow);
  Grow(count_ + 1);
  data_[static_cast<size_t>(count_)] = ToGIFColor(color);
  ++count_;
  Changed();
  return count_ - 1;
}

// Searches from the highest index down, so when colours repeat the last copy wins. Returns -1 when
// the colour is absent.
int TGIFColorMap::IndexOf(TColor color) const {
  const TGIFColor c = ToGIFColor(color);
  for (int i = count_ - 1; i >= 0; --i)
    if (data_[static_cast<size_t>(i)] == c) return i;
  return -1;
}

// Adds only on a miss. It still throws when the colour is new and 256 entries already exist.
int TGIFColorMap::AddUnique(TColor color) {
  int i = IndexOf(color);
  return i >= 0 ? i : Add(color);
}

// Later entries shift down by one, so every index above the deleted one drops by one. Pixel
// indices that refer to those entries are not remapped here.
void TGIFColorMap::Delete(int index) {
  if (index < 0 || index >= count_) throw GIFException(gifmsg::kInvalidColor);
  std::copy(data_.begin() + index + 1, data_.begin() + count_, data_.begin() + index);
  --count_;
  Changed();
}

// Changed lets the owning header or frame drop palettes and bitmaps cached from the old colours.
void TGIFColorMap::Clear() {
  data_.clear();
  count_ = 0;
  Changed();
}

// An empty table throws. A non-empty table answers an out-of-range index with a warning and entry
// 0 instead of failing, unlike SetColors.
TColor TGIFColorMap::Colors(int index) const {
  if (count_ == 0) throw GIFException(gifmsg::kEmptyColorMap);
  if (index < 0 || index >= count_) {
    Warning(gsWarning, gifmsg::kInvalidColor);
    index = 0;
  }
  return ToColor(data_[static_cast<size_t>(index)]);
}

void TGIFColorMap::SetColors(int index, TColor color) {
  if (index < 0 || index >= count_) throw GIFException(gifmsg::kInvalidColor);
  data_[static_cast<size_t>(index)] = ToGIFColor(color);
  Changed();
}

// Negative counts clamp to 0. Newly exposed slots are zeroed to black. Shrinking only lowers
// count_ and leaves the stored slots in place.
void TGIFColorMap::SetCount(int count) {
  if (count > 256) throw GIFException(gifmsg::kColorTableOverflow);
  count = std::max(count, 0);
  Grow(count);
  for (int i = count_; i < count; ++i) data_[static_cast<size_t>(i)] = TGIFColor{};
  count_ = count;
  Changed();
}

// Finds the smallest n ≥ 1 with 2^n ≥ count. Counts 1 and 2 give 1, 3 gives 2, 5 gives 3 and 200
// gives 8. An empty table gives 0.
int TGIFColorMap::BitsPerPixel() const {
  if (count_ == 0) return 0;
  int n = 1;
  while ((1 << n) < count_) ++n;
  return n;
}

// Caps the palette's entry count at 256 before copying.
void TGIFColorMap::ImportPalette(const TLogPalette& palette) {
  ImportDIBColors(palette.palPalEntry, std::min<int>(palette.palNumEntries, 256));
}

// The count is clamped to 0..256, so a negative count leaves an empty table. The old contents are
// discarded before any copying.
void TGIFColorMap::ImportDIBColors(const TRGBQuad* colors, int count) {
  count = std::clamp(count, 0, 256);
  data_.clear();
  count_ = 0;
  Grow(count);
  for (int i = 0; i < count; ++i)
    data_[static_cast<size_t>(i)] = TGIFColor{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue};
  count_ = count;
  Changed();
}

// Builds a new palette object on every call. Callers such as GetPalette cache the result
// themselves.
TPaletteRef TGIFColorMap::ExportPalette() const {
  auto palette = std::make_shared<TLogPalette>();
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<uint16_t>(count_);
  for (int i = 0; i < count_; ++i) {
    const TGIFColor& c = data_[static_cast<size_t>(i)];
    palette->palPalEntry[i] = TRGBQuad{c.Blue, c.Green, c.Red, 0};
  }
  return palette;
}

// The self-check avoids a pointless copy and a spurious Changed notification.
void TGIFColorMap::Assign(const TGIFColorMap& source) {
  if (&source == this) return;
  data_ = source.data_;
  count_ = source.count_;
  Changed();
}

// A GIF colour table must hold a power-of-two number of entries, so the output is padded with zero
// bytes. For example, 5 colours give BitsPerPixel 3, which means 8 entries or 24 bytes, with
// entries 5 to 7 written as zeros. An empty table writes nothing.
void TGIFColorMap::SaveToStream(TStream& stream) const {
  if (count_ == 0) return;
  const size_t entries = size_t(1) << BitsPerPixel();
  std::vector<uint8_t> bytes(entries * 3, 0);
  for (int i = 0; i < count_; ++i) {
    const TGIFColor& c = data_[static_cast<size_t>(i)];
    bytes[3 * i] = c.Red;
    bytes[3 * i + 1] = c.Green;
    bytes[3 * i + 2] = c.Blue;
  }
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// All bytes are read before the table is touched, so a short read throws and leaves the existing
// colours unchanged.
void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
  count = std::clamp(count, 0, 256);
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 3);
  if (stream.Read(bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size()))
    throw GIFException(gifmsg::kOutOfData);
  data_.clear();
  count_ = 0;
  Grow(count);
  for (int i = 0; i < count; ++i) data_[static_cast<size_t>(i)] = TGIFColor{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  count_ = count;
  Changed();
}

// A global map reports warnings through its owning header. Without an owner they are dropped.
void TGIFGlobalColorMap::Warning(TGIFSeverity severity, const std::string& message) const {
  if (Owner) Owner->Warning(severity, message);
}

// Drops the image's cached global palette and composed bitmap, so the next GetPalette or draw
// rebuilds them from the new colours.
void TGIFGlobalColorMap::Changed() {
  if (Owner && Owner->Image) {
    Owner->Image->globalPalette_.reset();
    Owner->Image->FreeBitmap();
  }
}

void TGIFLocalColorMap::Warning(TGIFSeverity severity, const std::string& message) const {
  if (Owner) Owner->Warning(severity, message);
}

// Changes to a local table are forwarded to the owner's Changed, which releases the caches built
// from this table.
void TGIFLocalColorMap::Changed() {
  if (Owner) Owner->Changed();
}

// ---- TGIFItem, TGIFList ----

void TGIFItem::Warning(TGIFSeverity severity, const std::string& message) const {
  // The item itself is passed as the sender. Warnings from items not attached to an image are
  // silently dropped.
  if (Image) Image->Warning(this, severity, message);
}

void TGIFItem::SaveToFile(const std::string& fileName) {
  WriteFileAtomic(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGIFItem::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

// Clear runs through Delete, so each item is destroyed only after it has left the list.
TGIFList::~TGIFList() { Clear(); }

// Takes ownership and returns the index of the appended item.
int TGIFList::Add(std::unique_ptr<TGIFItem> item) {
  items_.push_back(std::move(item));
  return Count() - 1;
}

// Out-of-range positions are clamped rather than rejected. For example, -3 inserts at the front
// and Count() + 5 appends.
void TGIFList::Insert(int index, std::unique_ptr<TGIFItem> item) {
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::move(item));
}

int TGIFList::IndexOf(const TGIFItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].get() == item) return i;
  return -1;
}

// Deletes from the front one item at a time, so while any item's destructor runs, that item is no
// longer in the list.
void TGIFList::Clear() {
  while (!items_.empty()) Delete(0);
}

// Ownership moves out and the slot is erased before the item is destroyed. A destructor that looks
// at the list therefore no longer finds the item. at() throws std::out_of_range for a bad index.
void TGIFList::Delete(int index) {
  std::unique_ptr<TGIFItem> item = std::move(items_.at(static_cast<size_t>(index)));
  items_.erase(items_.begin() + index);
  item.reset();
}

// Returns ownership to the caller without destroying the item. Returns nullptr when the item is
// not in this list.
std::unique_ptr<TGIFItem> TGIFList::Remove(TGIFItem* item) {
  const int i = IndexOf(item);
  if (i < 0) return nullptr;
  std::unique_ptr<TGIFItem> owned = std::move(items_[static_cast<size_t>(i)]);
  items_.erase(items_.begin() + i);
  return owned;
}

// Items are written in list order, so their order in the list is their order in the stream.
void TGIFList::SaveToStream(TStream& stream) {
  for (auto& item : items_) item->SaveToStream(stream);
}

void TGIFList::Warning(TGIFSeverity severity, const std::string& message) const {
  if (Image) Image->Warning(this, severity, message);
}

// The cast is unchecked and assumes every item in this list is a TGIFSubImage.
TGIFSubImage* TGIFImageList::SubImage(int index) const { return static_cast<TGIFSubImage*>(Items(index)); }

// The list reports to the frame's image. A null frame leaves it with no image, so its warnings go
// nowhere.
TGIFExtensionList::TGIFExtensionList(TGIFSubImage* subImage)
    : TGIFList(subImage ? subImage->Image : nullptr), SubImage(subImage) {}

TGIFExtension* TGIFExtensionList::Extension(int index) const { return static_cast<TGIFExtension*>(Items(index)); }

// ---- TGIFHeader ----

TGIFHeader::TGIFHeader(TGIFImage* image) : TGIFItem(image), ColorMap(this) {}

// The colour map is copied first; its Changed call drops the target image's cached palette and
// bitmap before the screen fields are overwritten.
void TGIFHeader::Assign(const TGIFHeader& source) {
  if (&source == this) return;
  ColorMap.Assign(source.ColorMap);
  Width = source.Width;
  Height = source.Height;
  Flags = source.Flags;
  BackgroundColorIndex = source.BackgroundColorIndex;
  AspectRatio = source.AspectRatio;
}

void TGIFHeader::Assign(const TGIFColorMap& source) { ColorMap.Assign(source); }

void TGIFHeader::Clear() {
  ColorMap.Clear();
  Width = Height = 0;
  Flags = BackgroundColorIndex = AspectRatio = 0;
}

// Packs the screen descriptor's flags byte. Bit 7 marks a global table, bits 4 to 6 hold the
// colour resolution, and bits 0 to 2 hold the table size as bits − 1. For example, 5 global
// colours with resolution 2 give 0x80 | 0x20 | 0x02 = 0xA2, which declares an 8-entry table. That
// agrees with what SaveToStream writes.
void TGIFHeader::Prepare() {
  unsigned flags = 0;
  if (ColorMap.Count() > 0) flags |= 0x80;
  const int resolution = Image ? Image->ColorResolution() : ColorMap.BitsPerPixel() - 1;
  flags |= (static_cast<unsigned>(resolution) << 4) & 0x70;
  const int bits = ColorMap.Count() > 0 ? ColorMap.BitsPerPixel() : (Image ? Image->BitsPerPixel() : 0);
  flags |= static_cast<unsigned>(bits - 1) & 0x07;
  Flags = static_cast<uint8_t>(flags);
}

// ---- TGIFSubImage ----

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), ColorMap(this), Extensions(this) {}

TGIFSubImage::~TGIFSubImage() {
  // The graphic control extension unlinks itself from the frame while the frame is still whole.
  Extensions.Clear();
}

// Any extension at all makes the frame 89a. A frame with no extensions stays 87a.
TGIFVersion TGIFSubImage::GetVersion() const { return Extensions.Count() > 0 ? gv89a : gv87a; }

// Extensions are cleared first so a graphic control extension can reset the frame's transparent
// flag while the frame is still intact.
void TGIFSubImage::Clear() {
  Extensions.Clear();
  ColorMap.Clear();
  FreeImage();
  width_ = height_ = 0;
  Changed();
}

bool TGIFSubImage::Empty() const { return data_.empty() || width_ == 0 || height_ == 0; }

// Drops every cache derived from this frame (its palette, bitmap and mask) as well as the image's
// composed bitmap.
void TGIFSubImage::Changed() {
  palette_.reset();
  FreeBitmap();
  FreeMask();
  if (Image) Image->FreeBitmap();
}

// After SetFrameBounds validates and stores the frame, the logical screen is grown to contain it,
// capped at 65535. For example, a 100×100 screen with a frame at left 80 and width 40 becomes 120
// wide and warns with both kBadWidth and kScreenSizeExceeded. A screen still at 0 warns only with
// kScreenSizeExceeded.
void TGIFSubImage::SetBounds(int left, int top, int width, int height) {
  SetFrameBounds(left, top, width, height);
  if (!Image) return;
  TGIFHeader& screen = Image->Header;
  bool enlarged = false;
  if (left_ + width_ > screen.Width) {
    if (screen.Width != 0) Warning(gsWarning, gifmsg::kBadWidth);
    screen.Width = static_cast<uint16_t>(std::min(left_ + width_, 0xFFFF));
    enlarged = true;
  }
  if (top_ + height_ > screen.Height) {
    if (screen.Height != 0) Warning(gsWarning, gifmsg::kBadHeight);
    screen.Height = static_cast<uint16_t>(std::min(top_ + height_, 0xFFFF));
    enlarged = true;
  }
  if (enlarged) Warning(gsWarning, gifmsg::kScreenSizeExceeded);
}

// All four values must lie in 0..65535, and every check runs before any field changes, so a throw
// leaves the frame untouched. Moving the frame keeps its pixels. A change of size discards them
// and allocates a zero-filled buffer.
void TGIFSubImage::SetFrameBounds(int left, int top, int width, int height) {
  auto fits = [](int v) { return v >= 0 && v <= 0xFFFF; };
  if (!fits(left) || !fits(top) || !fits(width) || !fits(height))
    throw GIFException(gifmsg::kBadPixelCoordinates);
  const bool resized = width != width_ || height != height_;
  if (resized && int64_t(width) * height > GIFMaxFramePixels.load()) throw GIFException(gifmsg::kImageTooLarge);
  left_ = left;
  top_ = top;
  if (resized) {
    width_ = width;
    height_ = height;
    FreeImage();
    NewImage();
  }
  Changed();
}

// The size is computed in 64 bits. Zero fill means every pixel starts at colour index 0.
void TGIFSubImage::NewImage() {
  TPixelBudget::Check(width_, height_);
  const int64_t size = int64_t(width_) * height_;
  data_.assign(static_cast<size_t>(size), 0);
  Changed();
}

// Swapping with an empty vector releases the buffer's memory, which clear() alone would keep.
void TGIFSubImage::FreeImage() {
  std::vector<uint8_t>().swap(data_);
  Changed();
}

// Allocates the buffer on first use. A frame with zero width or height still has no data
// afterwards, so it throws.
void TGIFSubImage::NeedImage() {
  if (data_.empty()) NewImage();
  if (data_.empty()) throw GIFException(gifmsg::kImageEmpty);
}

// Pixels are stored row-major at y × width + x. For example, in a 10-wide frame, pixel (3, 2) sits
// at index 23. The method is not const because NeedImage may allocate.
uint8_t TGIFSubImage::Pixels(int x, int y) {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) throw GIFException(gifmsg::kBadPixelCoordinates);
  NeedImage();
  return data_[static_cast<size_t>(int64_t(y) * width_ + x)];
}

void TGIFSubImage::SetPixels(int x, int y, uint8_t value) {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) throw GIFException(gifmsg::kBadPixelCoordinates);
  NeedImage();
  data_[static_cast<size_t>(int64_t(y) * width_ + x)] = value;
  Changed();
}

// Changed runs before the pointer is returned because the caller may write through it. Even a
// read-only use therefore drops the caches.
uint8_t* TGIFSubImage::Scanline(int y) {
  if (y < 0 || y >= height_) throw GIFException(gifmsg::kBadPixelCoordinates);
  NeedImage();
  Changed();
  return data_.data() + int64_t(y) * width_;
}

// The frame's own table is used when it has colours. Otherwise the image's global table is used,
// and with no image the empty local table is returned.
const TGIFColorMap& TGIFSubImage::ActiveColorMap() const {
  if (ColorMap.Count() > 0 || !Image) return ColorMap;
  return Image->Header.ColorMap;
}

// Tries, in order: the cached palette, the web palette when the image dithers, the local table,
// then the image's palette. The first three are cached in palette_ until Changed or SetPalette.
TPaletteRef TGIFSubImage::GetPalette() const {
  if (palette_) return palette_;
  if (Image && Image->DoDither()) {
    palette_ = std::make_shared<TLogPalette>(WebPalette());
    return palette_;
  }
  if (ColorMap.Count() > 0) {
    palette_ = ColorMap.ExportPalette();
    return palette_;
  }
  return Image ? Image->GetPalette() : nullptr;
}

// Replaces the palette used for this frame and drops only the bitmap built with the old one. The
// mask does not depend on colours.
void TGIFSubImage::SetPalette(TPaletteRef palette) {
  palette_ = std::move(palette);
  FreeBitmap();
}

void TGIFSubImage::FreeBitmap() const { bitmap_.reset(); }

void TGIFSubImage::FreeMask() const {
  mask_.reset();
  maskMade_ = false;
}

// SetBounds allocates a zero-filled buffer and may enlarge this image's screen, and the source
// pixels then overwrite that buffer. Each extension is rebuilt through its class's factory so the
// copy is bound to this frame. A copied graphic control extension registers itself through its
// constructor.
void TGIFSubImage::Assign(const TGIFSubImage& source) {
  if (&source == this) return;
  Clear();
  ColorMap.Assign(source.ColorMap);
  Flags = source.Flags;
  SetBounds(source.left_, source.top_, source.width_, source.height_);
  data_ = source.data_;
  for (int i = 0; i < source.Extensions.Count(); ++i) {
    const TGIFExtension* ext = source.Extensions[i];
    std::unique_ptr<TGIFExtension> copy = ext->ClassType()->create(this);
    copy->Assign(*ext);
    Extensions.Add(std::move(copy));
  }
  Changed();
}

// Dispatches on the source's dynamic type. A null source just clears the frame.
void TGIFSubImage::Assign(const TGraphic* source) {
  if (!source) {
    Clear();
    return;
  }
  if (auto* dib = dynamic_cast<const TDibGraphic*>(source)) {
    AssignBitmap(*dib);
    return;
  }
  if (auto* gif = dynamic_cast<const TGIFImage*>(source)) {
    AssignGIF(*gif);
    return;
  }
  // Any other graphic draws itself on an image of its size first.
  TDibGraphic bitmap;
  bitmap.Assign(source);
  AssignBitmap(bitmap);
}

void TGIFSubImage::AssignGIF(const TGIFImage& gif) {
  if (gif.GetEmpty()) {
    Clear();
    return;
  }
  // Its first frame's own 8-bit picture of the screen, colours kept; the frame's transparent pixels are
  // the transparency mask.
  TDibGraphic picture;
  gif.AssignTo(picture);
  const TGIFSubImage& first = *gif.Images[0];
  const TDibGraphic* frameMask = first.Transparent() ? first.Mask() : nullptr;
  // The first frame's mask can be used as it is only when that frame covers the whole screen from
  // the origin. Otherwise its mask coordinates would not match the screen picture.
  if (!frameMask || (first.Left() == 0 && first.Top() == 0 && first.Width() == picture.GetWidth() &&
                     first.Height() == picture.GetHeight())) {
    Assign(&picture, frameMask);
    return;
  }
  // The frame lies somewhere in the screen: its mask is placed there.
  TDibGraphic mask;
  // Starts as an all-zero black-and-white mask the size of the screen. Intersecting with the
  // screen rectangle clips any part of the frame that lies outside it.
  mask.NewImage(picture.GetWidth(), picture.GetHeight(), ifBlackWhite, nullptr, 0, 0);
  const TRect inside = IntersectRect(first.BoundsRect(), Rect(0, 0, mask.GetWidth(), mask.GetHeight()));
  for (int y = inside.Top; y < inside.Bottom; ++y)
    for (int x = inside.Left; x < inside.Right; ++x)
      if (frameMask->GetPixelIndex(x - first.Left(), y - first.Top()) != 0) mask.SetPixelIndex(x, y, 1);
  Assign(&picture, &mask);
}

void TGIFSubImage::AssignBitmap(const TDibGraphic& bitmap) {
  // Clear zeroes the size but keeps left_ and top_, so the new pixels stay at the frame's current
  // position.
  Clear();
  if (bitmap.IsEmpty()) return;
  const TDibGraphic* src = &bitmap;
  std::unique_ptr<TDibGraphic> reduced;
  // Bitmaps deeper than 8 bits are first reduced, using this image's settings or the unit defaults
  // when the frame has no image.
  if (bitmap.BitCount() > 8) {
    reduced = ReduceColors(bitmap, Image ? Image->ColorReduction : GIFDefaultColorReduction.load(),
                           Image ? Image->DitherMode : GIFDefaultDitherMode.load(),
                           Image ? Image->ReductionBits : GIFDefaultReductionBits.load(), nullptr);
    // A failed reduction raises, leaving the frame cleared.
    src = reduced.get();
  }
  const int width = src->GetWidth(), height = src->GetHeight();
  // SetBounds allocates data_ to exactly width × height, which the row loop below fills.
  SetBounds(left_, top_, width, height);
  const int bits = src->BitCount();
  // For palette bitmaps the colour table is copied as is, so the pixel values can be copied
  // directly as indices.
  if (bits <= 8) ColorMap.ImportDIBColors(src->ColorTable(), src->ColorCount());

  // The last 8 colours met and their indices, searched from the most recent (true-colour rows).
  TColor recent[8]{};
  int recentIndex[8]{};
  int recentCount = 0, recentNext = 0;
  std::vector<uint8_t> bgr;
  // A row buffer is needed only for depths that are not copied as packed indices.
  if (bits > 8) bgr.resize(static_cast<size_t>(width) * 3);

  if (Image) Image->Progress(TProgressStage::psStarting, 0, gifmsg::kProgressConverting);
  try {
    for (int y = 0; y < height; ++y) {
      uint8_t* out = data_.data() + int64_t(y) * width;
      const uint8_t* row = src->ScanLine(y);
      switch (bits) {
        case 8:
          std::memcpy(out, row, static_cast<size_t>(width));
          break;
        case 4:
          // Two pixels per byte, high nibble first. Pixel 0 is the high nibble of byte 0 and pixel
          // 1 is its low nibble.
          for (int x = 0; x < width; ++x) out[x] = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
          break;
        case 1:
          // Eight pixels per byte, most significant bit first. For example, pixel 9 is bit 6 of
          // byte 1.
          for (int x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
          break;
        default:
          ReadRowBgr(*src, y, bgr.data());
          for (int x = 0; x < width; ++x) {
            // Row bytes come in blue, green, red order.
            const TColor color = RGB(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
            int index = -1;
            for (int k = 1; k <= recentCount; ++k) {
              // Walks from the newest entry backwards. For example, with recentNext at 2 and k =
              // 3, the slot is (2 − 3 + 8) % 8 = 7.
              const int slot = (recentNext - k + 8) % 8;
              if (recent[slot] == color) {
                index = recentIndex[slot];
                break;
              }
            }
            if (index < 0) {
              // Throws on the 257th distinct colour. The catch below then clears the partly built
              // frame.
              index = ColorMap.AddUnique(color);
              recent[recentNext] = color;
              recentIndex[recentNext] = index;
              recentNext = (recentNext + 1) % 8;
              recentCount = std::min(recentCount + 1, 8);
            }
            out[x] = static_cast<uint8_t>(index);
          }
          break;
      }
      // Reports progress every 32 rows, with the percentage computed in 64 bits. For example, y =
      // 64 with height 200 gives 32.
      if (Image && y % 32 == 0)
        Image->Progress(TProgressStage::psRunning, static_cast<int>(int64_t(y) * 100 / height),
                        gifmsg::kProgressConverting);
    }
  } catch (...) {
    // Progress is ended and the half-converted frame cleared before rethrowing, so no partial
    // picture is left behind.
    if (Image) Image->Progress(TProgressStage::psEnding, 0, gifmsg::kProgressConverting);
    Clear();
    throw;
  }
  if (Image) Image->Progress(TProgressStage::psEnding, 100, gifmsg::kProgressConverting);
  Changed();
}

// ---- Extensions ----

TGIFExtension::TGIFExtension(TGIFSubImage* subImage)
    : TGIFItem(subImage ? subImage->Image : nullptr), SubImage(subImage) {}

// Writes the extension introducer and this class's label. Subclasses write their body after these
// two bytes.
void TGIFExtension::SaveToStream(TStream& stream) {
  const uint8_t head[2] = {0x21, GetExtensionType()};
  stream.WriteBuffer(head, 2);
}

// Consumes and checks both head bytes. A wrong introducer or a label belonging to another class
// throws.
void TGIFExtension::LoadFromStream(TStream& stream) {
  uint8_t head[2];
  if (stream.Read(head, 2) != 2) throw GIFException(gifmsg::kOutOfData);
  if (head[0] != 0x21) throw GIFException(gifmsg::kBadExtensionIntroducer);
  if (head[1] != GetExtensionType()) throw GIFException(gifmsg::kExtensionLabelMismatch);
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {
  // Only the first graphic control extension on a frame becomes its gce_. Later ones do not
  // replace it.
  if (SubImage && !SubImage->gce_) SubImage->gce_ = this;
}

// Clears the frame's transparent flag only if this extension had set it, and unlinks itself only
// if it is the frame's registered extension.
TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (!SubImage) return;
  if (Transparent()) SubImage->transparent_ = false;
  if (SubImage->gce_ == this) SubImage->gce_ = nullptr;
}

void TGIFGraphicControlExtension::SetTransparent(bool value) {
  // Bit 0 of Flags is the transparency bit. The frame's transparent_ field mirrors it.
  Flags = value ? uint8_t(Flags | 0x01) : uint8_t(Flags & ~0x01);
  if (SubImage) SubImage->transparent_ = value;
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(uint8_t index) {
  // The index is checked against the frame's active table. For example, index 20 with a 16-colour
  // table warns and stores 0. With no colours to check against, any index is kept.
  const int count = SubImage ? SubImage->ActiveColorMap().Count() : 0;
  if (count > 0 && index >= count) {
    Warning(gsWarning, gifmsg::kInvalidColor);
    index = 0;
  }
  transparentColorIndex_ = index;
}

void TGIFGraphicControlExtension::Assign(const TGIFExtension& source) {
  // The cast assumes the source is of the same class. SubImage::Assign guarantees this by creating
  // the copy through the source's own ClassType.
  const auto& s = static_cast<const TGIFGraphicControlExtension&>(source);
  BlockSize = s.BlockSize;
  Flags = s.Flags;
  Delay = s.Delay;
  transparentColorIndex_ = s.transparentColorIndex_;
  Terminator = s.Terminator;
  // This can set the frame's transparent flag but never clears it.
  if (SubImage && Transparent()) SubImage->transparent_ = true;
}

void TGIFCommentExtension::Assign(const TGIFExtension& source) {
  Text = static_cast<const TGIFCommentExtension&>(source).Text;
}

void TGIFTextExtension::Assign(const TGIFExtension& source) {
  const auto& s = static_cast<const TGIFTextExtension&>(source);
  Text = s.Text;
  BlockSize = s.BlockSize;
  Left = s.Left;
  Top = s.Top;
  GridWidth = s.GridWidth;
  GridHeight = s.GridHeight;
  CharWidth = s.CharWidth;
  CharHeight = s.CharHeight;
  ForegroundColorIndex = s.ForegroundColorIndex;
  BackgroundColorIndex = s.BackgroundColorIndex;
}

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {}

std::string TGIFApplicationExtension::IdentifierString() const {
  // Joins the 8 identifier bytes and the 3 authentication bytes into an 11-byte string. Embedded
  // zero bytes are kept.
  std::string id(reinterpret_cast<const char*>(Identifier), 8);
  id.append(reinterpret_cast<const char*>(Authentication), 3);
  return id;
}

void TGIFApplicationExtension::SetIdentifierString(const std::string& id11) {
  uint8_t bytes[11]{};
  // Shorter strings are zero-padded and longer ones truncated, so exactly 11 bytes always fill the
  // two fields.
  std::memcpy(bytes, id11.data(), std::min<size_t>(id11.size(), 11));
  std::memcpy(Identifier, bytes, 8);
  std::memcpy(Authentication, bytes + 8, 3);
}

void TGIFApplicationExtension::Assign(const TGIFExtension& source) {
  const auto& s = static_cast<const TGIFApplicationExtension&>(source);
  std::memcpy(Identifier, s.Identifier, 8);
  std::memcpy(Authentication, s.Authentication, 3);
  headerSize_ = s.headerSize_;
}

void TGIFUnknownAppExtension::Assign(const TGIFExtension& source) {
  TGIFApplicationExtension::Assign(source);
  Blocks = static_cast<const TGIFUnknownAppExtension&>(source).Blocks;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* subImage) : TGIFApplicationExtension(subImage) {
  // Stores its fixed 11-byte identifier so that a new instance writes the right identifier without
  // further setup.
  SetIdentifierString("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::Assign(const TGIFExtension& source) {
  TGIFApplicationExtension::Assign(source);
  const auto& s = static_cast<const TGIFAppExtNSLoop&>(source);
  Loops = s.Loops;
  BufferSize = s.BufferSize;
}

// ---- Class registries ----

namespace {

// Each registry entry uses an instance of this factory to build its extension class bound to a
// given frame.
template <class T>
std::unique_ptr<TGIFExtension> CreateExtension(TGIFSubImage* subImage) {
  return std::make_unique<T>(subImage);
}

// Each record holds a label, a class name, a factory and an optional subclass finder. Only the
// application record has a finder. The unknown and loop records share the application label, and
// FindSubClass reaches them through that finder.
const TGIFExtensionClassRef kGraphicControlClass{TGIFGraphicControlExtension::kLabel, "TGIFGraphicControlExtension",
                                                  CreateExtension<TGIFGraphicControlExtension>, nullptr};
const TGIFExtensionClassRef kCommentClass{TGIFCommentExtension::kLabel, "TGIFCommentExtension",
                                          CreateExtension<TGIFCommentExtension>, nullptr};
const TGIFExtensionClassRef kTextClass{TGIFTextExtension::kLabel, "TGIFTextExtension",
                                       CreateExtension<TGIFTextExtension>, nullptr};
const TGIFExtensionClassRef kApplicationClass{TGIFApplicationExtension::kLabel, "TGIFApplicationExtension",
                                              CreateExtension<TGIFApplicationExtension>,
                                              TGIFApplicationExtension::FindSubClass};
const TGIFExtensionClassRef kUnknownAppClass{TGIFApplicationExtension::kLabel, "TGIFUnknownAppExtension",
                                             CreateExtension<TGIFUnknownAppExtension>, nullptr};
const TGIFExtensionClassRef kNSLoopClass{TGIFApplicationExtension::kLabel, "TGIFAppExtNSLoop",
                                         CreateExtension<TGIFAppExtNSLoop>, nullptr};

// Lookups search from the back, so a class registered later for the same label or identifier
// shadows a built-in one. The mutex guards both vectors against concurrent registration and
// lookup. Two built-in identifiers map to the loop class.
struct ExtensionRegistries {
  std::mutex mutex;
  std::vector<TGIFExtensionClass> extensions{&kTextClass, &kGraphicControlClass, &kCommentClass, &kApplicationClass};
  std::vector<std::pair<std::string, TGIFExtensionClass>> applications{{"NETSCAPE2.0", &kNSLoopClass},
                                                                       {"ANIMEXTS1.0", &kNSLoopClass}};
};

ExtensionRegistries& Registries() {
  // A function-local static is initialised on first use. C++ makes that initialisation itself
  // thread-safe.
  static ExtensionRegistries registries;
  return registries;
}

}  // namespace

TGIFExtensionClass TGIFGraphicControlExtension::ClassType() const { return &kGraphicControlClass; }
TGIFExtensionClass TGIFCommentExtension::ClassType() const { return &kCommentClass; }
TGIFExtensionClass TGIFTextExtension::ClassType() const { return &kTextClass; }
TGIFExtensionClass TGIFApplicationExtension::ClassType() const { return &kApplicationClass; }
TGIFExtensionClass TGIFUnknownAppExtension::ClassType() const { return &kUnknownAppClass; }
TGIFExtensionClass TGIFAppExtNSLoop::ClassType() const { return &kNSLoopClass; }

void RegisterExtensionClass(TGIFExtensionClass extensionClass) {
  ExtensionRegistries& r = Registries();
  std::lock_guard lock(r.mutex);
  r.extensions.push_back(extensionClass);
}

// Returns the newest class registered for the label, or null when the label is unknown.
TGIFExtensionClass FindExtensionClass(uint8_t label) {
  ExtensionRegistries& r = Registries();
  std::lock_guard lock(r.mutex);
  for (auto it = r.extensions.rbegin(); it != r.extensions.rend(); ++it)
    if ((*it)->label == label) return *it;
  return nullptr;
}

void RegisterAppExtensionClass(const std::string& id11, TGIFExtensionClass extensionClass) {
  ExtensionRegistries& r = Registries();
  std::lock_guard lock(r.mutex);
  // Identifiers are cut to 11 characters. A shorter identifier can never match a lookup from
  // FindSubClass, which always passes exactly 11 bytes.
  r.applications.emplace_back(id11.substr(0, 11), extensionClass);
}

TGIFExtensionClass FindAppExtensionClass(const std::string& id11) {
  ExtensionRegistries& r = Registries();
  std::lock_guard lock(r.mutex);
  for (auto it = r.applications.rbegin(); it != r.applications.rend(); ++it)
    if (it->first == id11) return it->second;
  return nullptr;
}

// Peeks at the block that follows the label, so the stream must sit at its size byte. The position
// is restored in every case so the chosen class can read the whole block. A size of 11 with a
// registered identifier yields that class, an unregistered identifier or a size of 10 yields the
// unknown class, and anything else falls back to the base class.
TGIFExtensionClass TGIFApplicationExtension::FindSubClass(TStream& stream) {
  const int64_t start = stream.Position();
  TGIFExtensionClass result = &kApplicationClass;
  uint8_t size = 0;
  if (stream.Read(&size, 1) == 1) {
    if (size == 11) {
      char id[11];
      if (stream.Read(id, 11) == 11) {
        TGIFExtensionClass found = FindAppExtensionClass(std::string(id, 11));
        result = found ? found : &kUnknownAppClass;
      }
    } else if (size == 10) {
      result = &kUnknownAppClass;
    }
  }
  stream.SetPosition(start);
  return result;
}

// ---- TGIFImage ----

TGIFImage::TGIFImage()
    : Images(this),
      Header(this),
      DrawOptions(GIFDefaultDrawOptions),
      ColorReduction(GIFDefaultColorReduction),
      ReductionBits(GIFDefaultReductionBits),
      DitherMode(GIFDefaultDitherMode),
      Compression(GIFDefaultCompression),
      ThreadPriority(GIFDefaultThreadPriority),
      AnimationSpeed(GIFDefaultAnimationSpeed) {
  // Clear leaves an empty screen with its flags already prepared.
  Clear();
}

TGIFImage::~TGIFImage() {
  // Drawing stops first and the handlers are detached, so destroying the frames raises no
  // callbacks.
  StopDraw();
  OnWarning = nullptr;
  OnProgress = nullptr;
  Images.Clear();
}

// Drawing is stopped before frames are destroyed. Header.Prepare recomputes the flags for the
// now-empty global table.
void TGIFImage::Clear() {
  StopDraw();
  FreeBitmap();
  Painter = nullptr;
  Images.Clear();
  Header.ColorMap.Clear();
  Header.Width = Header.Height = 0;
  Header.Prepare();
  SetPalette(nullptr);
}

int TGIFImage::Add(std::unique_ptr<TGIFSubImage> frame) {
  if (!frame) throw GIFException(gifmsg::kUnsupportedClass);
  const int index = Images.Add(std::move(frame));
  FreeBitmap();
  Changed();
  return index;
}

// The frame is bound to this image before Assign. If Assign throws, the frame is freed and the
// list is left untouched.
int TGIFImage::Add(const TGraphic* source) {
  if (!source) throw GIFException(gifmsg::kUnsupportedClass);
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->Assign(source);
  return Add(std::move(frame));
}

void TGIFImage::Assign(const TGraphic* source) {
  if (source == this) return;
  if (!source) {
    Clear();
    return;
  }
  if (auto* gif = dynamic_cast<const TGIFImage*>(source)) {
    Clear();
    // The copy reports to the source's handlers while it is made.
    OnProgress = gif->OnProgress;
    OnWarning = gif->OnWarning;
    try {
      Header.Assign(gif->Header);
      ThreadPriority = gif->ThreadPriority;
      DrawBackgroundColor = gif->DrawBackgroundColor;
      DrawOptions = gif->DrawOptions;
      ColorReduction = gif->ColorReduction;
      DitherMode = gif->DitherMode;
      const int count = gif->Images.Count();
      Progress(TProgressStage::psStarting, 0, gifmsg::kProgressCopying);
      try {
        for (int i = 0; i < count; ++i) {
          auto frame = std::make_unique<TGIFSubImage>(this);
          frame->Assign(*gif->Images[i]);
          Images.Add(std::move(frame));
          // The percentage counts finished frames. With 3 frames it reports 33, 66 and 100. With
          // no frames the loop never divides.
          Progress(TProgressStage::psRunning, (i + 1) * 100 / count, gifmsg::kProgressCopying);
        }
      } catch (...) {
        Progress(TProgressStage::psEnding, 0, gifmsg::kProgressCopying);
        throw;
      }
      Progress(TProgressStage::psEnding, 100, gifmsg::kProgressCopying);
    } catch (...) {
      // The borrowed handlers are dropped on failure as well as on success, so the copy never
      // keeps calling the source's handlers.
      OnProgress = nullptr;
      OnWarning = nullptr;
      throw;
    }
    OnProgress = nullptr;
    OnWarning = nullptr;
    FreeBitmap();
    Changed();
    return;
  }
  // Any other graphic becomes a single frame.
  Clear();
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->Assign(source);
  Images.Add(std::move(frame));
  FreeBitmap();
  Changed();
}

void TGIFImage::SetWidth(int value) {
  // Refuses a width that would cut off any frame. For example, a frame at left 50 with width 60
  // needs at least 110.
  if (value < 0 || value > 0xFFFF) throw GIFException(gifmsg::kBadWidth);
  for (int i = 0; i < Images.Count(); ++i)
    if (Images[i]->Left() + Images[i]->Width() > value) throw GIFException(gifmsg::kBadWidth);
  if (value == Header.Width) return;
  Header.Width = static_cast<uint16_t>(value);
  FreeBitmap();
  Changed();
}

void TGIFImage::SetHeight(int value) {
  if (value < 0 || value > 0xFFFF) throw GIFException(gifmsg::kBadHeight);
  for (int i = 0; i < Images.Count(); ++i)
    if (Images[i]->Top() + Images[i]->Height() > value) throw GIFException(gifmsg::kBadHeight);
  if (value == Header.Height) return;
  Header.Height = static_cast<uint16_t>(value);
  FreeBitmap();
  Changed();
}

TGIFVersion TGIFImage::Version() const {
  TGIFVersion v = gvUnknown;
  // Takes the greatest version in enum order across all frames. With no frames the result is
  // gvUnknown.
  for (int i = 0; i < Images.Count(); ++i) v = std::max(v, Images[i]->GetVersion());
  return v;
}

int TGIFImage::BitsPerPixel() const {
  int bits = Header.ColorMap.BitsPerPixel();
  for (int i = 0; i < Images.Count(); ++i) bits = std::max(bits, Images[i]->BitsPerPixel());
  return bits;
}

int TGIFImage::ColorResolution() const {
  int resolution = Header.ColorMap.BitsPerPixel() - 1;
  for (int i = 0; i < Images.Count(); ++i) resolution = std::max(resolution, Images[i]->ColorResolution());
  return resolution;
}

// Colors throws when the global table is empty. An out-of-range background index warns and yields
// entry 0.
TColor TGIFImage::BackgroundColor() const { return Header.ColorMap.Colors(Header.BackgroundColorIndex); }

bool TGIFImage::DoDither() const {
  // doDither must be set. If doAutoDither is set as well, dithering also needs GIFAutoDither.
  return (DrawOptions & doDither) && (!(DrawOptions & doAutoDither) || GIFAutoDither.load());
}

TPaletteRef TGIFImage::GetPalette() const {
  // The guard stops endless recursion: when there is no global table, the first frame's GetPalette
  // comes back here if that frame has no table of its own. The second entry throws kNoColorTable.
  // Reset clears the flag on every exit, including exceptions.
  if (gettingPalette_) throw GIFException(gifmsg::kNoColorTable);
  gettingPalette_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{gettingPalette_};
  // While a paletted bitmap exists, its palette wins. It is copied only when the bytes differ, so
  // the shared pointer stays the same otherwise.
  if (bitmap_ && bitmap_->ImageFormat() != ifTrueColor) {
    const TLogPalette& own = *bitmap_->GetLogPalette();
    if (!globalPalette_ || std::memcmp(globalPalette_.get(), &own, sizeof(TLogPalette)) != 0)
      globalPalette_ = std::make_shared<TLogPalette>(own);
    return globalPalette_;
  }
  if (globalPalette_) return globalPalette_;
  if (DoDither()) {
    globalPalette_ = std::make_shared<TLogPalette>(WebPalette());
    return globalPalette_;
  }
  if (Header.ColorMap.Count() > 0) {
    globalPalette_ = Header.ColorMap.ExportPalette();
    return globalPalette_;
  }
  return Images.Count() > 0 ? Images[0]->GetPalette() : nullptr;
}

void TGIFImage::SetPalette(TPaletteRef palette) {
  // Passing the current pointer again does nothing. The bitmap is discarded, and PaletteModified
  // set, only when the bitmap is paletted and the new palette differs from the bitmap's.
  if (palette == globalPalette_) return;
  globalPalette_ = std::move(palette);
  if (bitmap_ && bitmap_->ImageFormat() != ifTrueColor &&
      (!globalPalette_ || std::memcmp(globalPalette_.get(), bitmap_->GetLogPalette(), sizeof(TLogPalette)) != 0)) {
    FreeBitmap();
    PaletteModified = true;
    Changed();
  }
}

void TGIFImage::Warning(const TPersistent* sender, TGIFSeverity severity, const std::string& message) const {
  // Without a handler, warnings are ignored.
  if (OnWarning) OnWarning(sender, severity, message);
}

void TGIFImage::Progress(TProgressStage stage, int percentDone, const std::string& message) {
  if (OnProgress) OnProgress(*this, stage, percentDone, message);
}

void InitGIFImageUnit() {
  RegisterFileFormat("GIF", "GIF Image", ClassOf<TGIFImage>());
  // Auto-dithering is turned on for displays of 8 bits per pixel or fewer.
  GIFAutoDither = platform::GetDisplayInfo().colorDepth < 9;
}

}  // namespace quorel
