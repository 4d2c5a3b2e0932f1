/*
 * Tests TImageViewModel, which lays out a picture inside a view area with two scroll bars. It
 * derives the zoom, the displayed size, which bars show, the centred origin and the scroll limits.
 * It also maps drag and rubber-band gestures between client, display and picture coordinates. Each
 * model is given its picture, area, mode and centring before Layout(), and the tests read the
 * results only after that call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/imageviewmodel.h"

using namespace quorel;

namespace {

// Thickness of both scroll bars; expected sizes below subtract it from the area, e.g. 400 - 17 =
// 383 client pixels beside a vertical bar.
constexpr int kBar = 17;

// Applies every input and then calls Layout() once, so the returned model already holds its zoom,
// display size and bars.
TImageViewModel Model(int pictureW, int pictureH, int areaW, int areaH, TZoomMode mode, bool centered = false) {
  TImageViewModel m;
  m.SetPicture(pictureW, pictureH);
  m.SetArea(TViewArea{areaW, areaH, kBar, kBar});
  m.SetZoomMode(mode);
  m.SetCentered(centered);
  m.Layout();
  return m;
}

// One expected layout: zoom is a percent, display sizes are the truncated pixel extents, and the
// flags say which bars show.
struct ZoomCase {
  const char* name;
  TZoomMode mode;
  int pictureW, pictureH, areaW, areaH;
  double zoom;
  int displayW, displayH;
  bool horzBar, vertBar;
};

TEST(ImageViewModel, ZoomModes) {
  // Traces: a 500 x 290 picture at 100% is wider than 400, so the horizontal bar leaves 283 rows,
  // and 290 then needs the vertical bar too. For 3 x 7 in full page, the height gives 300 / 7 =
  // 4285.7%, and 3 x 42.857 = 128.57 truncates to 128. For 200 x 155 fit width, 400 wide would be
  // 310 high and need the vertical bar, so the 383 width is used; 155 x 1.915 = 296.8 gives 296,
  // which fits in 300, so no bar is shown.
  const ZoomCase cases[] = {
      {"original, fits", zmOriginalSize, 300, 200, 400, 300, 100, 300, 200, false, false},
      {"original, too wide", zmOriginalSize, 500, 200, 400, 300, 100, 500, 200, true, false},
      {"original, the horizontal bar makes it too high", zmOriginalSize, 500, 290, 400, 300, 100, 500, 290, true, true},
      {"full page enlarges", zmFullPage, 100, 50, 400, 300, 400, 400, 200, false, false},
      {"full page, height decides", zmFullPage, 3, 7, 400, 300, 100.0 * 300 / 7, 128, 300, false, false},
      {"fit to page never enlarges", zmFitToPage, 100, 50, 400, 300, 100, 100, 50, false, false},
      {"fit to page shrinks", zmFitToPage, 800, 300, 400, 300, 50, 400, 150, false, false},
      {"fit width", zmFitWidth, 200, 100, 400, 300, 200, 400, 200, false, false},
      {"fit width beside the vertical bar", zmFitWidth, 200, 200, 400, 300, 191.5, 383, 383, false, true},
      {"fit width, narrower picture needs no bar", zmFitWidth, 200, 155, 400, 300, 191.5, 383, 296, false, false},
      {"fit height", zmFitHeight, 100, 100, 400, 300, 300, 300, 300, false, false},
      {"fit height, wide picture scrolls both ways", zmFitHeight, 200, 100, 400, 300, 300, 600, 300, true, true},
      {"fit width of a third", zmFitWidth, 3, 1, 800, 600, 100.0 * 800 / 3, 800, 266, false, false},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    TImageViewModel m = Model(c.pictureW, c.pictureH, c.areaW, c.areaH, c.mode);
    EXPECT_FLOAT_EQ(m.ZoomPercent(), static_cast<float>(c.zoom));
    EXPECT_EQ(m.DisplayWidth(), c.displayW);
    EXPECT_EQ(m.DisplayHeight(), c.displayH);
    EXPECT_EQ(m.HorzBarVisible(), c.horzBar);
    EXPECT_EQ(m.VertBarVisible(), c.vertBar);
  }
}

// Setting a percent switches the mode to zmPercent, and Layout() must run again before the new
// display size can be read.
TEST(ImageViewModel, PercentZoomTruncatesAndKeepsOnePixel) {
  TImageViewModel m = Model(300, 7, 400, 300, zmOriginalSize);
  ASSERT_TRUE(m.SetZoomPercent(33.3f));
  EXPECT_EQ(m.ZoomMode(), zmPercent);
  m.Layout();
  EXPECT_EQ(m.DisplayWidth(), 99);  // 300 x 0.333 = 99.9
  EXPECT_EQ(m.DisplayHeight(), 2);  // 7 x 0.333 = 2.33
  ASSERT_TRUE(m.SetZoomPercent(1.0f));
  m.Layout();
  EXPECT_EQ(m.DisplayWidth(), 3);
  EXPECT_EQ(m.DisplayHeight(), 1);  // 0.07 rounds down to 0 but a side is never less than 1
}

// Percents of 0.1 or less and negative ones are refused and leave the mode alone; 0.11 is
// accepted. A 0 x 0 picture refuses any percent, and its layout shows nothing and no bars.
TEST(ImageViewModel, ZoomPercentIgnoredWhenTooSmallOrEmpty) {
  TImageViewModel m = Model(100, 100, 400, 300, zmFitWidth);
  EXPECT_FALSE(m.SetZoomPercent(0.1f));
  EXPECT_EQ(m.ZoomMode(), zmFitWidth);
  EXPECT_FALSE(m.SetZoomPercent(-5.0f));
  EXPECT_TRUE(m.SetZoomPercent(0.11f));
  EXPECT_EQ(m.ZoomMode(), zmPercent);
  EXPECT_FLOAT_EQ(m.ZoomPercent(), 0.11f);

  TImageViewModel empty = Model(0, 0, 400, 300, zmOriginalSize);
  EXPECT_FALSE(empty.SetZoomPercent(50.0f));
  EXPECT_EQ(empty.ZoomMode(), zmOriginalSize);
  EXPECT_EQ(empty.DisplayWidth(), 0);
  EXPECT_FALSE(empty.HorzBarVisible());
  EXPECT_FALSE(empty.VertBarVisible());
}

// Layout() returns true only when the zoom differs from the last layout. Shrinking the area to 300
// wide turns fit width from 200% into 150%.
TEST(ImageViewModel, LayoutReportsAZoomChange) {
  TImageViewModel m = Model(200, 100, 400, 300, zmOriginalSize);
  EXPECT_FALSE(m.Layout());  // 100 stays 100
  m.SetZoomMode(zmFitWidth);
  EXPECT_TRUE(m.Layout());   // 100 becomes 200
  EXPECT_FALSE(m.Layout());  // and stays
  m.SetArea(TViewArea{300, 300, kBar, kBar});
  EXPECT_TRUE(m.Layout());  // the window shrank
}

// A hidden or tiny window and a picture far taller than wide: every mode ends at once with a display of
// at least one pixel and never beyond the cap, whatever the area.
TEST(ImageViewModel, DegenerateAreasAndPicturesStayBounded) {
  // Every combination of 5 modes, 4 areas (including empty and negative ones) and 4 picture sizes,
  // 80 layouts in all.
  const TZoomMode modes[] = {zmOriginalSize, zmFullPage, zmFitWidth, zmFitHeight, zmFitToPage};
  const TViewArea areas[] = {{0, 0, kBar, kBar}, {5, 3, kBar, kBar}, {-10, -10, kBar, kBar}, {800, 600, kBar, kBar}};
  const int sizes[][2] = {{1, 1}, {1, 1000000}, {1000000, 1}, {30000, 30000}};
  for (TZoomMode mode : modes)
    for (const TViewArea& area : areas)
      for (const auto& size : sizes) {
        TImageViewModel m;
        m.SetPicture(size[0], size[1]);
        m.SetArea(area);
        m.SetZoomMode(mode);
        m.Layout();
        EXPECT_GE(m.DisplayWidth(), 1);
        EXPECT_GE(m.DisplayHeight(), 1);
        EXPECT_LE(m.DisplayWidth(), kMaxDisplayExtent);
        EXPECT_LE(m.DisplayHeight(), kMaxDisplayExtent);
        EXPECT_GE(m.ClientWidth(), 0);
        EXPECT_GE(m.HorzMax(), 0);
        EXPECT_TRUE(std::isfinite(m.ZoomPercent()));
      }
  // Fitting a 1 x 1000000 strip to an 800-pixel width would display it 800 million pixels high: the
  // zoom is reduced so that the long side stays within the cap, keeping the proportions.
  TImageViewModel strip = Model(1, 1000000, 800, 600, zmFitWidth);
  EXPECT_EQ(strip.DisplayHeight(), kMaxDisplayExtent);
  EXPECT_EQ(strip.DisplayWidth(), 16);
  EXPECT_TRUE(strip.VertBarVisible());
}

TEST(ImageViewModel, CentredPictureSitsInTheMiddleOfTheClientArea) {
  TImageViewModel small = Model(100, 50, 400, 300, zmOriginalSize, true);
  // The origin is half the free space: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
  // ClientToDisplay subtracts it, so that client point is display pixel (0, 0).
  EXPECT_EQ(small.Origin(), (TPoint{150, 125}));
  // Too wide: left-aligned, and centred vertically in the height left above the horizontal bar.
  TImageViewModel wide = Model(500, 100, 400, 300, zmOriginalSize, true);
  EXPECT_EQ(wide.Origin(), (TPoint{0, (300 - kBar - 100) / 2}));
  TImageViewModel plain = Model(100, 50, 400, 300, zmOriginalSize, false);
  EXPECT_EQ(plain.Origin(), (TPoint{0, 0}));
  EXPECT_EQ(small.ClientToDisplay(TPoint{150, 125}), (TPoint{0, 0}));
  EXPECT_EQ(small.VisibleDisplayRect(), Rect(0, 0, 100, 50));
}

TEST(ImageViewModel, ScrollingIsClampedAndLayoutReturnsToTheTopLeft) {
  TImageViewModel m = Model(1000, 1000, 400, 300, zmOriginalSize);
  ASSERT_TRUE(m.HorzBarVisible() && m.VertBarVisible());
  // The scroll limit is the display extent minus the client extent left beside the other bar: 1000
  // - 383 = 617 across, 1000 - 283 = 717 down.
  EXPECT_EQ(m.HorzMax(), 1000 - (400 - kBar));
  EXPECT_EQ(m.VertMax(), 1000 - (300 - kBar));
  // Out-of-range positions clamp: 5000 becomes 617 and -3 becomes 0.
  m.SetScrollPos(5000, -3);
  EXPECT_EQ(m.HorzPos(), m.HorzMax());
  EXPECT_EQ(m.VertPos(), 0);
  m.SetScrollPos(10, 20);
  // The visible rectangle starts at the scroll position and spans the 383 x 283 client area.
  EXPECT_EQ(m.VisibleDisplayRect(), Rect(10, 20, 10 + 400 - kBar, 20 + 300 - kBar));
  m.Layout();
  EXPECT_EQ(m.HorzPos(), 0);
  EXPECT_EQ(m.VertPos(), 0);
}

TEST(ImageViewModel, DraggingKeepsThePressedPointUnderTheMouse) {
  TImageViewModel m = Model(1000, 1000, 400, 300, zmOriginalSize);
  const TPoint pressed{200, 150};
  // At scroll 0 the pressed display point is (200, 150). Each DragTo scrolls by that point minus
  // the new client point, e.g. 200 - 150 = 50 across for the first move.
  m.BeginDrag(m.ClientToDisplay(pressed));
  const TPoint moves[] = {{150, 100}, {120, 90}, {180, 140}, {10, 5}};
  for (TPoint client : moves) {
    m.DragTo(m.ClientToDisplay(client));
    EXPECT_EQ(m.ClientToDisplay(client), pressed);
  }
  // Beyond the picture's edge the scroll position stops at its limit.
  m.DragTo(m.ClientToDisplay(TPoint{390, 290}));
  // Client point (390, 290) would need a scroll of 200 - 390 = -190, which clamps to 0.
  EXPECT_EQ(m.HorzPos(), 0);
  EXPECT_EQ(m.VertPos(), 0);
  // Nothing to scroll: positions stay 0.
  TImageViewModel fits = Model(100, 100, 400, 300, zmOriginalSize);
  fits.BeginDrag(TPoint{50, 50});
  fits.DragTo(TPoint{10, 10});
  EXPECT_EQ(fits.HorzPos(), 0);
  EXPECT_EQ(fits.VertPos(), 0);
}

TEST(ImageViewModel, SelectionIsClampedOrderedAndMappedBackToThePicture) {
  struct Case {
    float zoom;
    TPoint press, move, release;
    TRect band, display, picture;
  };
  // A 400 x 300 picture at several zooms.
  const Case cases[] = {
      {100, {10, 20}, {60, 70}, {60, 70}, Rect(10, 20, 60, 70), Rect(10, 20, 60, 70), Rect(10, 20, 60, 70)},
      {50, {20, 30}, {500, -5}, {500, -5}, Rect(20, 0, 199, 30), Rect(20, 0, 200, 30), Rect(40, 0, 400, 60)},
      {200, {61, 71}, {10, 20}, {10, 20}, Rect(10, 20, 61, 71), Rect(10, 20, 61, 71), Rect(5, 10, 31, 36)},
      {33.3f, {66, 66}, {33, 33}, {33, 33}, Rect(33, 33, 66, 66), Rect(33, 33, 66, 66), Rect(99, 100, 199, 200)},
      {33.3f, {0, 0}, {900, 900}, {900, 900}, Rect(0, 0, 132, 98), Rect(0, 0, 133, 99), Rect(0, 0, 400, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    TImageViewModel m = Model(400, 300, 1000, 1000, zmOriginalSize);
    m.SetZoomPercent(c.zoom);
    m.Layout();
    m.BeginSelect(c.press);
    m.SelectTo(c.move);
    EXPECT_EQ(m.BandRect(), c.band);
    const TRect display = m.EndSelect(c.release);
    EXPECT_EQ(display, c.display);
    EXPECT_EQ(m.DisplayRectToPicture(display), c.picture);
  }
}

TEST(ImageViewModel, SelectionThinnerThanAPixelIsEmpty) {
  TImageViewModel m = Model(400, 300, 1000, 1000, zmOriginalSize);
  m.BeginSelect(TPoint{10, 10});
  // A press and release at one point, or one with zero height, gives an empty rectangle.
  EXPECT_TRUE(m.EndSelect(TPoint{10, 10}).IsEmpty());
  m.BeginSelect(TPoint{10, 10});
  EXPECT_TRUE(m.EndSelect(TPoint{80, 10}).IsEmpty());
  // With no new BeginSelect, the earlier press at (10, 10) is still the anchor, so this spans one
  // pixel.
  EXPECT_FALSE(m.EndSelect(TPoint{11, 11}).IsEmpty());
}

}  // namespace
