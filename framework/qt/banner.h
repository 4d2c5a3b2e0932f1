#pragma once
// The program's four banner pictures (468 x 60, compiled in as resources ":/banners/banner1.png" to
// "banner4.png"), shown in a label by the main window, the banner screen, the viewers and the editor.
class QLabel;

namespace quorel {

inline constexpr int kBannerCount = 4;

// Clears the label's picture and, for N = 1 to 4, shows banner N in it; any other N leaves it empty.
void LoadBanner(int n, QLabel* label);

}  // namespace quorel
