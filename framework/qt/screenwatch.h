#pragma once
// Keeps platform::DisplayInfo (colour depth, size, resolution of the primary screen) in step with the
// screens Qt reports: set once now and again whenever a screen is added, removed, resized or changes its
// resolution, or another screen becomes the primary one. Call once after the QApplication exists.
namespace quorel {

void WatchScreens();

}  // namespace quorel
