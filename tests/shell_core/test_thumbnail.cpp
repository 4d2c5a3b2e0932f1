// Thumbnails: the framed box, pictures placed and scaled into it (checked against ImageMagick's box
// scaling), what gets no picture, and the worker that makes them one at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "imaging/formats/bmpgraphic.h"
#include "shell/core/thumbnail.h"
#include "support/imagecheck.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace std::chrono_literals;

namespace {

const TThumbColors kColors{RGB(0xD4, 0xD0, 0xC8), RGB(0xFF, 0xFF, 0xFE), RGB(0x80, 0x80, 0x81)};
constexpr TColor kBlack = RGB(0, 0, 0);

// A true-colour pixel as a COLORREF.
TColor At(const TDibGraphic& image, int x, int y) {
  const uint8_t* p = image.ScanLine(y) + x * 3;
  return RGB(p[2], p[1], p[0]);
}

TThumbJob Job(const std::string& path, int width = 60, int height = 80) {
  TThumbJob job;
  job.path = path;
  job.width = width;
  job.height = height;
  job.colors = kColors;
  return job;
}

bool HaveMagick() { return HaveProgram("convert"); }

TEST(Thumbnail, FrameRingsAndBackground) {
  const std::unique_ptr<TDibGraphic> box = FrameThumbnail(nullptr, 60, 80, kColors);
  ASSERT_EQ(box->GetWidth(), 60);
  ASSERT_EQ(box->GetHeight(), 80);
  EXPECT_EQ(box->BitCount(), 24);
  struct {
    int x, y;
    TColor color;
  } cases[] = {
      // Outer ring: face top and left, black bottom and right (the corners where they meet are black).
      {0, 0, kColors.btnFace}, {30, 0, kColors.btnFace}, {0, 40, kColors.btnFace}, {59, 0, kBlack},
      {59, 40, kBlack}, {0, 79, kBlack}, {30, 79, kBlack}, {59, 79, kBlack},
      // Inner ring: highlight top and left, shadow bottom and right.
      {1, 1, kColors.btnHighlight}, {30, 1, kColors.btnHighlight}, {1, 40, kColors.btnHighlight},
      {58, 1, kColors.btnShadow}, {58, 40, kColors.btnShadow}, {1, 78, kColors.btnShadow},
      {30, 78, kColors.btnShadow}, {58, 78, kColors.btnShadow},
      // Inside.
      {2, 2, kColors.btnFace}, {57, 77, kColors.btnFace}, {30, 40, kColors.btnFace},
  };
  for (const auto& c : cases) EXPECT_EQ(At(*box, c.x, c.y), c.color) << c.x << "," << c.y;
}

TEST(Thumbnail, SmallPictureIsCentredUnscaled) {
  TDibGraphic picture;
  picture.NewImage(20, 10, ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) picture.SetPixelColor(x, y, RGB(uint8_t(x * 10), uint8_t(y * 20), 7));
  const std::unique_ptr<TDibGraphic> box = FrameThumbnail(&picture, 60, 80, kColors);
  // Centred against the inner box's right and bottom edges: x (58 - 20) / 2, y (78 - 10) / 2.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(At(*box, 19 + x, 34 + y), At(picture, x, y)) << x << "," << y;
  EXPECT_EQ(At(*box, 18, 34), kColors.btnFace);
  EXPECT_EQ(At(*box, 39, 34), kColors.btnFace);
  EXPECT_EQ(At(*box, 19, 33), kColors.btnFace);
  EXPECT_EQ(At(*box, 19, 44), kColors.btnFace);
}

// Large pictures keep their aspect inside the box; the scaled pixels match ImageMagick's -scale of
// the same size within a small tolerance.
TEST(Thumbnail, LargePicturesAreScaledLikeImageMagicksBoxScaling) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TTempDir dir;
  struct TCase {
    std::string name;
    int w, h;
    TRect placed;  // where the picture lands in a 60 x 80 box
  } cases[] = {
      // Wide: fx = 58 / 400 < fy; height 300 * fx = 43.5 -> 44 (half to even); top (78 - 44) / 2.
      {"wide.png", 400, 300, Rect(0, 17, 58, 61)},
      // Tall: fy = 78 / 500 < fx; width 300 * fy = 46.8 -> 47; left (58 - 47) / 2.
      {"tall.jpg", 300, 500, Rect(5, 0, 52, 78)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir.File(c.name);
    ASSERT_EQ(RunProgram({"convert", "-size", std::to_string(c.w) + "x" + std::to_string(c.h), "gradient:red-blue",
                          "-fill", "yellow", "-draw", "rectangle 40,60 200,180", "-quality", "95", src}),
              0);
    const std::shared_ptr<const TDibGraphic> thumb = MakeThumbnail(Job(src));
    ASSERT_TRUE(thumb);
    TRgbImage expected;
    const std::string size = std::to_string(c.placed.Width()) + "x" + std::to_string(c.placed.Height()) + "!";
    ASSERT_TRUE(ReadWithProgram({"convert", src, "-scale", size, "-depth", "8", "ppm:-"}, &expected));
    // Compare what the frame leaves visible.
    double sum = 0;
    int count = 0, worst = 0;
    for (int y = std::max(c.placed.Top, 2); y < std::min(c.placed.Bottom, 78); ++y)
      for (int x = std::max(c.placed.Left, 2); x < std::min(c.placed.Right, 58); ++x) {
        const TColor got = At(*thumb, x, y);
        const uint8_t* want = expected.At(x - c.placed.Left, y - c.placed.Top);
        for (int k = 0; k < 3; ++k) {
          const int g = k == 0 ? GetRValue(got) : k == 1 ? GetGValue(got) : GetBValue(got);
          const int d = std::abs(g - want[k]);
          sum += d;
          worst = std::max(worst, d);
          ++count;
        }
      }
    EXPECT_LT(sum / count, 1.5) << worst;
    EXPECT_LE(worst, 64);
    // Outside the placed picture the background shows.
    if (c.placed.Top > 2) {
      EXPECT_EQ(At(*thumb, 30, c.placed.Top - 1), kColors.btnFace);
    }
    if (c.placed.Left > 2) {
      EXPECT_EQ(At(*thumb, c.placed.Left - 1, 40), kColors.btnFace);
    }
  }
}

TEST(Thumbnail, GifShowsItsFirstFrame) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TTempDir dir;
  const std::string gif = dir.File("anim.gif");
  ASSERT_EQ(RunProgram({"convert", "-size", "10x10", "-delay", "10", "xc:red", "xc:blue", gif}), 0);
  const std::shared_ptr<const TDibGraphic> thumb = MakeThumbnail(Job(gif));
  ASSERT_TRUE(thumb);
  EXPECT_EQ(At(*thumb, 24, 34), RGB(255, 0, 0));
  EXPECT_EQ(At(*thumb, 33, 43), RGB(255, 0, 0));
}

// No picture (the view then shows the item's icon): folders, FIFOs and devices (never waited on),
// damaged pictures, unknown formats and missing files.
TEST(Thumbnail, WhatIsNoPictureGivesNone) {
  TTempDir dir;
  mkdir(dir.File("folder.png").c_str(), 0700);
  ASSERT_EQ(mkfifo(dir.File("pipe.png").c_str(), 0600), 0);
  WriteFileBytes(dir.File("broken.png"), "\x89PNG\r\n\x1a\n this is not a picture");
  WriteFileBytes(dir.File("empty.bmp"), "");
  WriteFileBytes(dir.File("notes.txt"), "hello");
  for (const std::string& path : {dir.File("folder.png"), dir.File("pipe.png"), std::string("/dev/zero"),
                                 dir.File("broken.png"), dir.File("empty.bmp"), dir.File("notes.txt"),
                                 dir.File("missing.png")}) {
    std::shared_ptr<const TDibGraphic> thumb;
    try {
      thumb = MakeThumbnail(Job(path));
    } catch (const std::exception&) {
      // The worker counts an exception as "no picture" as well.
    }
    EXPECT_FALSE(thumb) << path;
  }
}

// A small damaged file that claims a huge picture is not decoded beyond the thumbnail budget: it raises
// before the picture is made (the worker then shows the item's icon).
TEST(Thumbnail, APictureBeyondTheBudgetIsNotDecoded) {
  RegisterBitmapFormatIfMissing();  // as the program does
  TTempDir dir;
  WriteFileBytes(dir.File("huge.bmp"), BmpClaimingAHugePicture(10000, 10000));
  EXPECT_EQ(ErrorOf([&] { MakeThumbnail(Job(dir.File("huge.bmp"))); }),
            "EPictureTooLarge: The picture has 10000 x 10000 pixels, more than the 64000000 allowed");
}

// Results handed back to the test's thread.
struct TInbox {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<TThumbResult> results;
  void Post(TThumbResult r) {
    std::lock_guard guard(lock);
    results.push_back(std::move(r));
    wake.notify_all();
  }
  TThumbResult Next() {
    std::unique_lock guard(lock);
    EXPECT_TRUE(wake.wait_for(guard, 10s, [this] { return !results.empty(); }));
    if (results.empty()) return {};
    TThumbResult r = std::move(results.front());
    results.pop_front();
    return r;
  }
};

TEST(ThumbWorker, AFailingItemDoesNotStopTheWorker) {
  TInbox inbox;
  TThumbWorker worker([&](TThumbResult r) { inbox.Post(std::move(r)); },
                      [](const TThumbJob& job) -> std::shared_ptr<const TDibGraphic> {
                        if (job.path == "throws") throw std::runtime_error("cannot read");
                        return FrameThumbnail(nullptr, job.width, job.height, job.colors);
                      });
  TThumbJob job = Job("throws");
  job.id = 1;
  job.generation = 7;
  worker.Hand(job);
  TThumbResult r = inbox.Next();
  EXPECT_EQ(r.id, 1u);
  EXPECT_EQ(r.generation, 7u);
  EXPECT_FALSE(r.picture);
  job = Job("fine", 30, 40);
  job.id = 2;
  worker.Hand(job);
  r = inbox.Next();
  EXPECT_EQ(r.id, 2u);
  ASSERT_TRUE(r.picture);
  EXPECT_EQ(r.picture->GetWidth(), 30);
}

TEST(ThumbWorker, DestructionFinishesTheJobInHandAndPostsNothingAfter) {
  std::atomic<int> posted{0};
  std::atomic<bool> started{false}, destroyed{false}, lateCall{false};
  {
    TThumbWorker worker(
        [&](TThumbResult) {
          if (destroyed) lateCall = true;
          ++posted;
        },
        [&](const TThumbJob&) -> std::shared_ptr<const TDibGraphic> {
          started = true;
          std::this_thread::sleep_for(50ms);
          return nullptr;
        });
    worker.Hand(Job("slow"));
    while (!started) std::this_thread::yield();
  }
  destroyed = true;
  EXPECT_EQ(posted, 1);
  EXPECT_FALSE(lateCall);
}

}  // namespace
