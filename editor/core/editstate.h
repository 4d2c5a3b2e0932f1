#pragma once
// The image editor's arithmetic without a window: the five-step undo store and the change count, the
// selection brought from view to picture pixels, the zoom box's items, the resize dialog's numbers and
// its aspect fit, the save dialog's types by extension, the colour reduction a display needs, the
// rotation angle typed by the user, mirroring, and the path tests of Save As. Nothing here draws, asks
// the user or touches the clipboard; the editor window (editor/editor.h) calls these and shows results.
// Nothing keeps state between calls except the two classes, which hold only what their names say.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/canvas.h"
#include "imaging/dibgraphic.h"

namespace quorel {

// Undo copies of the picture, oldest first, at most kUndoSteps. A step owns its picture; pushing onto a
// full store drops the oldest step by moving pointers, so no picture is copied to make room.
class TUndoStore {
public:
  static constexpr int kUndoSteps = 5;

  int Count() const { return count_; }
  // Keeps Picture as the newest step. When five are kept already the oldest is dropped and returned
  // (a caller may reuse it; letting it go frees it); otherwise nothing is returned.
  std::unique_ptr<TDibGraphic> Push(std::unique_ptr<TDibGraphic> picture);
  // Removes and returns the newest step; nothing when the store is empty.
  std::unique_ptr<TDibGraphic> Pop();
  // The newest step (the store must not be empty).
  const TDibGraphic& Top() const { return *slots_[count_ - 1]; }
  void Clear();

private:
  std::array<std::unique_ptr<TDibGraphic>, kUndoSteps> slots_;
  int count_ = 0;
};

// The change count and the modified flag: Modified is true whenever the count of changes differs from
// its value at the last Open or Save, so Undo after Save marks the picture changed again.
class TChangeCount {
public:
  int Count() const { return count_; }
  bool Modified() const { return count_ != savedAt_; }
  void Changed() { ++count_; }
  void Undone() { --count_; }
  // Open and Save: the picture as it is now is the one on disk.
  void MarkSaved() { savedAt_ = count_; }

private:
  int count_ = 0;
  int savedAt_ = 0;
};

// The zoom box: "View 10%", "View 25%" .. "View 500%" (21 items); item 4 is 100 %.
inline constexpr int kZoomItemCount = 21;
inline constexpr int kZoomItem100 = 4;
std::string ZoomItemText(int item);
// 10 for item 0, 25 x item for items 1..20, 500 beyond.
int ZoomPercentOfItem(int item);

// A selection drawn at Percent zoom, in picture pixels: each coordinate x 100 / Percent rounded (halves
// to even), ordered and clamped to the picture. An empty result means nothing of the picture is selected.
TRect SelectionInPicture(const TRect& viewRect, int percent, int pictureWidth, int pictureHeight);

// Resize dialog numbers: whole numbers 1..kMaxResizeSide.
inline constexpr int kMaxResizeSide = 16384;
std::optional<int> ParseResizeSide(const std::string& text);
// Side x Other / Start (rounded, halves to even), at least 1: the proportional partner of a typed side.
int ProportionalSide(int side, int startSide, int startOther);
// The size the picture W x H is stretched to when asked for NewW x NewH: with KeepAspect, the largest
// size of the picture's proportions that fits (the wider side shrinks one pixel at a time until the
// rounded other side fits, computed directly); otherwise NewW x NewH. Sides are at least 1.
struct TSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};
TSize ResizeTarget(int width, int height, int newWidth, int newHeight, bool keepAspect);

// The save dialog's seven types, index 1..7: ".bmp", ".gif", ".jpg", ".pcx", ".png", ".tga", ".tif".
inline constexpr const char* kSaveFilter =
    "Bitmap (*.bmp)|*.bmp|GIF (*.gif)|*.gif|JPEG (*.jpg)|*.jpg|PaintBrush (*.pcx)|*.pcx|"
    "Portable Network Graphic (*.png)|*.png|Targa (*.tga)|*.tga|TIFF (*.tif)|*.tif";
inline constexpr const char* kOpenFilter =
    "All Formats (*.bmp, *.gif, *.jpg, *.pcx, *.png, *.tga, *.tif))|"
    "*.bmp;*.gif;*.jpg;*.pcx;*.png;*.tga;*.tif;*.BMP;*.GIF;*.JPG;*.PCX;*.PNG;*.TGA;*.TIF";
// The type index of a path's extension (compared in lower case); 0 for another extension.
int SaveFilterIndexOf(const std::string& path);
// The extension of type Index (".bmp" .. ".tif"); "" outside 1..7.
std::string SaveFilterExtension(int index);
// The file-name box after a change of type: Name's extension replaced by that of type Index.
std::string ReplaceExtension(const std::string& name, int index);
// The lower-cased extension with its dot ("" when the name has none).
std::string LowerExtension(const std::string& path);
// The name part of a path.
std::string NamePart(const std::string& path);
std::string FolderPart(const std::string& path);

// The format a picture is reduced to before it is saved with extension Ext on a display described by
// DepthText (GetColorDepthText, spaces around it ignored): 256 colours: ifGray256 for ".jpg", ifColor256 otherwise; 16 colours:
// ifColor16 except for ".jpg"; nothing on deeper displays.
std::optional<TImageFormat> ReduceTargetFor(const std::string& ext, const std::string& depthText);

// The rotation angle typed by the user: a decimal number with "." or "," as its decimal mark, spaces
// around it allowed; nothing for any other text (also for infinities and NaN).
std::optional<double> ParseAngle(const std::string& text);

// Path is Folder or lies inside it, compared by whole components of the canonical paths (symbolic
// links resolved, case kept). An empty folder contains nothing.
bool PathIsInside(const std::string& path, const std::string& folder);
// The same file by canonical path (case kept).
bool SamePath(const std::string& a, const std::string& b);

// Mirrors a true-colour picture in place: Right copies each row's left half onto its right half (pixel x
// to w-1-x), Down copies the top rows onto the bottom rows (row y to h-1-y).
void MirrorRight(TDibGraphic& picture);
void MirrorDown(TDibGraphic& picture);

// A copy of Picture in true colour (the dialogs that work on 24-bit pixels get this).
std::unique_ptr<TDibGraphic> TrueColorCopy(const TDibGraphic& picture);

// The image information box's text.
std::string ImageInfoText(const std::string& fileName, int width, int height, int bitCount);

}  // namespace quorel
