// Drawing GIF images and playing animations: frames painted with every disposal method against
// ImageMagick's and Pillow's compositing, the schedule of delays and loops against gifsicle's reading of
// the same file, and the painter's events in order under a fake clock.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include "countedtimers.h"
#include "framework/eventloop.h"
#include "gif_animations.h"
#include "gif_oracles.h"
#include "imaging/formats/gifimage.h"
#include "imaging/formats/gifpainter.h"
#include "imaging/formats/gifreduce.h"
#include "imaging/formats/tiffgraphic.h"
#include "imaging/registry.h"

using namespace quorel;
using namespace quorel::giftest;

namespace {

std::string Hex(TColor c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return s;
}

// The colour at (X, Y) of a true-colour picture as a COLORREF.
TColor ColorAt(const TDibGraphic& img, int x, int y) {
  const TColor c = img.GetPixelColor(x, y);
  return RGB(GetBValue(c), GetGValue(c), GetRValue(c));
}

int Differences(const Picture& a, const Picture& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 3) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return n;
}

}  // namespace

// ---- frames against the peers ----

TEST(GIFPainter, EveryDisposalMethodPaintsLikeImageMagickAndPillow) {
  bool compared = false;
  for (bool allCases : {false, true}) {
    SCOPED_TRACE(allCases ? "all cases" : "the cases Pillow shares");
    auto gif = DisposalAnimation(allCases);
    // Restores from the background saved from the canvas, and with a fresh background at the start of
    // the pass, give the same pictures here.
    const std::vector<Picture> ours = PaintFrames(*gif, doAnimate | doTransparent | doDirectDraw);
    ASSERT_EQ(ours.size(), 7u);
    EXPECT_EQ(PaintFrames(*gif, doAnimate | doDirectDraw | doTransparent | doClearOnLoop), ours);

    TTempDir dir;
    gif->SaveToFile(dir.File("d.gif"));
    if (HaveProgram("convert")) {
      ASSERT_EQ(RunProgram({"convert", dir.File("d.gif"), "-coalesce", "-background", Hex(kPalette[0]), "-alpha",
                            "remove", "-alpha", "off", "-depth", "8", dir.File("im-%d.ppm")}),
                0);
      for (size_t i = 0; i < ours.size(); ++i) {
        std::vector<uint8_t> ppm = giftest::ReadBytes(dir.File("im-" + std::to_string(i) + ".ppm"));
        // The pixels are the last width x height x 3 bytes of the file.
        const size_t n = ours[i].size();
        ASSERT_GE(ppm.size(), n);
        EXPECT_EQ(Differences(Picture(ppm.end() - long(n), ppm.end()), ours[i]), 0) << "ImageMagick frame " << i;
      }
      compared = true;
    }
    if (!giftest::PillowPython().empty() && !allCases) {
      static const char* script =
          "import sys\n"
          "from PIL import Image\n"
          "im = Image.open(sys.argv[1])\n"
          "bg = tuple(int(sys.argv[2][i:i + 2], 16) for i in (1, 3, 5)) + (255,)\n"
          "for n in range(im.n_frames):\n"
          "    im.seek(n)\n"
          "    base = Image.new('RGBA', im.size, bg)\n"
          "    print(Image.alpha_composite(base, im.convert('RGBA')).convert('RGB').tobytes().hex())\n";
      std::string out;
      ASSERT_EQ(RunProgram({giftest::PillowPython(), "-c", script, dir.File("d.gif"), Hex(kPalette[0])}, &out), 0);
      std::istringstream lines(out);
      std::string line;
      size_t frames = 0;
      for (; frames < ours.size() && std::getline(lines, line); ++frames)
        EXPECT_EQ(Differences(giftest::FromHex(line), ours[frames]), 0) << "Pillow frame " << frames;
      EXPECT_EQ(frames, ours.size());
      compared = true;
    }
  }
  if (!compared) GTEST_SKIP() << "neither ImageMagick nor Pillow is installed";
}

TEST(GIFPainter, BufferedAndTimedPaintingGiveTheSamePictures) {
  auto gif = DisposalAnimation(true);
  const std::vector<Picture> direct = PaintFrames(*gif, doAnimate | doTransparent | doDirectDraw);
  ASSERT_EQ(direct.size(), 7u);

  // Into the image's cached picture, drawn on the canvas afterwards.
  {
    TFakeClock clock;
    TDibGraphic screen;
    screen.NewImage(24, 16, ifTrueColor, nullptr, 96, 96);
    TWindowCanvas canvas(screen);
    canvas.FillRect(Rect(0, 0, 24, 16), kPalette[0]);
    gif->DrawOptions = doAnimate | doTransparent;
    gif->Draw(canvas, Rect(0, 0, 24, 16));
    EXPECT_EQ(Snapshot(screen), direct.back());
    ASSERT_NE(gif->Bitmap(), nullptr);
    EXPECT_EQ(Snapshot(*gif->Bitmap()), direct.back());
  }
  // From the painter's timer, one frame per expiry.
  {
    TFakeClock clock;
    TDibGraphic screen;
    screen.NewImage(24, 16, ifTrueColor, nullptr, 96, 96);
    TDibCanvas canvas(screen);
    canvas.FillRect(Rect(0, 0, 24, 16), kPalette[0]);
    gif->DrawOptions = doAnimate | doTransparent | doDirectDraw | doAsync;
    gif->FreeBitmap();
    std::vector<Picture> timed;
    gif->OnFramePainted = [&](TGIFPainter&) { timed.push_back(Snapshot(screen)); };
    gif->Draw(canvas, Rect(0, 0, 24, 16));
    EXPECT_EQ(timed.size(), 1u);  // the first frame is painted inside Draw
    std::shared_ptr<TGIFPainter> painter = gif->Painter;
    ASSERT_TRUE(painter);
    while (painter->Waiting()) {
      clock.now += painter->Timer()->Interval();
      painter->Timer()->Fire();
    }
    EXPECT_TRUE(painter->Ended());
    EXPECT_EQ(gif->Painter, nullptr);
    EXPECT_EQ(timed, direct);
    gif->OnFramePainted = nullptr;
  }
}

// ---- the schedule ----

namespace {

struct PaintLog {
  std::vector<std::string> events;  // name and active frame
  std::vector<int64_t> paintTimes;
  std::vector<int> paintedFrames;
};

void Record(TGIFImage& gif, PaintLog& log, TFakeClock& clock) {
  auto add = [&log](const char* name) {
    return [&log, name](TGIFPainter& p) { log.events.push_back(std::string(name) + " " + std::to_string(p.ActiveImage)); };
  };
  gif.OnPaintStart = add("start");
  gif.OnLoopRestart = add("restart");
  gif.OnFramePainted = add("painted");
  gif.OnPaintEnd = add("end");
  gif.OnFramePaint = [&log, &clock](TGIFPainter& p) {
    log.events.push_back("paint " + std::to_string(p.ActiveImage));
    log.paintTimes.push_back(clock.now);
    log.paintedFrames.push_back(p.ActiveImage);
  };
}

// Draws and, for a timed painter, fires its timer until it ends (or Limit expiries have passed).
void Play(TGIFImage& gif, TDibGraphic& screen, int limit = 1000) {
  TDibCanvas canvas(screen);
  gif.Draw(canvas, Rect(0, 0, screen.GetWidth(), screen.GetHeight()));
  std::shared_ptr<TGIFPainter> painter = gif.Painter;
  auto* clock = static_cast<TFakeClock*>(&GIFClock());
  for (int i = 0; painter && painter->Waiting() && painter->Timer()->Enabled() && i < limit; ++i) {
    clock->now += painter->Timer()->Interval();
    painter->Timer()->Fire();
  }
}

std::unique_ptr<TGIFImage> Frames(const std::vector<int>& delays, int loops, int loopFrame = 0) {
  std::vector<FrameSpec> specs;
  for (size_t i = 0; i < delays.size(); ++i)
    specs.push_back({int(i), 0, 2, 2, dmNoDisposal, delays[i], -1, Solid(1 + int(i) % 6)});
  auto gif = MakeAnimation(8, 4, specs, loopFrame == 0 ? loops : -1);
  if (loopFrame > 0) {
    auto loop = std::make_unique<TGIFAppExtNSLoop>(gif->Images[loopFrame]);
    loop->Loops = uint16_t(loops);
    gif->Images[loopFrame]->Extensions.Insert(0, std::move(loop));
  }
  return gif;
}

}  // namespace

TEST(GIFPainter, EventsComeInOrderForEveryPass) {
  TFakeClock clock;
  TDibGraphic screen;
  screen.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
  // The loop extension on frame 1 with 2 loops: the second pass starts at frame 1.
  auto gif = Frames({4, 4, 4}, 2, 1);
  gif->DrawOptions = doAnimate | doLoop | doDirectDraw;
  PaintLog log;
  Record(*gif, log, clock);
  Play(*gif, screen);
  const std::vector<std::string> expected = {"start 0",   "paint 0",   "painted 0", "paint 1", "painted 1",
                                             "paint 2",   "painted 2", "restart 1", "paint 1", "painted 1",
                                             "paint 2",   "painted 2", "end -1"};
  EXPECT_EQ(log.events, expected);
  // The same order from the timer.
  log = PaintLog();
  gif->DrawOptions |= doAsync;
  Play(*gif, screen);
  EXPECT_EQ(log.events, expected);
}

TEST(GIFPainter, LoopCountsPlayTheRightNumberOfPasses) {
  struct Case {
    int loops;
    bool async, forever;
    std::vector<int> frames;  // painted frames (the painter is stopped after 8 when it would go on)
  } cases[] = {
      {3, false, false, {0, 1, 0, 1, 0, 1}},
      {3, true, false, {0, 1, 0, 1, 0, 1}},
      {1, true, false, {0, 1}},
      {0, false, false, {0, 1}},                       // no thread: a count of 0 plays once
      {0, true, false, {0, 1, 0, 1, 0, 1, 0, 1}},      // with one: for ever
      {2, false, true, {0, 1, 0, 1, 0, 1, 0, 1}},      // doLoopForever ignores the count
      {-1, true, false, {0, 1}},                       // no loop extension: one pass
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loops " << c.loops << (c.async ? " async" : "") << (c.forever ? " forever" : ""));
    TFakeClock clock;
    TDibGraphic screen;
    screen.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
    auto gif = Frames({2, 2}, c.loops);
    gif->DrawOptions = doAnimate | doLoop | doDirectDraw | (c.async ? doAsync : 0) | (c.forever ? doLoopForever : 0);
    PaintLog log;
    Record(*gif, log, clock);
    gif->OnFramePainted = [&](TGIFPainter& p) {
      if (log.paintedFrames.size() == 8) p.Stop();
    };
    Play(*gif, screen);
    EXPECT_EQ(log.paintedFrames, c.frames);
    EXPECT_EQ(log.events.back(), "end -1");
    EXPECT_EQ(gif->Painter, nullptr);
  }
}

// A file whose first frame holds only extensions (a loop block cut off from its image by damage) has
// passes that paint nothing: looping for ever on them would neither wait nor paint, so the painter ends.
TEST(GIFPainter, APassThatPaintsNothingEndsThePainter) {
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "async" : "inline");
    TFakeClock clock;
    TDibGraphic screen;
    screen.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
    auto gif = Frames({2, 2}, 0);
    auto loose = std::make_unique<TGIFSubImage>(gif.get());
    loose->Extensions.Add(std::make_unique<TGIFAppExtNSLoop>(loose.get()));
    gif->Images.Insert(0, std::move(loose));
    gif->DrawOptions = doAnimate | doLoop | doLoopForever | doDirectDraw | (async ? doAsync : 0);
    PaintLog log;
    Record(*gif, log, clock);
    Play(*gif, screen);
    EXPECT_EQ(log.paintedFrames, std::vector<int>{});
    EXPECT_EQ(log.events, (std::vector<std::string>{"start 0", "end -1"}));
    EXPECT_EQ(gif->Painter, nullptr);
  }
}

TEST(GIFPainter, DelaysAndLoopsFollowGifsicleReading) {
  const std::vector<int> delays = {1, 0, 5, 37, 5000};
  auto gif = Frames(delays, 2);
  TTempDir dir;
  gif->SaveToFile(dir.File("s.gif"));
  if (!HaveProgram("gifsicle")) GTEST_SKIP() << "gifsicle is not installed";
  std::string info;
  ASSERT_EQ(RunProgram({"gifsicle", "--info", dir.File("s.gif")}, &info), 0);
  // gifsicle's reading: "loop count N" and, per image, "delay S.SSs" (absent for 0).
  std::vector<int> theirDelays;
  int theirLoops = -1;
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("+ image") != std::string::npos) theirDelays.push_back(0);
    if (auto at = line.find("loop count "); at != std::string::npos) theirLoops = std::stoi(line.substr(at + 11));
    if (auto at = line.find("delay "); at != std::string::npos && !theirDelays.empty())
      theirDelays.back() = int(std::lrint(std::stod(line.substr(at + 6)) * 100));
  }
  ASSERT_EQ(theirDelays, delays);
  ASSERT_EQ(theirLoops, 2);

  // The wait after each frame: 12 ms per hundredth, 10 hundredths for 0, at least 3, and without a
  // thread at most 1000; at speed 200 half of that.
  for (bool async : {false, true})
    for (int speed : {100, 200}) {
      SCOPED_TRACE(testing::Message() << (async ? "async" : "sync") << " speed " << speed);
      TFakeClock clock;
      TDibGraphic screen;
      screen.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
      gif->DrawOptions = doAnimate | doLoop | doDirectDraw | (async ? doAsync : 0);
      gif->AnimationSpeed = speed;
      PaintLog log;
      Record(*gif, log, clock);
      const int64_t start = clock.now;
      Play(*gif, screen);
      ASSERT_EQ(log.paintTimes.size(), theirDelays.size() * size_t(theirLoops));
      std::vector<int64_t> expected;
      int64_t t = start + (async ? 0 : 12 * 100 / speed);  // a painter without a thread waits 1 first
      for (int pass = 0; pass < theirLoops; ++pass)
        for (int d : theirDelays) {
          expected.push_back(t);
          int next = d == 0 ? 10 : std::max(d, 3);
          if (!async) next = std::min(next, 1000);
          t += next * 12 * 100 / speed;
        }
      EXPECT_EQ(log.paintTimes, expected);
    }
}

// Drawn on a worker thread (a thumbnail made in the background), where no event loop runs, an animation
// that would play from a timer is its first frame: the painter makes no timer and ends. On the event
// loop's thread the same picture plays from its timer.
TEST(GIFPainter, DrawnOnAWorkerThreadATimedAnimationIsItsFirstFrameAndMakesNoTimer) {
  TCallQueue loop;  // this thread runs the event loop
  test::TCountedTimers timers;
  const std::atomic<int>& made = timers.made;
  TFakeClock clock;
  TDibGraphic screen;
  screen.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
  auto gif = Frames({2, 2}, 0);
  gif->DrawOptions = doAnimate | doLoop | doDirectDraw | doAsync;
  PaintLog log;
  Record(*gif, log, clock);
  std::thread worker([&] {
    TDibCanvas canvas(screen);
    gif->Draw(canvas, Rect(0, 0, 8, 4));
  });
  worker.join();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(log.paintedFrames, std::vector<int>{0});
  EXPECT_EQ(log.events.back(), "end -1");
  EXPECT_TRUE(gif->Painters.empty());

  log = PaintLog();
  TDibCanvas canvas(screen);
  gif->Draw(canvas, Rect(0, 0, 8, 4));
  ASSERT_TRUE(gif->Painter);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(gif->Painter->Waiting());
  gif->StopDraw();
}

TEST(GIFPainter, SpeedZeroPausesATimedPainterUntilItIsStopped) {
  TFakeClock clock;
  TDibGraphic screen;
  screen.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
  auto gif = Frames({2, 2}, 0);
  gif->DrawOptions = doAnimate | doLoop | doDirectDraw | doAsync;
  gif->AnimationSpeed = 0;
  PaintLog log;
  Record(*gif, log, clock);
  TDibCanvas canvas(screen);
  gif->Draw(canvas, Rect(0, 0, 8, 4));
  std::shared_ptr<TGIFPainter> painter = gif->Painter;
  ASSERT_TRUE(painter);
  EXPECT_TRUE(painter->Waiting());
  EXPECT_FALSE(painter->Timer()->Enabled());
  EXPECT_EQ(log.paintedFrames, std::vector<int>{0});
  // A new speed wakes it: the next frame comes from the timer at once.
  painter->SetAnimationSpeed(100);
  ASSERT_TRUE(painter->Timer()->Enabled());
  EXPECT_EQ(painter->Timer()->Interval(), 0);
  painter->Timer()->Fire();
  EXPECT_EQ(log.paintedFrames, (std::vector<int>{0, 1}));
  EXPECT_EQ(painter->Timer()->Interval(), 36);  // 2 hundredths are at least 3
  gif->StopDraw();
  EXPECT_TRUE(painter->Ended());
  EXPECT_EQ(log.events.back(), "end -1");
  EXPECT_TRUE(gif->Painters.empty());
}

// ---- drawing ----

TEST(GIFPainter, StillFramesAreScaledTiledAndTransparent) {
  // One 4 x 3 frame at (2, 1) of an 8 x 6 screen; its left column is transparent.
  auto gif = MakeAnimation(8, 6, {{2, 1, 4, 3, dmNone, 0, 7, [](int x, int) { return uint8_t(x == 0 ? 7 : 2); }}});
  auto Paint = [&](TGIFDrawOptions options, const TRect& rect, int w, int h) {
    auto screen = std::make_shared<TDibGraphic>();
    screen->NewImage(w, h, ifTrueColor, nullptr, 96, 96);
    TDibCanvas canvas(*screen);
    canvas.FillRect(Rect(0, 0, w, h), kPalette[1]);
    gif->DrawOptions = options;
    gif->Draw(canvas, rect);
    EXPECT_EQ(gif->Painter, nullptr);  // a single frame never needs a painter
    return screen;
  };
  auto At = [](const std::shared_ptr<TDibGraphic>& img, int x, int y) { return ColorAt(*img, x, y); };
  const TColor frameColor = kPalette[2], canvasColor = kPalette[1];
  // Scaled twice into (0, 0, 16, 12): the frame covers (4, 2)-(12, 8).
  auto scaled = Paint(doAnimate | doTransparent, Rect(0, 0, 16, 12), 16, 12);
  EXPECT_EQ(At(scaled, 6, 2), frameColor);
  EXPECT_EQ(At(scaled, 11, 7), frameColor);
  EXPECT_EQ(At(scaled, 12, 7), canvasColor);
  EXPECT_EQ(At(scaled, 4, 4), canvasColor);  // transparent column, doubled
  EXPECT_EQ(At(scaled, 5, 4), canvasColor);
  // Without doTransparent the transparent column shows its colour (black).
  auto opaque = Paint(doAnimate, Rect(0, 0, 16, 12), 16, 12);
  EXPECT_EQ(At(opaque, 4, 4), kPalette[7]);
  // Tiled across (0, 0, 20, 14): the frame at (2, 1) of every 8 x 6 cell.
  auto tiled = Paint(doAnimate | doTransparent | doTile, Rect(0, 0, 20, 14), 20, 14);
  for (auto [x, y] : {std::pair{3, 1}, {11, 1}, {19, 1}, {3, 7}, {11, 13}}) EXPECT_EQ(At(tiled, x, y), frameColor) << x << "," << y;
  for (auto [x, y] : {std::pair{2, 1}, {10, 7}, {7, 1}, {3, 5}}) EXPECT_EQ(At(tiled, x, y), canvasColor) << x << "," << y;
}

TEST(GIFPainter, DrawingAgainKeepsOrRestartsThePainter) {
  TFakeClock clock;
  TDibGraphic screen;
  screen.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
  TDibCanvas canvas(screen);
  PaintLog log;  // outlives the image, whose last painter reports its end when the image goes
  auto gif = Frames({2, 2, 2}, 0);
  gif->DrawOptions = doAnimate | doLoop | doDirectDraw | doAsync;
  Record(*gif, log, clock);
  gif->Draw(canvas, Rect(0, 0, 8, 4));
  std::shared_ptr<TGIFPainter> first = gif->Painter;
  first->Timer()->Fire();
  // The same canvas and rectangle: the animation goes on.
  gif->Draw(canvas, Rect(0, 0, 8, 4));
  EXPECT_EQ(gif->Painter, first);
  EXPECT_EQ(log.paintedFrames, (std::vector<int>{0, 1}));
  // Another rectangle: the running painter ends and a new one starts from frame 0.
  gif->Draw(canvas, Rect(0, 0, 4, 2));
  EXPECT_TRUE(first->Ended());
  ASSERT_NE(gif->Painter, first);
  EXPECT_EQ(gif->Painters.size(), 1u);
  EXPECT_EQ(log.events, (std::vector<std::string>{"start 0", "paint 0", "painted 0", "paint 1", "painted 1", "end -1",
                                                  "start 0", "paint 0", "painted 0"}));
  // Without doDirectDraw a second Draw shows the cached picture and starts nothing.
  gif->StopDraw();
  gif->DrawOptions = doAnimate | doLoop | doAsync;
  TWindowCanvas window(screen);
  gif->Draw(window, Rect(0, 0, 8, 4));
  std::shared_ptr<TGIFPainter> cached = gif->Painter;
  ASSERT_TRUE(cached);
  cached->Timer()->Fire();
  TDibGraphic other;
  other.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
  TWindowCanvas otherCanvas(other);
  gif->Draw(otherCanvas, Rect(0, 0, 8, 4));
  EXPECT_EQ(gif->Painter, cached);
  EXPECT_EQ(Snapshot(other), Snapshot(*gif->Bitmap()));
  EXPECT_EQ(ColorAt(other, 1, 0), kPalette[2]);  // frame 1
}

TEST(GIFPainter, PaintersEndCleanlyWhenTheirImageOrCanvasGoes) {
  TFakeClock clock;
  TDibGraphic screen;
  screen.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
  PaintLog log;
  // The image freed while its painter waits: the painter ends and lets go of it.
  {
    auto gif = Frames({2, 2}, 0);
    gif->DrawOptions = doAnimate | doLoop | doDirectDraw | doAsync;
    Record(*gif, log, clock);
    TDibCanvas canvas(screen);
    gif->Draw(canvas, Rect(0, 0, 8, 4));
    std::shared_ptr<TGIFPainter> painter = gif->Painter;
    gif.reset();
    EXPECT_TRUE(painter->Ended());
    EXPECT_EQ(painter->Image, nullptr);
    EXPECT_FALSE(painter->Timer()->Enabled());
    EXPECT_EQ(log.events.back(), "end -1");
  }
  // Cleared from one of the painter's own handlers: the painter ends when the handler returns.
  {
    log = PaintLog();
    auto gif = Frames({2, 2}, 0);
    gif->DrawOptions = doAnimate | doLoop | doDirectDraw | doAsync;
    Record(*gif, log, clock);
    gif->OnFramePainted = [&](TGIFPainter&) { gif->Clear(); };
    TDibCanvas canvas(screen);
    gif->Draw(canvas, Rect(0, 0, 8, 4));
    EXPECT_EQ(log.events, (std::vector<std::string>{"start 0", "paint 0", "end -1"}));
    EXPECT_TRUE(gif->Painters.empty());
    EXPECT_EQ(gif->Painter, nullptr);
  }
  // The canvas destroyed while the painter waits: nothing is painted on it any more, and a painter
  // that validates its canvas ends.
  for (bool validate : {false, true}) {
    log = PaintLog();
    auto gif = Frames({2, 2}, 0);
    gif->DrawOptions = doAnimate | doLoop | doDirectDraw | doAsync | (validate ? doValidateCanvas : 0);
    Record(*gif, log, clock);
    auto canvas = std::make_unique<TDibCanvas>(screen);
    gif->Draw(*canvas, Rect(0, 0, 8, 4));
    std::shared_ptr<TGIFPainter> painter = gif->Painter;
    canvas.reset();
    const Picture before = Snapshot(screen);
    painter->Timer()->Fire();
    EXPECT_EQ(Snapshot(screen), before);
    EXPECT_EQ(painter->Ended(), validate);
  }
}

TEST(GIFPainter, AnAnimationAssignedToAnImageGivesItsFirstFrame) {
  auto gif = DisposalAnimation(true);
  const std::vector<Picture> frames = PaintFrames(*gif, doAnimate | doTransparent | doDirectDraw);
  gif->DrawOptions = GIFDefaultDrawOptions;  // timed, transparent, looping
  gif->OnFramePainted = nullptr;
  TDibGraphic still;
  still.Assign(gif.get());
  // The picture is drawn on black: the first frame covers the screen.
  EXPECT_EQ(Snapshot(still), frames[0]);
  ASSERT_TRUE(gif->Painter);
  EXPECT_TRUE(gif->Painter->Waiting());
  gif.reset();  // stops the painter
}

TEST(GIFPainter, FramesAreDitheredToTheWebPaletteOnPaletteScreens) {
  const bool saved = GIFAutoDither;
  GIFAutoDither = true;
  auto gif = MakeAnimation(24, 16, {{0, 0, 24, 16, dmNone, 0, -1, [](int x, int y) { return uint8_t((x * 3 + y) % 7); }}});
  gif->DrawOptions = doDither | doAutoDither;
  const TGIFSubImage& frame = *gif->Images[0];
  const TDibGraphic& bitmap = frame.Bitmap();
  ASSERT_EQ(bitmap.GetLogPalette()->palNumEntries, 216);
  EXPECT_EQ(std::memcmp(bitmap.GetLogPalette()->palPalEntry, WebPalette().palPalEntry, 216 * sizeof(TRGBQuad)), 0);
  // The same as Floyd-Steinberg onto the Web-safe colours of the frame's true colours.
  TDibGraphic colors;
  colors.NewImage(24, 16, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      TColor c = kPalette[(x * 3 + y) % 7];
      colors.SetPixelColor(x, y, RGB(GetBValue(c), GetGValue(c), GetRValue(c)));
    }
  auto expected = ReduceColors(colors, grWebSafe216, gdFloydSteinberg, 8, nullptr);
  int mismatches = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) mismatches += bitmap.GetPixelIndex(x, y) != expected->GetPixelIndex(x, y);
  EXPECT_EQ(mismatches, 0);
  // Without auto-dithering on a true-colour screen the frame keeps its own colours.
  GIFAutoDither = false;
  gif->Images[0]->FreeBitmap();
  EXPECT_EQ(gif->Images[0]->Bitmap().GetLogPalette()->palNumEntries, 8);
  GIFAutoDither = saved;
}

TEST(GIFPainter, AFrameThatCannotBeRenderedEndsThePainter) {
  // Three 2 x 2 frames; the first two have a local colour table, the third none and there is no global
  // one, so the third cannot be rendered.
  static const uint8_t file[] = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x21, 0xff, 0x0b, 0x4e,
      0x45, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2e, 0x30, 0x03, 0x01, 0x00, 0x00, 0x00, 0x21, 0xf9,
      0x04, 0x04, 0x05, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x80, 0xff,
      0x00, 0x00, 0x00, 0xff, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x21, 0xf9, 0x04, 0x04, 0x05, 0x00, 0x00,
      0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x80, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00,
      0x02, 0x02, 0x44, 0x01, 0x00, 0x21, 0xf9, 0x04, 0x04, 0x05, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  TFakeClock clock;
  PaintLog log;
  TDibGraphic screen;
  screen.NewImage(2, 2, ifTrueColor, nullptr, 96, 96);
  TGIFImage gif;
  TMemoryStream stream(file, sizeof file);
  gif.LoadFromStream(stream);
  ASSERT_EQ(gif.Images.Count(), 3);
  Record(gif, log, clock);
  // From the timer the failure must not escape into the event loop: the painter ends after frame 1.
  gif.DrawOptions = doAnimate | doLoop | doDirectDraw | doAsync;
  EXPECT_NO_THROW(Play(gif, screen));
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"start 0", "paint 0", "painted 0", "paint 1", "painted 1", "end -1"}));
  EXPECT_TRUE(gif.Painters.empty());
  EXPECT_EQ(gif.Painter, nullptr);
  // Inside Draw the caller hears of it, and the painter has ended all the same.
  log = PaintLog();
  gif.DrawOptions = doAnimate | doLoop | doDirectDraw;
  TDibCanvas canvas(screen);
  EXPECT_THROW(gif.Draw(canvas, Rect(0, 0, 2, 2)), GIFException);
  EXPECT_EQ(log.events.back(), "end -1");
  EXPECT_TRUE(gif.Painters.empty());
  EXPECT_EQ(gif.Painter, nullptr);
}

// ---- memory ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUOREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUOREL_SANITIZED 1
#endif
#endif

// Loading a GIF into a picture costs one true-colour picture of its logical screen and the frames, however
// large the screen and whatever disposal the frames ask for: no buffer of the screen's size is made for
// an animation nobody sees. Measured as the peak resident size of a child process that does the load.
TEST(GIFPainter, LoadingAPictureMakesNoScreenSizedBuffers) {
#ifdef QUOREL_SANITIZED
  GTEST_SKIP() << "peak memory is not measured under sanitizers";
#else
  InitImagingLibrary();
  constexpr int kSide = 8192;
  auto gif = MakeAnimation(kSide, kSide, {{0, 0, 1, 1, dmBackground, 5, -1, Solid(2)},
                                          {kSide - 1, kSide - 1, 1, 1, dmBackground, 5, -1, Solid(3)}});
  TTempDir dir;
  const std::string path = dir.File("huge-screen.gif");
  gif->SaveToFile(path);
  gif.reset();

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    long grown = -1;
    try {
      std::unique_ptr<TGraphic> picture = LoadPictureFromFile(path);
      TDibGraphic loaded;
      loaded.Assign(picture.get());
      ::getrusage(RUSAGE_SELF, &after);
      if (loaded.GetWidth() == kSide && ColorAt(loaded, 0, 0) == kPalette[2]) grown = after.ru_maxrss - before.ru_maxrss;
    } catch (...) {
    }
    (void)!::write(fds[1], &grown, sizeof grown);
    ::_exit(0);
  }
  ::close(fds[1]);
  long grownKb = -1;
  const bool read = ::read(fds[0], &grownKb, sizeof grownKb) == sizeof grownKb;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(read);
  ASSERT_GE(grownKb, 0) << "the load failed";
  const long pictureKb = long(kSide) * kSide * 3 / 1024;
  EXPECT_LE(grownKb, pictureKb + pictureKb / 8) << "one true-colour picture is " << pictureKb << " KiB";
#endif
}

TEST(GIFPainter, AStillPictureAssignedToAnImageIsItsFrameOnBlack) {
  // Screen and frame: covering it (no black left; a width of 5 pads the rows), at an offset, cut by the
  // screen, and with holes shown through.
  struct Case {
    int width, height;
    FrameSpec frame;
    TGIFDrawOptions options;
  };
  const auto pattern = [](int x, int y) { return uint8_t(1 + (x + 2 * y) % 6); };
  const std::vector<Case> cases = {
      {6, 4, {0, 0, 6, 4, dmNone, 0, -1, pattern}, GIFDefaultDrawOptions},
      {5, 3, {0, 0, 5, 3, dmNone, 0, -1, pattern}, GIFDefaultDrawOptions},
      {6, 4, {1, 1, 3, 2, dmNone, 0, -1, pattern}, GIFDefaultDrawOptions},
      {6, 4, {2, 1, 6, 4, dmNone, 0, -1, pattern}, GIFDefaultDrawOptions},
      {6, 4, {0, 0, 6, 4, dmNone, 0, 3, pattern}, GIFDefaultDrawOptions},
      {6, 4, {0, 0, 6, 4, dmNone, 0, 3, pattern}, TGIFDrawOptions(GIFDefaultDrawOptions & ~doTransparent)},
  };
  for (const Case& c : cases) {
    const FrameSpec& f = c.frame;
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " frame at " << f.left << "," << f.top
                                      << (f.transparent >= 0 ? " with holes" : ""));
    auto gif = MakeAnimation(c.width, c.height, {f});
    gif->Header.Width = uint16_t(c.width);  // a frame beyond the screen is cut, not the screen grown
    gif->Header.Height = uint16_t(c.height);
    gif->DrawOptions = c.options;
    // The picture held white pixels before: what the frame does not draw must come out black.
    TDibGraphic still;
    still.NewImage(c.width, c.height, ifTrueColor, nullptr, 96, 96);
    std::memset(still.Bits(), 0xFF, size_t(still.RowStride()) * size_t(c.height));
    still.Assign(gif.get());
    ASSERT_EQ(still.GetWidth(), c.width);
    const bool holes = f.transparent >= 0 && (c.options & doTransparent);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int fx = x - f.left, fy = y - f.top;
        const bool inFrame = fx >= 0 && fy >= 0 && fx < f.width && fy < f.height;
        const int index = inFrame ? f.pixel(fx, fy) : -1;
        const TColor expected = index < 0 || (holes && index == f.transparent) ? RGB(0, 0, 0) : kPalette[index];
        // A true-colour pixel reads as blue | green << 8 | red << 16.
        const uint32_t bgr = (GetRValue(expected) << 16) | (GetGValue(expected) << 8) | GetBValue(expected);
        ASSERT_EQ(still.GetPixelColor(x, y), bgr) << x << "," << y;
      }
      for (int i = 3 * c.width; i < still.RowStride(); ++i) ASSERT_EQ(still.ScanLine(y)[i], 0) << "padding of row " << y;
    }
  }
}

// A picture class with settings of its own keeps them whether the GIF covers its area or not: a TIFF
// picture that held black and white (fax compression) takes the true-colour compression.
TEST(GIFPainter, AnImageClassSetsItsOwnDefaultsWhenAStillPictureIsAssigned) {
  const auto pattern = [](int x, int y) { return uint8_t(1 + (x + 2 * y) % 6); };
  for (int transparent : {-1, 3}) {
    SCOPED_TRACE(transparent);
    auto gif = MakeAnimation(6, 4, {{0, 0, 6, 4, dmNone, 0, transparent, pattern}});
    TTiffGraphic tiff;
    tiff.NewImage(8, 8, ifBlackWhite, nullptr, 96, 96);
    ASSERT_EQ(tiff.Compression(), tcGroup4);
    tiff.Assign(gif.get());
    EXPECT_EQ(tiff.ImageFormat(), ifTrueColor);
    EXPECT_EQ(tiff.Compression(), tcPackbits);
  }
}
