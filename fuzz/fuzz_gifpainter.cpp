// The GIF painter on every picture the reader makes of hostile input, under a clock that only moves when
// the painter waits. The last byte of the input (and bit 0 of the byte before it, for tiling) chooses the
// drawing options; the animation is played on a picture in memory and on a canvas that keeps nothing
// (through the image's cached picture), and the image is assigned to a plain picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/streams.h"
#include "gif_fuzzing.h"
#include "imaging/formats/gifimage.h"
#include "imaging/formats/gifpainter.h"

using namespace quorel;

namespace {

class TFuzzClock : public TGIFClock {
public:
  int64_t Now() override { return now; }
  void Sleep(int milliseconds) override { now += milliseconds; }
  int64_t now = 0;
};

// A canvas like a window's: what is painted on it is not kept.
struct TWindowCanvas : TDibCanvas {
  using TDibCanvas::TDibCanvas;
  bool KeepsPixels() const override { return false; }
};

constexpr int kMaxPaints = 64;

void Play(TGIFImage& gif, TCanvas& canvas, const TRect& rect, TFuzzClock& clock) {
  int paints = 0;
  // Every painter ends after a bounded number of frames, whatever loop count or option the file asks for.
  gif.OnFramePainted = [&paints](TGIFPainter& painter) {
    if (++paints >= kMaxPaints) painter.Stop();
  };
  gif.Draw(canvas, rect);
  for (int tick = 0; tick < kMaxPaints; ++tick) {
    std::shared_ptr<TGIFPainter> painter = gif.Painter;
    if (!painter || !painter->Waiting() || !painter->Timer() || !painter->Timer()->Enabled()) break;
    clock.now += painter->Timer()->Interval();
    painter->Timer()->Fire();
  }
  gif.StopDraw();
  gif.OnFramePainted = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFuzzClock clock;
  SetGIFClock(&clock);
  LimitGIFSizes();
  if (size < 1) return 0;
  TGIFImage gif;
  try {
    TMemoryStream stream(data, size);
    gif.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  if (gif.Empty() || int64_t(gif.GetWidth()) * gif.GetHeight() > (1 << 16)) return 0;
  const int choice = data[size - 1] | (size >= 2 ? (data[size - 2] & 1) << 8 : 0);
  gif.DrawOptions = TGIFDrawOptions(doAnimate | (choice & (doAsync | doTransparent | doLoop | doLoopForever |
                                                           doValidateCanvas | doDirectDraw | doClearOnLoop | doTile)));
  try {
    TDibGraphic picture;
    picture.NewImage(gif.GetWidth(), gif.GetHeight(), ifTrueColor, nullptr, 0, 0);
    TDibCanvas canvas(picture);
    Play(gif, canvas, Rect(0, 0, picture.GetWidth(), picture.GetHeight()), clock);
    // Scaled into part of a window's canvas.
    TWindowCanvas window(picture);
    Play(gif, window, Rect(1, 1, 1 + picture.GetWidth() / 2, 1 + picture.GetHeight() / 3), clock);
    TDibGraphic assigned;
    gif.AssignTo(assigned);
    if (assigned.GetWidth() != gif.GetWidth() || assigned.GetHeight() != gif.GetHeight()) std::abort();
  } catch (const Exception&) {
    // A frame that cannot be shown (no colour table) is a clear error.
  }
  return 0;
}
