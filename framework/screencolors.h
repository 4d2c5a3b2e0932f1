#pragma once
// The screen's colour count and its text, from the display's colour depth (platform::DisplayInfo; on X
// there is one plane, so the bits per pixel are the depth). Callers compare the count with 256 to know
// whether the display works through a palette.
#include <cstdint>
#include <string>

namespace quorel {

// 2 to the power of Bits (1 for 0 or less; the largest 64-bit count from 63 bits on).
int64_t ColorCountForDepth(int bits);
// "<count> Colors " followed by "MonoChrome" (1 bit), "HiColor (16 Bit)", "TrueColor (24 Bit)",
// "TrueColor (32 Bit)", "UltraColor (64 Bit)", or nothing for other depths ("256 Colors " for 8 bits).
std::string ColorDepthText(int bits);

// The same for the screen.
int64_t GetScreenColorCount();
std::string GetColorDepthText();

}  // namespace quorel
