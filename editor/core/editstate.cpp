/*
 * Implements the editor's windowless arithmetic: a five-slot undo store, zoom items, mapping a
 * view selection to picture pixels, resize parsing and aspect fitting, save types by extension,
 * the colour reduction for a display depth, angle parsing, path containment, mirroring and
 * true-colour copies. Every function except the TUndoStore members keeps no state. Rounding goes
 * through std::nearbyint, which follows the current rounding mode (normally halves to even). Path
 * tests compare canonical forms built from the path as far as it exists on disk.
 */
#include "editor/core/editstate.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "imaging/formattransform.h"

namespace quorel {

namespace fs = std::filesystem;

std::unique_ptr<TDibGraphic> TUndoStore::Push(std::unique_ptr<TDibGraphic> picture) {
  // When the store is full, pushing A B C D E then F returns A and leaves B C D E F, oldest first.
  if (count_ == kUndoSteps) {
    // Drop the oldest step: the others move down one slot as pointers.
    std::unique_ptr<TDibGraphic> oldest = std::move(slots_[0]);
    // Rotating moves the emptied first slot to the end, so the order stays oldest first and no
    // picture is copied.
    std::rotate(slots_.begin(), slots_.begin() + 1, slots_.end());
    slots_[kUndoSteps - 1] = std::move(picture);
    return oldest;
  }
  slots_[count_++] = std::move(picture);
  return nullptr;
}

std::unique_ptr<TDibGraphic> TUndoStore::Pop() {
  if (count_ == 0) return nullptr;
  // The pre-decrement makes count_ index the newest step; its slot is left empty after the move.
  return std::move(slots_[--count_]);
}

void TUndoStore::Clear() {
  for (auto& slot : slots_) slot.reset();
  count_ = 0;
}

std::string ZoomItemText(int item) {
  const int percent = ZoomPercentOfItem(item);
  if (percent == 100) return "View 100% (Actual Size)";
  return "View " + std::to_string(percent) + "%";
}

int ZoomPercentOfItem(int item) {
  // Item 0 gives 10 rather than 0, item 4 gives 100, and items from 20 on give 500.
  if (item <= 0) return 10;
  if (item >= kZoomItemCount - 1) return 500;
  return 25 * item;
}

namespace {

int Unzoom(int coordinate, int percent) {
  // For example, 13 at 200 % is 6.5 and gives 6, while 15 at 200 % is 7.5 and gives 8 (halves to
  // even).
  return static_cast<int>(std::nearbyint(static_cast<double>(coordinate) * 100.0 / percent));
}

}  // namespace

TRect SelectionInPicture(const TRect& viewRect, int percent, int pictureWidth, int pictureHeight) {
  // A non-positive zoom is read as 100 %, which avoids a division by zero.
  if (percent <= 0) percent = 100;
  int left = Unzoom(viewRect.Left, percent), right = Unzoom(viewRect.Right, percent);
  int top = Unzoom(viewRect.Top, percent), bottom = Unzoom(viewRect.Bottom, percent);
  // Swapping keeps a rectangle that was dragged up or to the left ordered.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  TRect r{std::clamp(left, 0, pictureWidth), std::clamp(top, 0, pictureHeight), std::clamp(right, 0, pictureWidth),
          std::clamp(bottom, 0, pictureHeight)};
  return r;
}

std::optional<int> ParseResizeSide(const std::string& text) {
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // Requiring a leading digit rejects signs and spaces. The end check below rejects trailing text
  // such as "12px", and an overflow fails through ec.
  if (first == last || !std::isdigit(static_cast<unsigned char>(*first))) return std::nullopt;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || value < 1 || value > kMaxResizeSide) return std::nullopt;
  return value;
}

int ProportionalSide(int side, int startSide, int startOther) {
  // A zero start side would divide by zero, so the typed side is returned as it is; otherwise a
  // 400-by-300 start with 300 typed gives 225.
  if (startSide <= 0) return side;
  const double v = std::nearbyint(static_cast<double>(side) * startOther / startSide);
  return static_cast<int>(std::clamp(v, 1.0, static_cast<double>(kMaxResizeSide)));
}

namespace {

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The longest Long <= NewLong whose rounded partner Long x Ratio fits into NewShort (Ratio <= 1), as the
// step-down loop finds it: start near the answer and step down at most a few times.
TSize FitSide(int newLong, int newShort, double ratio) {
  int longSide = newLong;
  if (ratio > 0) {
    // Longer sides cannot round down to newShort, so the loop begins at most one step above the
    // answer. Example: 200x100 with ratio 0.75 gives a bound of 135; 135 fails (101.25) and 134
    // rounds 100.5 to 100, so the result is 134x100.
    const double bound = std::floor((newShort + 0.5) / ratio) + 1;
    if (bound < longSide) longSide = static_cast<int>(bound);
  }
  while (longSide > 1 && RoundHalfEven(longSide * ratio) > newShort) --longSide;
  return {longSide, std::max(1, RoundHalfEven(longSide * ratio))};
}

}  // namespace

TSize ResizeTarget(int width, int height, int newWidth, int newHeight, bool keepAspect) {
  newWidth = std::max(1, newWidth);
  newHeight = std::max(1, newHeight);
  if (!keepAspect || width <= 0 || height <= 0) return {newWidth, newHeight};
  // Only a wider picture treats width as the long side. Square or tall pictures use height and
  // swap the result back.
  if (width > height) {
    const TSize fit = FitSide(newWidth, newHeight, static_cast<double>(height) / width);
    return {fit.Width, fit.Height};
  }
  const TSize fit = FitSide(newHeight, newWidth, static_cast<double>(width) / height);
  return {fit.Height, fit.Width};
}

namespace {
constexpr const char* kSaveExtensions[7] = {".bmp", ".gif", ".jpg", ".pcx", ".png", ".tga", ".tif"};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::string NamePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  // A slash in the first place means the root, "/".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LowerExtension(const std::string& path) {
  const std::string name = NamePart(path);
  const auto dot = name.find_last_of('.');
  // A name starting with its only dot, such as ".bmp", counts as having no extension.
  if (dot == std::string::npos || dot == 0) return "";
  return Lower(name.substr(dot));
}

int SaveFilterIndexOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  for (int i = 0; i < 7; ++i)
    if (ext == kSaveExtensions[i]) return i + 1;
  return 0;
}

std::string SaveFilterExtension(int index) { return index >= 1 && index <= 7 ? kSaveExtensions[index - 1] : ""; }

std::string ReplaceExtension(const std::string& name, int index) {
  const std::string ext = SaveFilterExtension(index);
  // Only the name part is returned, without its folder: "dir/pic.gif" with index 3 gives
  // "pic.jpg".
  if (name.empty() || ext.empty()) return name;
  std::string base = NamePart(name);
  const auto dot = base.find_last_of('.');
  if (dot != std::string::npos && dot != 0) base.erase(dot);
  return base + ext;
}

std::optional<TImageFormat> ReduceTargetFor(const std::string& ext, const std::string& depthTextUntrimmed) {
  const auto first = depthTextUntrimmed.find_first_not_of(" \t");
  const auto last = depthTextUntrimmed.find_last_not_of(" \t");
  const std::string depthText =
      first == std::string::npos ? std::string() : depthTextUntrimmed.substr(first, last - first + 1);
  const bool jpeg = Lower(ext) == ".jpg";
  if (depthText == "256 Colors") return jpeg ? ifGray256 : ifColor256;
  if (depthText == "16 Colors" && !jpeg) return ifColor16;
  return std::nullopt;
}

std::optional<double> ParseAngle(const std::string& text) {
  std::string s = text;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t start = 0;
  while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
  s.erase(0, start);
  if (s.empty()) return std::nullopt;
  // The comma becomes a point so that "12,5" reads as 12.5. A leading '+' is stripped because
  // from_chars refuses it.
  for (char& c : s)
    if (c == ',') c = '.';
  if (s.front() == '+') s.erase(0, 1);
  // from_chars reads the C locale's form: digits, one ".", an exponent; no hex, no "inf" accepted below.
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // The whole text must be read, so "90deg" gives nothing.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {
// The canonical form of a path as far as it exists (the rest appended), or the plain absolute path.
fs::path Canonical(const std::string& p) {
  std::error_code ec;
  fs::path result = fs::weakly_canonical(fs::absolute(fs::path(p), ec), ec);
  // On any filesystem error the input's lexical normal form is used, which may still be relative.
  if (ec) return fs::path(p).lexically_normal();
  return result;
}
}  // namespace

bool PathIsInside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.empty()) return false;
  const fs::path p = Canonical(path), f = Canonical(folder);
  auto pi = p.begin();
  // Each folder component must equal the path's component at the same place. For folder /a/b, the
  // path /a/bc/x fails at "bc", whereas a plain string prefix test would accept it.
  for (auto fi = f.begin(); fi != f.end(); ++fi) {
    if (fi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
    ++pi;
  }
  return true;
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return Canonical(a) == Canonical(b);
}

void MirrorRight(TDibGraphic& picture) {
  if (picture.IsEmpty()) return;
  const int w = picture.Width();
  for (int y = 0; y < picture.Height(); ++y) {
    uint8_t* row = picture.ScanLine(y);
    // Pixels are taken as three bytes each, so the picture must be true colour. Going up to w/2
    // includes the middle column, which for an odd width copies onto itself.
    for (int x = 0; x <= w / 2; ++x) std::copy_n(row + 3 * x, 3, row + 3 * (w - 1 - x));
  }
}

void MirrorDown(TDibGraphic& picture) {
  if (picture.IsEmpty()) return;
  const int h = picture.Height();
  const size_t bytes = static_cast<size_t>(picture.Width()) * 3;
  // Only width x 3 bytes of each row are copied, so any row padding is left as it was.
  for (int y = 0; y <= h / 2; ++y) std::copy_n(picture.ScanLine(y), bytes, picture.ScanLine(h - 1 - y));
}

std::unique_ptr<TDibGraphic> TrueColorCopy(const TDibGraphic& picture) {
  auto copy = std::make_unique<TDibGraphic>();
  if (picture.IsEmpty()) return copy;
  // A true-colour source is copied whole; other formats are converted without dithering or an
  // optimal palette.
  if (picture.ImageFormat() == ifTrueColor) {
    copy->Assign(&picture);
    return copy;
  }
  TImageFormatTransform transform;
  transform.ImageFormat = ifTrueColor;
  transform.OptimalPalette = false;
  transform.Dither = false;
  transform.ApplyOnDest(picture, *copy);
  return copy;
}

std::string ImageInfoText(const std::string& fileName, int width, int height, int bitCount) {
  std::string text;
  if (!fileName.empty()) text += fileName + "\n";
  text += "Dimensions: " + std::to_string(width) + "x" + std::to_string(height) + "\n";
  // A ".gif" name always reports 8 bits, whatever bitCount holds.
  if (LowerExtension(fileName) == ".gif")
    text += "Bit count: 8-bit";
  else
    text += "Bit count: " + std::to_string(bitCount);
  return text;
}

}  // namespace quorel
