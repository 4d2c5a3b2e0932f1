// Screen grabs from a real X server equal ImageMagick's copy of the same screen, on 24-, 16- and 8-bit
// displays, through shared memory and without it; off-screen parts are black; the cursor is drawn in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/cursorimage.h"
#include "platform/x11/x11screengrabber.h"
#include "platform/x11/x11session.h"
#include "support/testdirs.h"
#include "support/xserver.h"
#include "x11testing.h"

using namespace quorel;
using namespace quorel::platform;
using quorel::testing::Crop;
using quorel::testing::GrabRgb;
using quorel::testing::ImportRoot;

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A display showing a known picture on the root window and a second one in a window of its own.
struct Scene {
  std::unique_ptr<TXServer> server;
  TTempDir dir;
  bool ready = false;

  explicit Scene(const std::string& depth, const std::vector<std::string>& extra = {}) {
    server = std::make_unique<TXServer>(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x" + depth, extra);
    if (!server->Running()) return;
    WriteFileBytes(dir.File("root.ppm"), MakePpm(PatternImage(kWidth, kHeight, 200, 7)));
    WriteFileBytes(dir.File("window.ppm"), MakePpm(PatternImage(120, 90, 50, 3)));
    // display sets the root's background and ends (with status 1 even when it worked).
    RunProgram({"display", "-window", "root", dir.File("root.ppm")});
    server->Spawn({"display", "-title", "helper", "-geometry", "+40+30", dir.File("window.ppm")});
    if (!server->WaitForWindow("helper")) return;
    // The window is mapped; give it a moment to paint its picture.
    usleep(300000);
    ready = true;
  }
};

struct GrabCase {
  const char* name;
  const char* depth;
  bool useShm;
  bool withoutShmExtension;
};
void PrintTo(const GrabCase& c, std::ostream* os) { *os << c.name; }

class X11GrabMatchesImport : public ::testing::TestWithParam<GrabCase> {};

TEST_P(X11GrabMatchesImport, RootGrabEqualsImportAndEdgesAreBlack) {
  const GrabCase& c = GetParam();
  Scene scene(c.depth, c.withoutShmExtension ? std::vector<std::string>{"-extension", "MIT-SHM"}
                                             : std::vector<std::string>{});
  ASSERT_TRUE(scene.ready);
  quorel::testing::CoreApp();
  auto session = X11Session::Open(scene.server->Display());
  EXPECT_EQ(session->HasShm(), !c.withoutShmExtension);
  X11ScreenGrabber grabber(*session);
  grabber.SetUseShm(c.useShm);
  EXPECT_EQ(grabber.ScreenRect(), (Rect{0, 0, kWidth, kHeight}));

  TRgbImage theirs;
  ASSERT_TRUE(ImportRoot(&theirs));
  bool ok = false;
  const TRgbImage ours = GrabRgb(grabber, {0, 0, kWidth, kHeight}, false, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(FirstDifference(ours, theirs), "");

  // A rectangle over the top-left corner: import's crop inside, black outside.
  const Rect corner{-10, -7, 50, 40};
  const TRgbImage edge = GrabRgb(grabber, corner, false, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(FirstDifference(Crop(edge, 10, 7, 50, 40), Crop(theirs, 0, 0, 50, 40)), "");
  for (int y = 0; y < edge.height; ++y) {
    for (int x = 0; x < edge.width; ++x) {
      if (x < 10 || y < 7) {
        ASSERT_EQ(edge.At(x, y)[0] | edge.At(x, y)[1] | edge.At(x, y)[2], 0) << x << "," << y;
      }
    }
  }

  // A rectangle past the bottom-right corner, and one wholly off the screen.
  const TRgbImage far = GrabRgb(grabber, {kWidth - 5, kHeight - 5, kWidth + 5, kHeight + 5}, false, &ok);
  EXPECT_EQ(FirstDifference(Crop(far, 0, 0, 5, 5), Crop(theirs, kWidth - 5, kHeight - 5, 5, 5)), "");
  EXPECT_EQ(far.At(7, 7)[0] | far.At(7, 7)[1] | far.At(9, 2)[2], 0);
  const TRgbImage off = GrabRgb(grabber, {-100, -100, -90, -90}, false, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(FirstDifference(off, TRgbImage{10, 10, std::vector<uint8_t>(300, 0)}), "");
}

INSTANTIATE_TEST_SUITE_P(Displays, X11GrabMatchesImport,
                         ::testing::Values(GrabCase{"Depth24Shm", "24", true, false},
                                           GrabCase{"Depth24Plain", "24", false, false},
                                           GrabCase{"Depth24NoShmExtension", "24", true, true},
                                           GrabCase{"Depth16Shm", "16", true, false},
                                           GrabCase{"Depth16Plain", "16", false, false},
                                           GrabCase{"Depth8Shm", "8", true, false},
                                           GrabCase{"Depth8Plain", "8", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pixels of A and B that differ lie inside Box (x, y, w, h); at least one does.
void ExpectDifferencesOnlyInside(const TRgbImage& a, const TRgbImage& b, const Rect& box) {
  int inside = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) {
        ASSERT_TRUE(box.Contains({x, y})) << x << "," << y;
        ++inside;
      }
    }
  }
  EXPECT_GT(inside, 0);
}

TEST(X11GrabCursor, CursorChangesOnlyItsOwnBox) {
  Scene scene("24");
  ASSERT_TRUE(scene.ready);
  quorel::testing::CoreApp();
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "200", "150"}), 0);
  auto session = X11Session::Open(scene.server->Display());
  ASSERT_TRUE(session->HasXFixes());
  X11ScreenGrabber grabber(*session);
  TRgbImage theirs;
  ASSERT_TRUE(ImportRoot(&theirs));
  const TRgbImage ours = GrabRgb(grabber, {0, 0, kWidth, kHeight}, true);
  // The server's cursor is at most 64 x 64 around its hot spot.
  ExpectDifferencesOnlyInside(ours, theirs, {200 - 64, 150 - 64, 200 + 64, 150 + 64});
}

TEST(X11GrabCursor, WithoutXFixesTheArrowSitsAtThePointer) {
  Scene scene("24");
  ASSERT_TRUE(scene.ready);
  quorel::testing::CoreApp();
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "100", "60"}), 0);
  auto session = X11Session::Open(scene.server->Display());
  X11ScreenGrabber grabber(*session);
  grabber.SetUseXFixes(false);
  TRgbImage theirs;
  ASSERT_TRUE(ImportRoot(&theirs));
  const TRgbImage ours = GrabRgb(grabber, {0, 0, kWidth, kHeight}, true);
  ExpectDifferencesOnlyInside(ours, theirs, {100, 60, 100 + kMousePointerWidth, 60 + kMousePointerHeight});
  // The arrow's pixels, opaque ones exactly, transparent ones showing the screen.
  const uint8_t transparent = kMousePointerIndices[2 * kMousePointerWidth + 5];
  for (int y = 0; y < kMousePointerHeight; ++y)
    for (int x = 0; x < kMousePointerWidth; ++x) {
      const uint8_t index = kMousePointerIndices[y * kMousePointerWidth + x];
      const uint8_t* p = ours.At(100 + x, 60 + y);
      const uint8_t* screen = theirs.At(100 + x, 60 + y);
      const uint32_t rgb = index == transparent ? uint32_t(screen[0]) << 16 | screen[1] << 8 | screen[2]
                                                : kMousePointerPalette[index];
      ASSERT_EQ(uint32_t(p[0]) << 16 | p[1] << 8 | p[2], rgb) << x << "," << y;
    }
}

}  // namespace
