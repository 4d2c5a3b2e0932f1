#pragma once
// The banner control's sizes: the banner shapes the banner engine serves, each with its pixel size and
// the engine's code for it, and the choice of a shape (and of the 120 x 60 sidebar beside it) for the
// room a control is given. Plain arithmetic, no state.
#include <cstdint>

namespace quorel {

enum class TAdImageSize { ad468x60, ad120x60, ad120x90, ad234x60, ad125x125, ad88x31, sidebar120x60 };

struct TAdSizeInfo {
  int width;
  int height;
  int32_t code;  // the engine's size code
};

TAdSizeInfo AdSizeInfo(TAdImageSize size);

// The sidebar beside a banner.
inline constexpr int kAdSidebarWidth = 120;
inline constexpr int kAdSidebarHeight = 60;

struct TAdSizeChoice {
  TAdImageSize size;
  bool sidebar;
  bool operator==(const TAdSizeChoice&) const = default;
};

// The shape for a control given Width x Height: a sidebar child is always sidebar120x60; then by
// width and height from the smallest shape up, with a sidebar where the width leaves room for one.
TAdSizeChoice ChooseAdSize(int width, int height, bool isSidebarChild);

// The size a control takes for Size: the banner's size, widened by the sidebar's width and at least the
// sidebar's height when Sidebar is set.
struct TAdExtent {
  int width;
  int height;
  bool operator==(const TAdExtent&) const = default;
};
TAdExtent AdControlExtent(TAdImageSize size, bool sidebar);

}  // namespace quorel
