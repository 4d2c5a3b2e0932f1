// The editor's arithmetic: undo store and change count, selection at a zoom, resize fit and numbers,
// save types, colour reduction by display, the typed rotation angle, path tests and mirroring.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "editor/core/editstate.h"
#include "support/testdirs.h"

namespace quorel {
namespace {

// A one-row picture whose width serves as a tag, so undo steps can be told apart by Width().
std::unique_ptr<TDibGraphic> Picture(int width) {
  auto p = std::make_unique<TDibGraphic>();
  p->NewImage(width, 1, ifTrueColor, nullptr, 0, 0);
  return p;
}

TEST(UndoStore, SixChangesKeepFiveNewestAndDropOldest) {
  TUndoStore store;
  TChangeCount changes;
  for (int i = 1; i <= 6; ++i) {
    // Push takes ownership and hands back the step it pushed out: null for the first five, then
    // the width-1 picture.
    std::unique_ptr<TDibGraphic> dropped = store.Push(Picture(i));
    // Only the sixth step drops one: the oldest, handed back.
    EXPECT_EQ(dropped ? dropped->Width() : 0, i == 6 ? 1 : 0);
    changes.Changed();
  }
  EXPECT_EQ(store.Count(), 5);
  int undone = 0;
  // Steps come back newest first, widths 6 down to 2; width 1 was dropped on the sixth push.
  for (int expected = 6; expected >= 2; --expected) {
    auto step = store.Pop();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->Width(), expected);
    changes.Undone();
    ++undone;
  }
  EXPECT_EQ(undone, 5);
  EXPECT_FALSE(store.Pop());
  // Five undos of six changes leave the picture changed.
  EXPECT_EQ(changes.Count(), 1);
  EXPECT_TRUE(changes.Modified());
}

TEST(ChangeCount, ModifiedAgainAfterSaveThenUndo) {
  TChangeCount c;
  EXPECT_FALSE(c.Modified());
  // Modified compares the count with the mark saved by MarkSaved: two changes give 2, saved at 2;
  // an undo gives 1, which is modified; a further change returns to 2, which is unmodified again.
  c.Changed();
  c.Changed();
  c.MarkSaved();
  EXPECT_FALSE(c.Modified());
  c.Undone();
  EXPECT_TRUE(c.Modified());
  c.Changed();
  EXPECT_FALSE(c.Modified());
}

TEST(Zoom, ItemsAndPercents) {
  EXPECT_EQ(ZoomItemText(0), "View 10%");
  EXPECT_EQ(ZoomItemText(4), "View 100% (Actual Size)");
  EXPECT_EQ(ZoomItemText(5), "View 125%");
  EXPECT_EQ(ZoomItemText(20), "View 500%");
  EXPECT_EQ(ZoomPercentOfItem(3), 75);
  // Items past the end, such as 99, give the last item's 500 %.
  EXPECT_EQ(ZoomPercentOfItem(99), 500);
}

TEST(Selection, BroughtToPicturePixelsAndClamped) {
  struct Case {
    TRect view;
    int percent;
    TRect expected;
  } cases[] = {
      {{20, 40, 100, 90}, 200, {10, 20, 50, 45}},       // crop at 200 %
      {{10, 10, 30, 30}, 100, {10, 10, 30, 30}},
      {{5, 5, 15, 15}, 50, {10, 10, 30, 30}},
      {{1, 3, 5, 7}, 200, {0, 2, 2, 4}},                // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
      {{100, 100, 10, 10}, 100, {10, 10, 64, 48}},       // drawn backwards, clamped to 64 x 48
      {{-20, -5, 30, 30}, 100, {0, 0, 30, 30}},
      {{300, 300, 400, 400}, 100, {64, 48, 64, 48}},     // wholly outside: empty
  };
  // Each view rectangle is divided by percent / 100, rounded half to even, put in order and
  // clamped to the 64 x 48 picture: at 200 %, {20, 40, 100, 90} becomes {10, 20, 50, 45}, and at
  // 50 % a 5 becomes 10.
  for (const Case& c : cases) EXPECT_EQ(SelectionInPicture(c.view, c.percent, 64, 48), c.expected) << c.percent;
}

TEST(Resize, FitTableMatchesStepDownLoop) {
  // The step-down loop as written in the dialog's rules, for comparison.
  auto loop = [](int w, int h, int nw, int nh) {
    int dw = nw, dh = nh;
    if (w > h) {
      const double ratio = double(h) / w;
      do {
        dh = int(std::nearbyint(dw * ratio));
        if (dh > nh) --dw;
      } while (dh > nh);
    } else {
      const double ratio = double(w) / h;
      do {
        dw = int(std::nearbyint(dh * ratio));
        if (dw > nw) --dh;
      } while (dw > nw);
    }
    return TSize{dw, dh};
  };
  // 400 x 200 into 300 x 300 has ratio 0.5, so 300 gives 150, which fits; 200 x 400 into 300 x 100
  // gives a height of 100 and a width of 50; without the proportional flag the requested size is
  // returned as it is.
  EXPECT_EQ(ResizeTarget(400, 200, 300, 300, true), (TSize{300, 150}));
  EXPECT_EQ(ResizeTarget(200, 400, 300, 100, true), (TSize{50, 100}));
  EXPECT_EQ(ResizeTarget(400, 200, 640, 480, false), (TSize{640, 480}));
  // 7 x 7 x 5 x 5, or 1225 size pairs.
  for (int w : {1, 3, 7, 100, 333, 1920, 4000})
    for (int h : {1, 2, 9, 100, 250, 1080, 3000})
      for (int nw : {1, 5, 64, 640, 1000})
        for (int nh : {1, 3, 48, 480, 999}) {
          const TSize want = loop(w, h, nw, nh);
          const TSize got = ResizeTarget(w, h, nw, nh, true);
          // The loop can reach a zero side for very flat pictures; ours keeps one pixel.
          EXPECT_EQ(got, (TSize{std::max(1, want.Width), std::max(1, want.Height)})) << w << "x" << h << " -> " << nw << "x" << nh;
        }
}

TEST(Resize, SidesAreWholeNumbersUpTo16384) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"1", 1}, {"640", 640}, {"16384", 16384}, {"16385", std::nullopt}, {"0", std::nullopt},
      {"", std::nullopt}, {"-5", std::nullopt}, {"12a", std::nullopt}, {" 5", std::nullopt},
      {"99999999999", std::nullopt}};
  // Only plain digits giving 1 to 16384 are accepted; a sign, a leading space, a letter, an empty
  // string, zero or a number beyond the int range gives no value.
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseResizeSide(text), want) << text;
  // 300 x 200 / 400 gives 150; 1 x 1 / 1000 would round to 0, but the result is kept at least 1.
  EXPECT_EQ(ProportionalSide(300, 400, 200), 150);
  EXPECT_EQ(ProportionalSide(1, 1000, 1), 1);
}

TEST(SaveTypes, ByExtension) {
  const std::pair<const char*, int> cases[] = {{"/a/b.BMP", 1}, {"x.gif", 2}, {"/p.q/pic1.jpg", 3}, {"a.pcx", 4},
                                               {"a.png", 5},    {"a.tga", 6}, {"a.TIF", 7},          {"a.jpeg", 0},
                                               {"noext", 0},    {"/d.png/x", 0}};
  // Indices 1 to 7 stand for bmp, gif, jpg, pcx, png, tga and tif, matched without regard to case;
  // .jpeg, no extension, or a dot only in a folder name (as in /d.png/x) gives 0.
  for (const auto& [path, index] : cases) EXPECT_EQ(SaveFilterIndexOf(path), index) << path;
  // Only the last suffix is replaced, with the lower-case extension of the index; a name without
  // one gets it appended, and an empty name stays empty.
  EXPECT_EQ(ReplaceExtension("pic1.bmp", 3), "pic1.jpg");
  EXPECT_EQ(ReplaceExtension("My.Shot.PNG", 7), "My.Shot.tif");
  EXPECT_EQ(ReplaceExtension("name", 5), "name.png");
  EXPECT_EQ(ReplaceExtension("", 5), "");
}

TEST(ReduceColors, TargetByDisplayAndExtension) {
  // The trailing space in the display text is tolerated. For 256 colours a jpg, in any case, gets
  // grey instead of a palette; 16 colours has no target for jpg, and true colour has none at all.
  EXPECT_EQ(ReduceTargetFor(".bmp", "256 Colors "), ifColor256);
  EXPECT_EQ(ReduceTargetFor(".JPG", "256 Colors"), ifGray256);
  EXPECT_EQ(ReduceTargetFor(".png", "16 Colors"), ifColor16);
  EXPECT_EQ(ReduceTargetFor(".jpg", "16 Colors"), std::nullopt);
  EXPECT_EQ(ReduceTargetFor(".png", "True Color (24 Bit)"), std::nullopt);
}

TEST(RotationAngle, NumbersWithPointOrComma) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"45", 45.0}, {"-30.5", -30.5}, {"12,25", 12.25}, {" 90 ", 90.0}, {"+1e1", 10.0},
      {"abc", std::nullopt}, {"", std::nullopt}, {"1.2.3", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"1e400", std::nullopt}, {"0x10", std::nullopt}};
  // Accepts a point or a comma as the decimal mark, surrounding spaces, a sign and an exponent;
  // hex, inf, nan and values overflowing a double give no value.
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseAngle(text), want) << text;
}

// Containment goes by whole path components after .. and links are resolved, and case is kept, so
// quorel2 is not inside quorel, Quorel is not quorel, and an empty root contains nothing.
TEST(Paths, InsideByWholeComponentsCaseKept) {
  TTempDir dir;
  const std::string root = dir.path;
  std::filesystem::create_directories(root + "/quorel");
  std::filesystem::create_directories(root + "/quorel2");
  std::filesystem::create_symlink(root + "/quorel", root + "/link");
  EXPECT_TRUE(PathIsInside(root + "/quorel/pic1.bmp", root + "/quorel"));
  EXPECT_TRUE(PathIsInside(root + "/quorel/../quorel/x.png", root + "/quorel/"));
  EXPECT_TRUE(PathIsInside(root + "/link/x.png", root + "/quorel"));
  EXPECT_FALSE(PathIsInside(root + "/quorel2/pic1.bmp", root + "/quorel"));
  EXPECT_FALSE(PathIsInside(root + "/Quorel/pic1.bmp", root + "/quorel"));
  EXPECT_FALSE(PathIsInside(root + "/x.png", ""));
  EXPECT_TRUE(SamePath(root + "/link/a.png", root + "/quorel/a.png"));
  EXPECT_FALSE(SamePath(root + "/quorel/A.png", root + "/quorel/a.png"));
}

TEST(Mirror, RightAndDownOnOddAndEvenSizes) {
  for (int w : {1, 4, 5})
    for (int h : {1, 4, 5}) {
      TDibGraphic p;
      p.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.SetPixelColor(x, y, TColor(uint32_t(y * 16 + x)));
      TDibGraphic right, down;
      right.Assign(&p);
      down.Assign(&p);
      MirrorRight(right);
      MirrorDown(down);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Mirroring copies the first half over the second: for w = 5 the columns read 0, 1, 2,
          // 1, 0, and for w = 4 they read 0, 1, 1, 0.
          const int sx = x <= (w - 1) / 2 ? x : w - 1 - x;
          const int sy = y <= (h - 1) / 2 ? y : h - 1 - y;
          EXPECT_EQ(uint32_t(right.GetPixelColor(x, y)), uint32_t(y * 16 + sx));
          EXPECT_EQ(uint32_t(down.GetPixelColor(x, y)), uint32_t(sy * 16 + x));
        }
    }
}

TEST(ImageInfo, Texts) {
  // With a .gif path a bit count of 24 is reported as 8-bit; with an empty path the path line is
  // left out and the count is shown as given.
  EXPECT_EQ(ImageInfoText("/a/pic1.gif", 10, 20, 24), "/a/pic1.gif\nDimensions: 10x20\nBit count: 8-bit");
  EXPECT_EQ(ImageInfoText("", 3, 4, 24), "Dimensions: 3x4\nBit count: 24");
}

}  // namespace
}  // namespace quorel
