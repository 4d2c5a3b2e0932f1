// The page plans of the print layouts and the thumbnail of a picture.
#include <gtest/gtest.h>

#include "imaging/printlayouts.h"

namespace quorel {
namespace {

// The 100-dpi Letter page the printing tests use (PW 725, PH 975) with a line height of 13.
TPageGeometry Page(int sw = 1024, int sh = 768, int pw = 725, int ph = 975, int l = 13) { return {pw, ph, sw, sh, l}; }

TEST(PrintRect, Table) {
  struct Case {
    int W, H, PW, PH, SW, SH;
    TRect r;
  } cases[] = {
      {1024, 768, 725, 975, 1024, 768, {0, 0, 725, 543}},    // a screen capture prints the page's width
      {1024, 768, 725, 400, 1024, 768, {0, 0, 534, 400}},    // held to the page's height
      {512, 384, 725, 975, 1024, 768, {0, 0, 362, 271}},     // half the screen, half the page
      {800, 1200, 725, 975, 800, 600, {0, 0, 724, 1087}},    // tall: may pass the page's height
      {100, 3000, 725, 975, 800, 600, {0, 0, 90, 2718}},    // tall and narrow
      {3000, 1, 725, 975, 1024, 768, {0, 0, 725, 1}},        // hairline across
      {1, 3000, 725, 975, 1024, 768, {0, 0, 1, 2124}},       // hairline down
      {1, 1, 725, 975, 1024, 768, {0, 0, 1, 1}},             // never below one printer pixel
      {0, 10, 725, 975, 1024, 768, {}},                      // no pixels: no rectangle
      {10, 0, 725, 975, 1024, 768, {}},
      {10, 10, 0, 975, 1024, 768, {}},                       // no page
      {10, 10, 725, 0, 1024, 768, {}},
      {10, 20, 725, 975, 0, 0, {0, 0, 725, 1451}},            // screen sizes count as at least 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPrintRect(c.W, c.H, c.PW, c.PH, c.SW, c.SH), c.r) << c.W << "x" << c.H << " page " << c.PW << "x"
                                                                  << c.PH << " screen " << c.SW << "x" << c.SH;
}

TEST(RegularPrintPlan, StripsAreTheirShareOfThePrintedHeight) {
  struct Case {
    int W, H, SW, SH;
    std::vector<TPrintPage> pages;
  } cases[] = {
      // w 724, h 1087 > 975: strips of trunc(1200 x 975 / 1087) = 1076 rows.
      {800, 1200, 800, 600, {{0, 1076, {0, 0, 724, 974}}, {1076, 124, {0, 0, 724, 112}}}},
      // The last strip is wider than high yet keeps its share of the height (63, not 47).
      {1200, 4000, 1920, 1080,
       {{0, 1937, {0, 0, 603, 974}}, {1937, 1937, {0, 0, 603, 974}}, {3874, 126, {0, 0, 603, 63}}}},
      // Fits: one page, centred.
      {400, 300, 1024, 768, {{0, 300, {221, 381, 504, 593}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanRegularPrint(c.W, c.H, 725, 975, c.SW, c.SH), c.pages) << c.W << "x" << c.H;
}

std::vector<TPictureSize> Sizes(std::initializer_list<TPictureSize> s) { return s; }

TEST(ManyToAPagePlan, FiveCapturesTwoToARow) {
  const TPrintPlan plan = PlanManyToAPage(std::vector<TPictureSize>(5, {400, 300}), Page());
  ASSERT_EQ(plan.pages.size(), 1u);
  EXPECT_TRUE(plan.refused.empty());
  const std::vector<TPlacedPicture> expected = {{0, {0, 0, 283, 212}},     {1, {333, 0, 616, 212}},
                                                {2, {0, 288, 283, 500}},   {3, {333, 288, 616, 500}},
                                                {4, {0, 576, 283, 788}}};
  EXPECT_EQ(plan.pages[0].pictures, expected);
  // Each name 10 pixels below its picture.
  ASSERT_EQ(plan.pages[0].names.size(), 5u);
  for (size_t k = 0; k < 5; ++k)
    EXPECT_EQ(plan.pages[0].names[k], (TPlacedName{expected[k].item, {expected[k].target.Left, expected[k].target.Bottom + 10}}));
}

TEST(ManyToAPagePlan, NextPictureTriesThePlaceTheLastDidNotFit) {
  // The full-width capture does not fit beside the first; the small one after it takes that place,
  // then the wide one starts the next row.
  const TPrintPlan plan = PlanManyToAPage(Sizes({{400, 300}, {1024, 768}, {400, 300}}), Page());
  ASSERT_EQ(plan.pages.size(), 1u);
  const std::vector<TPlacedPicture> expected = {
      {0, {0, 0, 283, 212}}, {2, {333, 0, 616, 212}}, {1, {0, 288, 725, 831}}};
  EXPECT_EQ(plan.pages[0].pictures, expected);
}

TEST(ManyToAPagePlan, FullPageContinuesOnTheNext) {
  // Three rows of two fit; the fourth row would pass the bottom.
  const TPrintPlan plan = PlanManyToAPage(std::vector<TPictureSize>(7, {400, 300}), Page());
  ASSERT_EQ(plan.pages.size(), 2u);
  EXPECT_EQ(plan.pages[0].pictures.size(), 6u);
  EXPECT_EQ(plan.pages[1].pictures, (std::vector<TPlacedPicture>{{6, {0, 0, 283, 212}}}));
}

TEST(ManyToAPagePlan, PictureThatCannotBePlacedIsRefusedAndTheRestPrint) {
  // 700 x 1400 prints 495 x 991: with its name line higher than the page. The empty picture is left out.
  const TPrintPlan plan = PlanManyToAPage(Sizes({{400, 300}, {700, 1400}, {0, 50}, {400, 300}}), Page());
  EXPECT_EQ(plan.refused, std::vector<int>{1});
  ASSERT_EQ(plan.pages.size(), 1u);
  EXPECT_EQ(plan.pages[0].pictures, (std::vector<TPlacedPicture>{{0, {0, 0, 283, 212}}, {3, {333, 0, 616, 212}}}));
  // Alone it makes no page at all; on no page nothing is planned.
  EXPECT_TRUE(PlanManyToAPage(Sizes({{700, 1400}}), Page()).pages.empty());
  EXPECT_TRUE(PlanManyToAPage(Sizes({{400, 300}}), Page(1024, 768, 0, 0)).pages.empty());
  // The largest picture that still fits: h + 10 + L = PH exactly.
  const TPrintPlan edge = PlanManyToAPage(Sizes({{100, 1}}), Page(1024, 768, 725, 24));
  EXPECT_TRUE(edge.refused.empty());
  EXPECT_EQ(edge.pages.size(), 1u);
}

TEST(ThumbnailSheetPlan, TwentyFourCellsToAPage) {
  // Cells print 113 x 84: 4 columns of 163, 6 rows of 147.
  const TPrintPlan full = PlanThumbnailSheet(24, Page());
  ASSERT_EQ(full.pages.size(), 1u) << "no blank page after a full one";
  ASSERT_EQ(full.pages[0].pictures.size(), 24u);
  for (int k = 0; k < 24; ++k) {
    const int x = (k % 4) * 163, y = (k / 4) * 147;
    EXPECT_EQ(full.pages[0].pictures[k], (TPlacedPicture{k, {x, y, x + 113, y + 84}})) << k;
    EXPECT_EQ(full.pages[0].names[k], (TPlacedName{k, {x, y + 94}})) << k;
  }
  const TPrintPlan more = PlanThumbnailSheet(25, Page());
  ASSERT_EQ(more.pages.size(), 2u);
  EXPECT_EQ(more.pages[1].pictures, (std::vector<TPlacedPicture>{{24, {0, 0, 113, 84}}}));
  EXPECT_TRUE(PlanThumbnailSheet(0, Page()).pages.empty());
}

TEST(ThumbnailSheetPlan, AtLeastOneColumnAndOneRow) {
  // A page narrower than a cell and its gap, and lower than a cell and its line: one cell a page.
  const TPrintPlan plan = PlanThumbnailSheet(3, Page(1024, 768, 120, 100));
  ASSERT_EQ(plan.pages.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(plan.pages[k].pictures, (std::vector<TPlacedPicture>{{k, {0, 0, 18, 13}}}));
}

TEST(CaptionPlan, LineAboveOrBelowHeldOnThePage) {
  struct Case {
    TPictureSize picture;
    int lineWidth;
    bool above;
    TRect rect;
    TPoint line;
  } cases[] = {
      {{400, 300}, 100, true, {221, 381, 504, 593}, {312, 348}},
      {{400, 300}, 100, false, {221, 381, 504, 593}, {312, 613}},
      {{400, 300}, 900, true, {221, 381, 504, 593}, {0, 348}},  // wider than the page: at the left edge
      // Tall: printed 724 x 1087, higher than the page; the line stays on it.
      {{800, 1200}, 100, true, {0, -56, 724, 1031}, {312, 0}},
      {{800, 1200}, 100, false, {0, -56, 724, 1031}, {312, 962}},
      {{0, 1200}, 100, false, {}, {}},
  };
  for (const Case& c : cases) {
    const TPageGeometry g = c.picture.width == 800 ? Page(800, 600) : Page();
    const TCaptionPlan plan = PlanCaption(c.picture, g, c.lineWidth, c.above);
    EXPECT_EQ(plan.picture, c.rect) << c.picture.width << "x" << c.picture.height << " above " << c.above;
    if (!c.rect.IsEmpty()) {
      EXPECT_EQ(plan.line, c.line) << c.picture.width << "x" << c.picture.height << " above " << c.above;
    }
  }
}

TEST(FitImageToThumb, SizeTable) {
  struct Case {
    int W, H, maxW, maxH, w, h;
  } cases[] = {
      {320, 240, 160, 120, 160, 120}, {400, 300, 160, 120, 160, 120},
      {300, 400, 160, 120, 90, 120},   // high: the full height
      {1000, 800, 160, 120, 150, 120}, // wide but not enough: stepped down
      {161, 120, 160, 120, 160, 119},
      {64, 3, 160, 120, 160, 8},       // 7.5 goes to the even 8
      {64, 5, 160, 120, 160, 12},      // 12.5 goes to the even 12
      {100, 100, 160, 120, 120, 120},  // square: the full height
      {10, 5, 160, 120, 160, 80},      // small pictures are enlarged
      {5000, 1, 160, 120, 160, 1},     // hairlines keep one pixel
      {1, 5000, 160, 120, 1, 120},
      {1, 1, 160, 120, 120, 120},
      {0, 10, 160, 120, 0, 0},
      {10, 10, 0, 120, 0, 0},
  };
  for (const Case& c : cases) {
    const TPictureSize s = ThumbSize(c.W, c.H, c.maxW, c.maxH);
    EXPECT_EQ(s.width, c.w) << c.W << "x" << c.H;
    EXPECT_EQ(s.height, c.h) << c.W << "x" << c.H;
  }
}

std::unique_ptr<TDibGraphic> Solid(int w, int h, TColor color) {
  auto g = std::make_unique<TDibGraphic>();
  g->NewImage(w, h, ifTrueColor, nullptr, 0, 0);
  TDibCanvas(*g).FillRect(Rect(0, 0, w, h), color);
  return g;
}

TEST(FitImageToThumb, ShrunkCopyLeavesThePictureAsItWas) {
  const auto picture = Solid(300, 400, RGB(200, 30, 40));
  const TColor red = picture->GetPixelColor(0, 0);  // as the picture stores it
  const auto thumb = FitImageToThumb(*picture, 160, 120);
  ASSERT_EQ(thumb->Width(), 90);
  ASSERT_EQ(thumb->Height(), 120);
  EXPECT_EQ(thumb->ImageFormat(), ifTrueColor);
  EXPECT_EQ(thumb->GetPixelColor(45, 60), red);
  EXPECT_EQ(picture->Width(), 300);
  EXPECT_TRUE(FitImageToThumb(TDibGraphic(), 160, 120)->IsEmpty());
}

TEST(ThumbCell, ThumbnailCentredOnWhiteAndFramedWhenPrinted) {
  const auto picture = Solid(300, 400, RGB(200, 30, 40));
  const TColor red = picture->GetPixelColor(0, 0);
  const auto cell = MakeThumbCell(*picture);
  ASSERT_EQ(cell->Width(), 160);
  ASSERT_EQ(cell->Height(), 120);
  // 90 wide: 35 white columns on each side.
  EXPECT_EQ(cell->GetPixelColor(34, 60), RGB(255, 255, 255));
  EXPECT_EQ(cell->GetPixelColor(35, 60), red);
  EXPECT_EQ(cell->GetPixelColor(124, 60), red);
  EXPECT_EQ(cell->GetPixelColor(125, 60), RGB(255, 255, 255));
  // A hairline keeps its row in the middle.
  const auto hairline = Solid(5000, 1, RGB(0, 0, 255));
  const auto line = MakeThumbCell(*hairline);
  EXPECT_EQ(line->GetPixelColor(80, 60), hairline->GetPixelColor(0, 0));
  EXPECT_EQ(line->GetPixelColor(80, 59), RGB(255, 255, 255));

  const auto framed = FramedThumb(*cell, 113, 84);
  ASSERT_EQ(framed->Width(), 113);
  ASSERT_EQ(framed->Height(), 84);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{2, 0}, std::pair{112, 0}, std::pair{0, 82}, std::pair{112, 82}})
    EXPECT_EQ(framed->GetPixelColor(x, y), RGB(0, 0, 0)) << x << "," << y;
  for (auto [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{112, 83}})
    EXPECT_EQ(framed->GetPixelColor(x, y), RGB(255, 255, 255)) << x << "," << y;
  EXPECT_EQ(framed->GetPixelColor(56, 42), red);
}

}  // namespace
}  // namespace quorel
