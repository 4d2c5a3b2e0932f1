/*
 * Turns a colour depth into a colour count and a caption; the screen versions read the depth from
 * the shared display info.
 */
#include "framework/screencolors.h"

#include <limits>

#include "framework/exceptions.h"
#include "platform/displayinfo.h"

namespace quorel {

int64_t ColorCountForDepth(int bits) {
  if (bits <= 0) return 1;
  // Shifting 1 by 63 or more would overflow a signed 64-bit value, so the largest value is
  // returned from 63 bits on. 8 bits gives 256.
  if (bits >= 63) return std::numeric_limits<int64_t>::max();
  return int64_t{1} << bits;
}

std::string ColorDepthText(int bits) {
  std::string s = Format("%lld Colors ", static_cast<long long>(ColorCountForDepth(bits)));
  switch (bits) {
    case 1: s += "MonoChrome"; break;
    case 16: s += "HiColor (16 Bit)"; break;
    case 24: s += "TrueColor (24 Bit)"; break;
    case 32: s += "TrueColor (32 Bit)"; break;
    case 64: s += "UltraColor (64 Bit)"; break;
    default: break;
  }
  return s;
}

int64_t GetScreenColorCount() { return ColorCountForDepth(platform::GetDisplayInfo().colorDepth); }

std::string GetColorDepthText() { return ColorDepthText(platform::GetDisplayInfo().colorDepth); }

}  // namespace quorel
