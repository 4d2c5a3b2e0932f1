#pragma once
// Animated GIF images built in memory for the drawing tests: a global table of eight colours
// (background index 0, index 7 the transparent colour of holed frames) and frames with their disposal
// method, delay and transparency.
#include <functional>
#include <memory>
#include <vector>

#include "imaging/formats/gifimage.h"
#include "imaging/formats/gifpainter.h"

namespace quorel::giftest {

// A clock that moves only when the painter sleeps or the test says so.
class TFakeClock : public TGIFClock {
public:
  TFakeClock() { SetGIFClock(this); }
  ~TFakeClock() override { SetGIFClock(nullptr); }
  int64_t Now() override { return now; }
  void Sleep(int milliseconds) override { now += milliseconds; }
  int64_t now = 1000;
};

struct FrameSpec {
  int left, top, width, height;
  int disposal;
  int delay;
  int transparent;  // index, or -1
  std::function<uint8_t(int, int)> pixel;
};

const TColor kPalette[8] = {RGB(10, 20, 30),  RGB(250, 250, 250), RGB(200, 30, 30),  RGB(30, 200, 30),
                            RGB(30, 30, 200), RGB(220, 200, 40),  RGB(160, 40, 200), RGB(0, 0, 0)};

// An animation with a global table of kPalette (background index 0); Loops < 0 adds no loop extension.
inline std::unique_ptr<TGIFImage> MakeAnimation(int width, int height, const std::vector<FrameSpec>& frames, int loops = -1) {
  auto gif = std::make_unique<TGIFImage>();
  gif->Header.Width = uint16_t(width);
  gif->Header.Height = uint16_t(height);
  for (TColor c : kPalette) gif->Header.ColorMap.Add(c);
  gif->Header.BackgroundColorIndex = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const FrameSpec& s = frames[i];
    auto frame = std::make_unique<TGIFSubImage>(gif.get());
    frame->SetBounds(s.left, s.top, s.width, s.height);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) frame->SetPixels(x, y, s.pixel(x, y));
    if (i == 0 && loops >= 0) {
      auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
      loop->Loops = uint16_t(loops);
      frame->Extensions.Add(std::move(loop));
    }
    auto gce = std::make_unique<TGIFGraphicControlExtension>(frame.get());
    gce->SetDisposal(s.disposal);
    gce->Delay = uint16_t(s.delay);
    if (s.transparent >= 0) {
      gce->SetTransparent(true);
      gce->SetTransparentColorIndex(uint8_t(s.transparent));
    }
    frame->Extensions.Add(std::move(gce));
    gif->Add(std::move(frame));
  }
  return gif;
}

inline std::function<uint8_t(int, int)> Solid(int index) {
  return [index](int, int) { return uint8_t(index); };
}
// Every other pixel of a checker board transparent (index 7).
inline std::function<uint8_t(int, int)> Holes(int index) {
  return [index](int x, int y) { return uint8_t((x + y) % 2 ? 7 : index); };
}

// Every disposal method, restore-to-previous after each kind of predecessor, and transparency. Without
// AllCases two cases that Pillow treats its own way are left out: a restore-to-background frame with
// transparent pixels (Pillow restores it with the transparent colour) and a frame without disposal
// before a restore-to-previous frame.
inline std::unique_ptr<TGIFImage> DisposalAnimation(bool allCases) {
  return MakeAnimation(24, 16,
                       {{0, 0, 24, 16, dmNoDisposal, 5, -1, [](int x, int y) { return uint8_t(1 + (x / 4 + y / 4) % 3); }},
                        {4, 2, 8, 6, dmBackground, 1, allCases ? 7 : -1, allCases ? Holes(2) : Solid(2)},
                        {10, 4, 10, 8, dmPrevious, 0, -1, Solid(3)},
                        {2, 8, 12, 6, allCases ? dmNone : dmNoDisposal, 3, 7, Holes(4)},
                        {0, 0, 6, 6, dmPrevious, 2, -1, Solid(5)},
                        {12, 6, 8, 8, dmBackground, 2, -1, Solid(6)},
                        {14, 2, 6, 6, dmNoDisposal, 2, 7, Holes(1)}},
                       0);
}

using Picture = std::vector<uint8_t>;  // R, G, B rows top to bottom

inline Picture Snapshot(const TDibGraphic& img) {
  Picture p;
  std::vector<uint8_t> bgr(size_t(img.GetWidth()) * 3);
  for (int y = 0; y < img.GetHeight(); ++y) {
    ReadRowBgr(img, y, bgr.data());
    for (size_t i = 0; i < bgr.size(); i += 3) p.insert(p.end(), {bgr[i + 2], bgr[i + 1], bgr[i]});
  }
  return p;
}

// Paints every frame of one pass straight onto a picture of the logical screen filled with the
// background colour and keeps the picture after each frame.
// A canvas that, like a window's, keeps nothing drawn on it: an animation drawn on it without doDirectDraw
// is painted into the image's cached picture, which is then drawn on the canvas.
struct TWindowCanvas : TDibCanvas {
  using TDibCanvas::TDibCanvas;
  bool KeepsPixels() const override { return false; }
};

inline std::vector<Picture> PaintFrames(TGIFImage& gif, TGIFDrawOptions options) {
  TFakeClock clock;
  TDibGraphic screen;
  screen.NewImage(gif.GetWidth(), gif.GetHeight(), ifTrueColor, nullptr, 96, 96);
  TDibCanvas canvas(screen);
  canvas.FillRect(Rect(0, 0, gif.GetWidth(), gif.GetHeight()), kPalette[0]);
  std::vector<Picture> pictures;
  gif.DrawOptions = options;
  gif.OnFramePainted = [&](TGIFPainter&) { pictures.push_back(Snapshot(screen)); };
  gif.Draw(canvas, Rect(0, 0, gif.GetWidth(), gif.GetHeight()));
  gif.OnFramePainted = nullptr;
  return pictures;
}

}  // namespace quorel::giftest
