#pragma once
// Playing an animated GIF: a painter paints the frames of a TGIFImage one after the other on a canvas,
// with the frames' delays, the loop count of the loop extension and the frames' disposal methods. A
// frame's disposal is carried out when the next frame is due; what it restores is kept in off-screen
// images the size of the frames concerned, never of the whole screen.
//
// Everything runs on the thread that draws (the GUI thread). An asynchronous painter (doAsync) paints
// its first frame inside Draw and every later one from a single-shot timer of its own; a synchronous
// painter runs its whole loop inside Draw, sleeping and processing pending messages between frames.
// An asynchronous painter made on any other thread than the event loop's paints the first frame only,
// and makes no timer.
// The schedule reads a clock that tests replace.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/timer.h"
#include "imaging/formats/gifimage.h"

namespace quorel {

// Milliseconds for the painter's schedule.
class TGIFClock {
public:
  virtual ~TGIFClock() = default;
  virtual int64_t Now() = 0;
  virtual void Sleep(int milliseconds) = 0;
};
// The clock painters use: the steady clock unless a test has set another (nullptr restores it).
TGIFClock& GIFClock();
void SetGIFClock(TGIFClock* clock);

// Disposal methods of the graphic control extension (4-7 draw nothing).
enum TGIFDisposal : uint8_t { dmNone = 0, dmNoDisposal = 1, dmBackground = 2, dmPrevious = 3 };

class TGIFPainter : public std::enable_shared_from_this<TGIFPainter> {
public:
  // A painter of Image straight on Canvas in Rect.
  TGIFPainter(const TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
  // A painter of Image into Target (the image's cached picture of its logical screen) at (0, 0).
  TGIFPainter(const TGIFImage& image, std::shared_ptr<TDibGraphic> target, TGIFDrawOptions options);
  ~TGIFPainter();
  TGIFPainter(const TGIFPainter&) = delete;
  TGIFPainter& operator=(const TGIFPainter&) = delete;

  // Runs the loop: a synchronous painter to its end; an asynchronous one up to its first wait.
  void Start();
  // Ends the painter: it stops where it is, sends OnPaintEnd and detaches from the image. Called from
  // one of its own handlers it only asks, and the painter ends when the handler returns.
  void Stop();
  // Ends the current wait early (asynchronous painters continue from the event loop).
  void Wake();
  void SetAnimationSpeed(int percent);
  // Unlinks the painter from its image (the image's painter list and Painter) and frees its buffers.
  void Detach();

  // Still running on this canvas and rectangle.
  bool PaintsOn(const TCanvas& canvas, const TRect& rect) const;
  bool Terminated() const { return terminated_; }
  bool Ended() const { return stage_ == TStage::sEnded; }
  // An asynchronous painter waiting for its timer (or, paused at speed 0, for Wake).
  bool Waiting() const { return waiting_; }
  // The timer of an asynchronous painter (tests fire it).
  TTimer* Timer() const { return timer_.get(); }

  const TGIFImage* Image;  // nullptr once detached
  TCanvas* Canvas;
  TRect Rect;
  TGIFDrawOptions DrawOptions;
  int AnimationSpeed;
  int ActiveImage = -1;
  int Disposal = 0, OldDisposal = 0;
  bool Painted = false;
  TColor BackgroundColor = 0;
  // Present only while a disposal method needs it: the canvas under the frame just painted, when that
  // frame restores to the previous picture.
  std::unique_ptr<TDibGraphic> BackupBuffer;
  // With doTransparent: the canvas under each area that a frame restores to the background, as it was
  // when the painter started.
  struct TSavedArea {
    TRect area;
    std::unique_ptr<TDibGraphic> pixels;
  };
  std::vector<TSavedArea> Background;
  TGIFPainterEvent OnPaintStart, OnFramePaint, OnFramePainted, OnLoopRestart, OnPaintEnd;

private:
  enum class TStage { sNew, sPass, sFrame, sPaint, sPassEnd, sEnd, sEnded };

  void Prepare();
  void Advance();
  bool Async() const { return (DrawOptions & doAsync) != 0; }
  // The frame at Index, or nullptr when the painter is detached or Index lies beyond the frames.
  TGIFSubImage* Frame(int index) const;
  // Runs a handler; false when the painter has been detached meanwhile (the image may be gone).
  bool Notify(const TGIFPainterEvent& handler);
  bool CanvasUsable() const;
  void PaintFrame(const TGIFSubImage& frame);
  // Where restoring Frame's background paints, in canvas coordinates.
  std::vector<TRect> RestoreAreas(const TGIFSubImage& frame) const;
  void RestoreBackground(const std::vector<TRect>& areas);
  // Carries out the disposal of the frame painted last.
  void DisposePrevious();
  void OnTimerStep();
  // Ends the painter after a step failed (a frame that cannot be rendered), as Stop would.
  void Abandon();

  TStage stage_ = TStage::sNew;
  bool terminated_ = false;
  bool inStep_ = false;
  bool waiting_ = false;
  int loopCount_ = 1, loopPoint_ = 0;
  bool loopSeen_ = false;
  int delay_ = 0;
  int64_t lastTime_ = 0, lastWait_ = 0;
  int frameIndex_ = 0;
  // The file has frames that restore (or the options clear on each pass): frames with disposal 4-7
  // then draw nothing.
  bool restores_ = false;
  bool paintedInPass_ = false;
  int pendingDisposal_ = dmNoDisposal;
  std::vector<TRect> pendingAreas_;
  TRect backupArea_{};
  std::shared_ptr<const bool> canvasAlive_;
  std::shared_ptr<TDibGraphic> target_;  // the painted picture when painting into the image's cache
  std::unique_ptr<TDibCanvas> targetCanvas_;
  std::unique_ptr<TTimer> timer_;
};

}  // namespace quorel
