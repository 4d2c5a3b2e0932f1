/*
 * Supplies the main view's zoom box texts and percentages, the fit-to-window zoom, the status line
 * text and Send To captions. FitToWindowPercent builds a throwaway TImageViewModel and lays it out
 * at trial zooms, and its result depends only on that model's scroll-bar decisions.
 */
#include "app/core/mainview.h"

#include <algorithm>

#include "imaging/registry.h"

namespace quorel {

const std::array<std::string, kZoomBoxItems>& ZoomBoxTexts() {
  // Built once on first use; every later call returns the same array.
  static const std::array<std::string, kZoomBoxItems> texts = [] {
    std::array<std::string, kZoomBoxItems> t;
    t[0] = "Fit To Window";
    for (int i = 1; i < kZoomBoxItems; ++i) t[static_cast<size_t>(i)] = "View " + std::to_string(ZoomBoxPercent(i)) + "%";
    return t;
  }();
  return texts;
}

int ZoomBoxPercent(int index) {
  static constexpr int kFirst[] = {0, 10, 25, 50, 75, 100};
  // Index 0 (Fit To Window) and any index out of range give 0.
  if (index <= 0 || index >= kZoomBoxItems) return 0;
  if (index <= kZoomView100) return kFirst[index];
  // Past 100 the steps are 25: index kZoomView100 + 2 gives 150.
  return 100 + 25 * (index - kZoomView100);
}

int FitToWindowPercent(int pictureWidth, int pictureHeight, const TViewArea& area) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return 100;
  TImageViewModel model;
  model.SetPicture(pictureWidth, pictureHeight);
  model.SetArea(area);
  const auto fits = [&](int percent) {
    model.SetZoomPercent(static_cast<float>(percent));
    model.Layout();
    return !model.HorzBarVisible() && !model.VertBarVisible();
  };
  // Scroll bars only appear as the zoom grows, so the answer is found by bisection between 1 and a
  // zoom at which the picture is surely wider than the area.
  int lo = 1;
  if (!fits(lo)) return 1;
  // Example: an area 800 wide and a picture 400 wide give 100 * 801 / 400 + 1, so hi is 201. The
  // 1e9 cap keeps the value in int range.
  int hi = static_cast<int>(std::min(100.0 * (std::max(area.width, 0) + 1) / pictureWidth + 1.0, 1e9));
  hi = std::max(hi, lo + 1);
  // Invariant: lo fits and hi is taken not to fit, so the loop ends at the largest fitting
  // percent.
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  return lo;
}

std::string StatusLineText(const std::string& fileName, int width, int height, TImageFormat format) {
  std::string text = fileName + ", " + std::to_string(width) + "x" + std::to_string(height);
  // A GIF file name, matched case-insensitively, always gets "x256" whatever the format.
  if (LowerCase(ExtractFileExt(fileName)) == ".gif") return text + "x256";
  switch (format) {
    case ifBlackWhite: return text + ", 2 colors";
    case ifGray16: return text + ", 16 gray colors";
    case ifGray256: return text + ", 256 gray colors";
    case ifColor16: return text + ", 16 colors";
    case ifColor256: return text + ", 256 colors";
    case ifTrueColor: return text + ", High Color";
  }
  // A format outside the cases gives just the name and size.
  return text;
}

std::string SendToCaption(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Only ASCII letters are lowered, and the name is cut at the first ".desktop": "/x/Mail.Desktop"
  // gives "mail".
  const size_t cut = name.find(".desktop");
  return cut == std::string::npos ? name : name.substr(0, cut);
}

}  // namespace quorel
