#include <gtest/gtest.h>

#include "app/core/mainview.h"

using namespace quorel;

TEST(MainView, ZoomBoxItemsAndTheirPercents) {
  const auto& texts = ZoomBoxTexts();
  EXPECT_EQ(texts[0], "Fit To Window");
  EXPECT_EQ(texts[1], "View 10%");
  EXPECT_EQ(texts[4], "View 75%");
  EXPECT_EQ(texts[5], "View 100%");
  EXPECT_EQ(texts[6], "View 125%");
  EXPECT_EQ(texts[21], "View 500%");
  EXPECT_EQ(ZoomBoxPercent(0), 0);
  EXPECT_EQ(ZoomBoxPercent(3), 50);
  EXPECT_EQ(ZoomBoxPercent(7), 150);
  EXPECT_EQ(ZoomBoxPercent(22), 0);
}

// "Fit To Window" against a plain scan of every whole percent through the view model: the answer is
// the largest zoom without scroll bars, and the next one up shows a bar.
TEST(MainView, FitToWindowIsTheLargestZoomWithoutBars) {
  struct Case {
    int w, h;
    TViewArea area;
  };
  const Case cases[] = {
      {2000, 1000, {400, 300, 17, 17}},   // shrink, landscape
      {100, 300, {400, 350, 17, 17}},     // grow, portrait
      {300, 100, {400, 350, 17, 17}},     // grow, landscape
      {100000, 1, {400, 300, 17, 17}},    // even 1 % shows a bar: 1
      {1, 1, {37, 20, 17, 17}},           // a dot grows to the shorter side
      {400, 300, {400, 300, 17, 17}},     // fits exactly at 100
      {640, 480, {0, 0, 17, 17}},         // no room at all: 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TImageViewModel model;
    model.SetPicture(c.w, c.h);
    model.SetArea(c.area);
    int best = 1;
    for (int z = 1; z <= 5000; ++z) {
      model.SetZoomPercent(static_cast<float>(z));
      model.Layout();
      if (!model.HorzBarVisible() && !model.VertBarVisible()) best = z;
    }
    EXPECT_EQ(FitToWindowPercent(c.w, c.h, c.area), best);
  }
}

TEST(MainView, StatusLineNamesSizeAndColours) {
  struct Case {
    const char* file;
    TImageFormat format;
    const char* text;
  };
  const Case cases[] = {
      {"/w/quorel/pic1.gif", ifTrueColor, "/w/quorel/pic1.gif, 640x480x256"},
      {"/w/quorel/PIC1.GIF", ifBlackWhite, "/w/quorel/PIC1.GIF, 640x480x256"},
      {"/w/quorel/pic1.bmp", ifTrueColor, "/w/quorel/pic1.bmp, 640x480, High Color"},
      {"/w/pic.png", ifBlackWhite, "/w/pic.png, 640x480, 2 colors"},
      {"/w/pic.tif", ifGray16, "/w/pic.tif, 640x480, 16 gray colors"},
      {"/w/pic.tif", ifGray256, "/w/pic.tif, 640x480, 256 gray colors"},
      {"/w/pic.pcx", ifColor16, "/w/pic.pcx, 640x480, 16 colors"},
      {"/w/pic.gif.png", ifColor256, "/w/pic.gif.png, 640x480, 256 colors"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusLineText(c.file, 640, 480, c.format), c.text);
}

TEST(MainView, SendToCaptions) {
  EXPECT_EQ(SendToCaption("/s/Mail Client.desktop"), "mail client");
  EXPECT_EQ(SendToCaption("/s/GIMP.Desktop"), "gimp");  // the cut is made on the lower-cased name
  EXPECT_EQ(SendToCaption("/s/ÄBC.desktop"), "Äbc");           // only A to Z change
  EXPECT_EQ(SendToCaption("/s/readme"), "readme");
  EXPECT_EQ(SendToCaption("/s/a.desktop.desktop"), "a");
}
