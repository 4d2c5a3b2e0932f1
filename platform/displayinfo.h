#pragma once
// What the program needs to know about the primary screen: its size in pixels, its resolution in dots
// per inch, its colour depth and whether it works through a palette. The program sets it at start-up and
// again whenever screens change; tests set the values they need. Reads are safe from any thread.
namespace quorel::platform {

struct DisplayInfo {
  int pixelsPerInchX = 96;
  int pixelsPerInchY = 96;
  int colorDepth = 24;      // bits per pixel of the screen
  bool hasPalette = false;  // true on 8-bit (or lower) palette displays
  int width = 1024;         // pixels
  int height = 768;
};

DisplayInfo GetDisplayInfo();
void SetDisplayInfo(const DisplayInfo& info);

}  // namespace quorel::platform
