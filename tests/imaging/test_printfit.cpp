// The page-fit rule against its step-down loop, and the page plan of the regular print.
#include <gtest/gtest.h>

#include "imaging/printfit.h"

namespace quorel {
namespace {

// The rule as a loop that steps the free side down one pixel at a time.
TRect LoopRect(int W, int H, int PW, int PH, int SW, int SH) {
  int w, h;
  if (H > W) {
    h = int(PW * 0.75 * (double(H) / SH));
    for (w = int(h * (double(W) / H)); w > PW; w = int(h * (double(W) / H))) --h;
  } else {
    w = std::min(PW, int(PW * (double(W) / SW)));
    for (h = int(w * (double(H) / W)); h > PH; h = int(w * (double(H) / W))) --w;
  }
  return TRect{0, 0, std::max(1, w), std::max(1, h)};
}

TEST(PrintFit, MatchesTheStepDownLoop) {
  for (int W : {1, 3, 200, 800, 1024, 1920, 5000})
    for (int H : {1, 2, 150, 600, 1200, 4000, 30000})
      for (auto [PW, PH] : {std::pair{4800, 6600}, std::pair{100, 50}, std::pair{595, 842}})
        EXPECT_EQ(GetPrintRect(W, H, PW, PH, 800, 600), LoopRect(W, H, PW, PH, 800, 600)) << W << "x" << H << " on "
                                                                                        << PW << "x" << PH;
}

TEST(PrintFit, FittingPictureIsOneCentredPageAndTallOneStrips) {
  // 400 x 300 on an 800 x 600 screen, page 4800 x 6600: half the page wide, centred.
  const auto one = PlanRegularPrint(400, 300, 4800, 6600, 800, 600);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (TPrintPage{0, 300, TRect{1200, 2400, 3600, 4200}}));
  // 800 x 1200: h = 4800 x 0.75 x 2 = 7200 > 6600: strips of trunc(1200 x 6600 / 7200) = 1100 rows.
  const auto strips = PlanRegularPrint(800, 1200, 4800, 6600, 800, 600);
  ASSERT_EQ(strips.size(), 2u);
  EXPECT_EQ(strips[0].FirstRow, 0);
  EXPECT_EQ(strips[0].Rows, 1100);
  EXPECT_EQ(strips[1].FirstRow, 1100);
  EXPECT_EQ(strips[1].Rows, 100);
  for (const TPrintPage& p : strips) {
    EXPECT_EQ(p.Target.Left, 0);
    EXPECT_EQ(p.Target.Width(), 4800);
    EXPECT_LE(p.Target.Bottom, 6600);
  }
  EXPECT_TRUE(PlanRegularPrint(0, 10, 4800, 6600, 800, 600).empty());
}

}  // namespace
}  // namespace quorel
