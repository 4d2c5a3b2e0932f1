/*
 * Gives each banner shape its pixel size and engine code, picks a shape and sidebar for the room a
 * control is given, and works out the size a control then takes. The choice runs through width and
 * height thresholds from the smallest shape up.
 */
#include "app/core/adsizes.h"

#include <algorithm>

namespace quorel {

TAdSizeInfo AdSizeInfo(TAdImageSize size) {
  switch (size) {
    case TAdImageSize::ad468x60: return {468, 60, 1};
    case TAdImageSize::ad120x60: return {120, 60, 9};
    case TAdImageSize::ad120x90: return {120, 90, 8};
    case TAdImageSize::ad234x60: return {234, 60, 6};
    case TAdImageSize::ad125x125: return {125, 125, 7};
    case TAdImageSize::ad88x31: return {88, 31, 10};
    case TAdImageSize::sidebar120x60: return {120, 60, 20};
  }
  // Reached only for a value outside the enumerators; it falls back to the same answer as
  // ad468x60.
  return {468, 60, 1};
}

TAdSizeChoice ChooseAdSize(int width, int height, bool isSidebarChild) {
  using enum TAdImageSize;
  if (isSidebarChild) return {sidebar120x60, false};
  if (width < 104 || height < 20) return {ad88x31, false};
  if (width < 180 && height < 75) return {ad120x60, false};
  if (width < 180 && height < 115) return {ad120x90, false};
  if (width < 180) return {ad125x125, false};
  // A control 200 wide and 50 high passes every earlier test and gets ad120x60 with a sidebar, so
  // AdControlExtent gives it 240 x 60.
  if (width < 240) return {ad120x60, true};
  if (width < 330) return {ad234x60, false};
  if (width < 411) return {ad234x60, true};
  if (width < 528) return {ad468x60, false};
  return {ad468x60, true};
}

TAdExtent AdControlExtent(TAdImageSize size, bool sidebar) {
  const TAdSizeInfo info = AdSizeInfo(size);
  if (!sidebar) return {info.width, info.height};
  // ad234x60 with a sidebar takes 354 x 60; ad125x125 with one would take 245 x 125, keeping the
  // taller banner height.
  return {info.width + kAdSidebarWidth, std::max(info.height, kAdSidebarHeight)};
}

}  // namespace quorel
