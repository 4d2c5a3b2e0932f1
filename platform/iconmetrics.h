#pragma once
// Icons as the desktop makes them: the system icon size (32 x 32 unless a test or the program sets
// another), and an icon file made from a colour bitmap and its mask, as creating an icon from the two
// and saving it does.
#include <cstdint>
#include <vector>

namespace quorel::platform {

struct IconMetrics {
  int width = 32;   // SM_CXICON
  int height = 32;  // SM_CYICON
};

IconMetrics GetIconMetrics();
void SetIconMetrics(const IconMetrics& metrics);

// An icon file holding one image of Width x Height (1-256). ColorBits are bottom-up 24-bit rows padded to
// four bytes (blue, green, red); MaskBits bottom-up 1-bit rows padded to four bytes, 1 where the icon is
// transparent.
std::vector<uint8_t> MakeIconFile(int width, int height, const uint8_t* colorBits, const uint8_t* maskBits);

}  // namespace quorel::platform
