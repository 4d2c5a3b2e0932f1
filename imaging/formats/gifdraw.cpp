// Drawing GIF frames and playing animations. Each frame is rendered once into an 8-bit image with its
// colours (on palette screens dithered onto the Web-safe palette) and a 1-bit mask of its transparent
// pixels, and drawn at its place in the logical screen scaled into the target rectangle, or tiled. An
// animation is played by a TGIFPainter.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "framework/dialogs.h"
#include "framework/eventloop.h"
#include "imaging/formats/gifimage.h"
#include "imaging/formats/gifpainter.h"
#include "imaging/formats/gifreduce.h"

namespace quorel {
namespace {

// True when every one of the N indices is below Count (a whole table of 256 holds them all).
bool RowBelow(const uint8_t* indices, int n, int count) {
  if (count >= 256) return true;
  uint8_t largest = 0;
  for (int x = 0; x < n; ++x) largest = std::max(largest, indices[x]);
  return largest < count;
}

// Number x Numerator / Denominator, rounded; 0 when the denominator is 0.
int MulDiv(int64_t number, int numerator, int denominator) {
  if (denominator == 0) return 0;
  return static_cast<int>(std::lrint(double(number) * numerator / denominator));
}

// Where a frame lands in Target: the part of the frame inside the logical screen (Src, in frame
// coordinates) and where it is drawn (Dst): scaled from the screen into Target, or with Tile at its
// offset in every cell of the screen's size across Target, clipped to the cell and to Target.
struct TFrameArea {
  TRect dst, src;
};

std::vector<TFrameArea> FrameAreas(const TGIFSubImage& frame, const TRect& target, bool tile) {
  const TGIFImage* image = frame.Image;
  const int screenWidth = image && image->GetWidth() > 0 ? image->GetWidth() : frame.Left() + frame.Width();
  const int screenHeight = image && image->GetHeight() > 0 ? image->GetHeight() : frame.Top() + frame.Height();
  const TRect visible = IntersectRect(frame.BoundsRect(), Rect(0, 0, screenWidth, screenHeight));
  std::vector<TFrameArea> areas;
  if (visible.IsEmpty()) return areas;
  auto inFrame = [&](const TRect& r) {
    return Rect(r.Left - frame.Left(), r.Top - frame.Top(), r.Right - frame.Left(), r.Bottom - frame.Top());
  };
  if (tile) {
    for (int y = target.Top; y < target.Bottom; y += screenHeight)
      for (int x = target.Left; x < target.Right; x += screenWidth) {
        const TRect cell = Rect(x + visible.Left, y + visible.Top, x + visible.Right, y + visible.Bottom);
        const TRect dst = IntersectRect(cell, target);
        if (dst.IsEmpty()) continue;
        areas.push_back({dst, inFrame(Rect(dst.Left - x, dst.Top - y, dst.Right - x, dst.Bottom - y))});
      }
    return areas;
  }
  areas.push_back({Rect(target.Left + MulDiv(visible.Left, target.Width(), screenWidth),
                        target.Top + MulDiv(visible.Top, target.Height(), screenHeight),
                        target.Left + MulDiv(visible.Right, target.Width(), screenWidth),
                        target.Top + MulDiv(visible.Bottom, target.Height(), screenHeight)),
                   inFrame(visible)});
  return areas;
}

class TSteadyClock : public TGIFClock {
public:
  int64_t Now() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

TSteadyClock g_steadyClock;
std::atomic<TGIFClock*> g_clock{nullptr};

// Timers of painters that are gone. A painter may end inside its own timer's callback, where the timer
// must live on until the callback has returned; it is freed at the next Draw or painter start.
std::mutex g_retiredLock;
std::vector<std::unique_ptr<TTimer>> g_retiredTimers;

void RetireTimer(std::unique_ptr<TTimer> timer) {
  if (!timer) return;
  // Only disabled: the callback may be the one running now.
  timer->SetEnabled(false);
  std::lock_guard<std::mutex> lock(g_retiredLock);
  g_retiredTimers.push_back(std::move(timer));
}

void ReleaseRetiredTimers() {
  std::vector<std::unique_ptr<TTimer>> timers;
  {
    std::lock_guard<std::mutex> lock(g_retiredLock);
    timers.swap(g_retiredTimers);
  }
}

}  // namespace

TGIFClock& GIFClock() {
  TGIFClock* clock = g_clock.load();
  return clock ? *clock : g_steadyClock;
}

void SetGIFClock(TGIFClock* clock) { g_clock = clock; }

// ---- frames ----

const TDibGraphic& TGIFSubImage::Bitmap() const {
  if (bitmap_) return *bitmap_;
  auto bitmap = std::make_unique<TDibGraphic>();
  if (width_ > 0 && height_ > 0) {
    const TGIFColorMap& colors = ActiveColorMap();
    // Neither the frame nor the file has colours to show the pixels with.
    if (colors.Count() == 0) throw GIFException(gifmsg::kNoColorTable);
    // On palette screens the frame is shown through the Web-safe palette, dithered.
    const bool dither = Image && Image->DoDither();
    const TPaletteRef palette = dither ? std::make_shared<TLogPalette>(WebPalette()) : colors.ExportPalette();
    if (data_.empty()) {
      bitmap->NewImage(width_, height_, ifColor256, palette.get(), 0, 0);
    } else {
      // The rows are written whole below: only their padding is cleared.
      bitmap->NewImageToOverwrite(width_, height_, ifColor256, palette.get(), 0, 0);
      bitmap->ClearRowPadding();
      if (Image) Image->Progress(TProgressStage::psStarting, 0, gifmsg::kProgressRendering);
      TNetscapeColorLookup web;
      std::unique_ptr<TFloydSteinbergDitherer> ditherer;
      std::vector<uint8_t> bgr;
      if (dither) {
        ditherer = std::make_unique<TFloydSteinbergDitherer>(width_, web);
        bgr.resize(static_cast<size_t>(width_) * 3);
      }
      // Indices beyond the colour table show entry 0 (with one warning per frame).
      const int count = colors.Count();
      bool warned = false;
      for (int y = 0; y < height_; ++y) {
        const uint8_t* in = data_.data() + int64_t(y) * width_;
        uint8_t* out = bitmap->ScanLine(y);
        // A row whose indices all lie inside the table is copied whole.
        if (!dither && RowBelow(in, width_, count)) {
          std::memcpy(out, in, static_cast<size_t>(width_));
        } else {
          for (int x = 0; x < width_; ++x) {
            uint8_t v = in[x];
            if (v >= count) {
              if (!warned) Warning(gsWarning, gifmsg::kInvalidColor);
              warned = true;
              v = 0;
            }
            if (dither) {
              const TGIFColor& c = colors.Entry(v);
              bgr[3 * size_t(x)] = c.Blue;
              bgr[3 * size_t(x) + 1] = c.Green;
              bgr[3 * size_t(x) + 2] = c.Red;
            } else {
              out[x] = v;
            }
          }
        }
        if (dither) ditherer->DitherRow(bgr.data(), out);
        if (Image && y % 32 == 0)
          Image->Progress(TProgressStage::psRunning, static_cast<int>(int64_t(y) * 100 / height_),
                          gifmsg::kProgressRendering);
      }
      if (Image) Image->Progress(TProgressStage::psEnding, 100, gifmsg::kProgressRendering);
    }
  }
  bitmap_ = std::move(bitmap);
  return *bitmap_;
}

const TDibGraphic* TGIFSubImage::Mask() const {
  if (maskMade_) return mask_.get();
  maskMade_ = true;
  if (!transparent_ || !gce_ || data_.empty()) return nullptr;
  const uint8_t index = gce_->TransparentColorIndex();
  auto mask = std::make_unique<TDibGraphic>();
  mask->NewImage(width_, height_, ifBlackWhite, nullptr, 0, 0);
  bool any = false;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* in = data_.data() + int64_t(y) * width_;
    uint8_t* out = mask->ScanLine(y);
    for (int x = 0; x < width_; ++x)
      if (in[x] == index) {
        out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        any = true;
      }
  }
  if (any) mask_ = std::move(mask);
  return mask_.get();
}

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) const {
  if (Empty()) return;
  const TDibGraphic& bitmap = Bitmap();
  const TDibGraphic* mask = doTransparent && transparent_ && NeedMask ? Mask() : nullptr;
  for (const TFrameArea& area : FrameAreas(*this, rect, doTile))
    canvas.StretchDraw(area.dst, bitmap, area.src, TStretchMode::smNearest, mask);
}

// ---- the image ----

void TGIFImage::DrawBitmap(TCanvas& canvas, const TRect& rect) const {
  const TRect all = Rect(0, 0, bitmap_->GetWidth(), bitmap_->GetHeight());
  if (!(DrawOptions & doTile)) {
    canvas.StretchDraw(rect, *bitmap_, all, TStretchMode::smNearest);
    return;
  }
  for (int y = rect.Top; y < rect.Bottom; y += all.Bottom)
    for (int x = rect.Left; x < rect.Right; x += all.Right)
      canvas.StretchDraw(Rect(x, y, x + all.Right, y + all.Bottom), *bitmap_, all, TStretchMode::smNearest);
}

bool TGIFImage::DrawCoversItsArea() const {
  if (drawing_ || Images.Count() == 0 || (Images.Count() > 1 && (DrawOptions & doAnimate)) || (DrawOptions & doTile))
    return false;
  const TGIFSubImage& frame = *Images[0];
  if (frame.Empty() || frame.ActiveColorMap().Count() == 0) return false;
  if ((DrawOptions & doTransparent) && frame.Transparent() && frame.NeedMask) return false;
  return frame.Left() == 0 && frame.Top() == 0 && frame.Width() >= GetWidth() && frame.Height() >= GetHeight();
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
  if (drawing_ || Images.Count() == 0) return;
  ReleaseRetiredTimers();
  drawing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{drawing_};
  const bool transparent = (DrawOptions & doTransparent) != 0, tile = (DrawOptions & doTile) != 0;
  // A still picture.
  if (Images.Count() == 1 || !(DrawOptions & doAnimate)) {
    Images[0]->Draw(canvas, rect, transparent, tile);
    return;
  }
  // The animation's picture so far. A canvas on a picture in memory keeps what is painted on it, so the
  // painter paints straight on it, as with doDirectDraw: no second picture of the screen is made.
  const bool direct = (DrawOptions & doDirectDraw) != 0 || canvas.KeepsPixels();
  if (bitmap_ && !direct) {
    DrawBitmap(canvas, rect);
    return;
  }
  std::shared_ptr<TGIFPainter> last;
  {
    std::lock_guard<std::mutex> lock(PaintersLock);
    if (Painter && Painter->PaintsOn(canvas, rect)) return;
    last = Painter;
  }
  if (last) last->Stop();
  FreeBitmap();
  if (GetEmpty() || rect.IsEmpty()) return;

  std::shared_ptr<TGIFPainter> painter;
  if (direct) {
    painter = std::make_shared<TGIFPainter>(*this, canvas, rect, DrawOptions);
  } else {
    // The painter paints the logical screen into the cached picture, which starts as the canvas under
    // Rect; the picture is then drawn on the canvas.
    if (GetWidth() <= 0 || GetHeight() <= 0) return;
    auto picture = std::make_shared<TDibGraphic>();
    if (rect.Width() != GetWidth() || rect.Height() != GetHeight() || !canvas.CopyRect(rect, *picture)) {
      picture->NewImage(GetWidth(), GetHeight(), ifTrueColor, nullptr, 0, 0);
      TDibGraphic under;
      if (canvas.CopyRect(rect, under)) {
        TDibCanvas pictureCanvas(*picture);
        pictureCanvas.StretchDraw(Rect(0, 0, GetWidth(), GetHeight()), under, Rect(0, 0, rect.Width(), rect.Height()),
                                  TStretchMode::smNearest);
      }
    }
    bitmap_ = picture;
    painter = std::make_shared<TGIFPainter>(*this, picture, DrawOptions);
  }
  painter->OnPaintStart = OnPaintStart;
  painter->OnFramePaint = OnFramePaint;
  painter->OnFramePainted = OnFramePainted;
  painter->OnLoopRestart = OnLoopRestart;
  painter->OnPaintEnd = OnPaintEnd;
  {
    std::lock_guard<std::mutex> lock(PaintersLock);
    Painters.push_back(painter);
    Painter = painter;
  }
  painter->Start();
  if (!direct && bitmap_) DrawBitmap(canvas, rect);
}

void TGIFImage::AssignTo(TGraphic& dest) const {
  auto* dib = dynamic_cast<TDibGraphic*>(&dest);
  if (!dib) {
    TGraphic::AssignTo(dest);
    return;
  }
  if (GetEmpty()) {
    dib->Assign(nullptr);
    return;
  }
  if (!bitmap_) {
    const TGIFSubImage& first = *Images[0];
    auto bitmap = std::make_shared<TDibGraphic>();
    if (first.Left() == 0 && first.Top() == 0 && first.Width() == GetWidth() && first.Height() == GetHeight()) {
      bitmap->Assign(&first.Bitmap());
    } else {
      const TPaletteRef palette = GetPalette();
      if (!palette) throw GIFException(gifmsg::kNoColorTable);
      bitmap->NewImage(GetWidth(), GetHeight(), ifColor256, palette.get(), 0, 0);
      TDibCanvas canvas(*bitmap);
      first.Draw(canvas, Rect(0, 0, GetWidth(), GetHeight()), false, false);
    }
    bitmap_ = std::move(bitmap);
  }
  dib->Assign(bitmap_.get());
}

void TGIFImage::StopDraw() const {
  std::vector<std::shared_ptr<TGIFPainter>> painters;
  {
    std::lock_guard<std::mutex> lock(PaintersLock);
    painters = Painters;
  }
  // A painter stopped from inside one of its own handlers ends only when the handler returns; it is
  // unlinked now so that it never touches this image again.
  for (const auto& painter : painters) {
    painter->Stop();
    painter->Detach();
  }
  FreeBitmap();
}

// ---- the painter ----

TGIFPainter::TGIFPainter(const TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options)
    : Image(&image), Canvas(&canvas), Rect(rect), DrawOptions(options), AnimationSpeed(image.AnimationSpeed),
      canvasAlive_(canvas.AliveFlag()) {
  Prepare();
}

TGIFPainter::TGIFPainter(const TGIFImage& image, std::shared_ptr<TDibGraphic> target, TGIFDrawOptions options)
    : Image(&image), Canvas(nullptr), Rect(quorel::Rect(0, 0, target->GetWidth(), target->GetHeight())),
      DrawOptions(options), AnimationSpeed(image.AnimationSpeed), target_(std::move(target)) {
  targetCanvas_ = std::make_unique<TDibCanvas>(*target_);
  Canvas = targetCanvas_.get();
  canvasAlive_ = Canvas->AliveFlag();
  Prepare();
}

TGIFPainter::~TGIFPainter() {
  // The painter may go while its own timer's callback runs (it held the last reference).
  RetireTimer(std::move(timer_));
}

void TGIFPainter::Prepare() {
  ReleaseRetiredTimers();
  const TGIFImage& image = *Image;
  if (image.Images.Count() <= 1) DrawOptions &= TGIFDrawOptions(~(doAsync | doAnimate));
  // Frames that come from a timer need the event loop's thread: drawn on a worker thread (a thumbnail
  // made in the background), the picture is its first frame, and the painter makes no timer.
  if (Async() && !OnEventLoopThread()) DrawOptions &= TGIFDrawOptions(~(doAsync | doAnimate));
  // The colour that restores the background.
  if (image.DrawBackgroundColor != clNone) BackgroundColor = image.DrawBackgroundColor;
  else if (image.Header.ColorMap.Count() == 0) BackgroundColor = RGB(255, 255, 255);  // the window colour
  else BackgroundColor = image.BackgroundColor();
  // Frames that restore to the background: with doTransparent the canvas under each of their areas is
  // kept now, before anything is painted, as the background they restore (those areas only, never the
  // whole screen).
  restores_ = (DrawOptions & doClearOnLoop) != 0;
  for (int i = 0; i < image.Images.Count(); ++i) {
    const TGIFSubImage& frame = *image.Images[i];
    const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
    const int disposal = gce ? gce->Disposal() : dmNoDisposal;
    restores_ |= disposal == dmBackground || disposal == dmPrevious;
    if (!(DrawOptions & doTransparent) || !(disposal == dmBackground || ((DrawOptions & doClearOnLoop) && i == 0)))
      continue;
    for (const TRect& area : RestoreAreas(frame)) {
      if (std::any_of(Background.begin(), Background.end(), [&](const TSavedArea& s) { return s.area == area; }))
        continue;
      auto pixels = std::make_unique<TDibGraphic>();
      // A canvas that cannot be read back restores with the background colour.
      if (!Canvas->CopyRect(area, *pixels)) break;
      Background.push_back({area, std::move(pixels)});
    }
  }
  if (Async()) {
    timer_ = CreateTimer();
    timer_->SetEnabled(false);
    // The timer is disabled for good before the painter goes, so the callback never outlives it.
    timer_->OnTimer = [this] { OnTimerStep(); };
  }
}

void TGIFPainter::Start() {
  if (stage_ != TStage::sNew) return;
  try {
    Advance();
  } catch (...) {
    Abandon();
    throw;
  }
}

void TGIFPainter::Abandon() {
  terminated_ = true;
  waiting_ = false;
  if (timer_) timer_->SetEnabled(false);
  if (!Ended()) Advance();
}

void TGIFPainter::Stop() {
  terminated_ = true;
  if (inStep_ || stage_ == TStage::sNew || Ended()) return;
  if (waiting_) {
    waiting_ = false;
    if (timer_) timer_->SetEnabled(false);
  }
  Advance();
}

void TGIFPainter::Wake() {
  if (!waiting_ || inStep_) return;
  lastWait_ = 0;
  lastTime_ = GIFClock().Now();
  timer_->SetInterval(0);
  timer_->SetEnabled(true);
}

void TGIFPainter::SetAnimationSpeed(int percent) {
  AnimationSpeed = percent;
  Wake();
}

void TGIFPainter::OnTimerStep() {
  if (timer_) timer_->SetEnabled(false);
  if (!waiting_) return;
  waiting_ = false;
  // Nobody would hear of a failure here: a frame that cannot be rendered ends the painter.
  try {
    Advance();
  } catch (...) {
    Abandon();
  }
}

void TGIFPainter::Detach() {
  if (const TGIFImage* image = Image) {
    std::lock_guard<std::mutex> lock(image->PaintersLock);
    if (image->Painter.get() == this) image->Painter.reset();
    auto& list = image->Painters;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; }),
               list.end());
    Image = nullptr;
  }
  BackupBuffer.reset();
  Background.clear();
  pendingAreas_.clear();
}

TGIFSubImage* TGIFPainter::Frame(int index) const {
  if (!Image || index < 0 || index >= Image->Images.Count()) return nullptr;
  return Image->Images[index];
}

bool TGIFPainter::Notify(const TGIFPainterEvent& handler) {
  if (handler) handler(*this);
  return Image != nullptr;
}

bool TGIFPainter::CanvasUsable() const { return canvasAlive_ && *canvasAlive_ && Canvas->Valid(); }

bool TGIFPainter::PaintsOn(const TCanvas& canvas, const TRect& rect) const {
  // A canvas made where a destroyed one was is another canvas.
  return !Ended() && Canvas == &canvas && CanvasUsable() && Rect == rect;
}

// The painter's loop as a state machine. A synchronous painter goes through it in one call; an
// asynchronous one returns at each wait and comes back from its timer.
void TGIFPainter::Advance() {
  if (inStep_) return;
  inStep_ = true;
  const std::shared_ptr<TGIFPainter> keep = weak_from_this().lock();
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inStep_};
  TGIFClock& clock = GIFClock();
  for (;;) {
    switch (stage_) {
      case TStage::sNew:
        ActiveImage = 0;
        if (!Notify(OnPaintStart)) terminated_ = true;
        Painted = false;
        loopCount_ = 1;
        loopPoint_ = 0;
        loopSeen_ = false;
        delay_ = Async() ? 0 : 1;
        OldDisposal = dmNoDisposal;
        lastTime_ = clock.Now();
        lastWait_ = 0;
        stage_ = TStage::sPass;
        break;

      case TStage::sPass:
        if ((loopCount_ == 0 && !(DrawOptions & doLoopForever)) || terminated_ || !Image) {
          stage_ = TStage::sEnd;
          break;
        }
        ActiveImage = loopPoint_;
        if (Painted && !Notify(OnLoopRestart)) {
          stage_ = TStage::sEnd;
          break;
        }
        stage_ = TStage::sFrame;
        break;

      case TStage::sFrame: {
        // One frame step: wait out the previous frame's delay, then paint.
        TGIFSubImage* frame = Frame(ActiveImage);
        if (terminated_ || !frame || frame->Empty()) {
          stage_ = TStage::sPassEnd;
          break;
        }
        frameIndex_ = ActiveImage;
        stage_ = TStage::sPaint;
        if (delay_ <= 0) break;
        frame->Bitmap();  // rendered ahead, while waiting costs nothing
        const int64_t now = clock.Now();
        if (AnimationSpeed < 1) {
          delay_ = Async() ? -1 : 1000 * 12;
        } else {
          delay_ = MulDiv(int64_t(delay_) * 12 - (now - lastTime_ - lastWait_) / 2, 100, AnimationSpeed);
          lastWait_ = delay_;
        }
        lastTime_ = now;
        if (Async()) {
          // A paused painter (speed 0) waits until woken; a delay below 1 does not wait.
          if (delay_ >= 1) {
            timer_->SetInterval(delay_);
            timer_->SetEnabled(true);
            waiting_ = true;
            return;
          }
          if (AnimationSpeed < 1) {
            waiting_ = true;
            return;
          }
          break;
        }
        int left = std::max(delay_, 1);
        while (left > 0 && !terminated_) {
          const int64_t before = clock.Now();
          clock.Sleep(std::min(left, 100));
          left -= static_cast<int>(clock.Now() - before);
          ProcessMessages();
        }
        break;
      }

      case TStage::sPaint: {
        TGIFSubImage* frame = Frame(frameIndex_);
        if (terminated_ || !frame || !Notify(OnFramePaint)) {
          stage_ = TStage::sEnd;
          break;
        }
        frame = Frame(frameIndex_);  // a handler may have changed the frames
        if (!frame) {
          stage_ = TStage::sEnd;
          break;
        }
        Disposal = dmNoDisposal;
        for (int i = 0; i < frame->Extensions.Count(); ++i) {
          TGIFExtension* ext = frame->Extensions[i];
          if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(ext)) {
            Disposal = gce->Disposal();
          } else if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(ext); loop && !loopSeen_) {
            loopSeen_ = true;
            loopCount_ = loop->Loops;
            if (loop->Loops != 0 && !(DrawOptions & doLoopForever)) loopPoint_ = frameIndex_;
            if (loop->Loops == 0 || (DrawOptions & doLoopForever)) {
              if (Async()) loopCount_ = -1;
              loopPoint_ = frameIndex_;
            }
          }
        }
        PaintFrame(*frame);
        paintedInPass_ = true;
        OldDisposal = Disposal;
        if (terminated_) {
          stage_ = TStage::sEnd;
          break;
        }
        const TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
        if (!gce || gce->Delay == 0) {
          delay_ = GIFDefaultDelay;
        } else {
          delay_ = std::max<int>(gce->Delay, GIFMinimumDelay);
          if (!Async()) delay_ = std::min<int>(delay_, GIFMaximumDelay);
        }
        if (!Notify(OnFramePainted) || terminated_) {
          stage_ = TStage::sEnd;
          break;
        }
        if (ActiveImage == frameIndex_) ++ActiveImage;
        stage_ = (DrawOptions & doAnimate) ? TStage::sFrame : TStage::sPassEnd;
        break;
      }

      case TStage::sPassEnd:
        if (loopCount_ > 0) --loopCount_;
        stage_ = (DrawOptions & doAnimate) && (DrawOptions & doLoop) ? TStage::sPass : TStage::sEnd;
        // A pass that painted nothing (its first frame is empty) would be the same every time: looping
        // for ever on it would never wait or paint, so the painter ends.
        if (!paintedInPass_) stage_ = TStage::sEnd;
        paintedInPass_ = false;
        break;

      case TStage::sEnd:
        ActiveImage = -1;
        stage_ = TStage::sEnded;
        if (OnPaintEnd) OnPaintEnd(*this);
        Detach();
        if (timer_) timer_->SetEnabled(false);
        return;

      case TStage::sEnded:
        return;
    }
  }
}

void TGIFPainter::PaintFrame(const TGIFSubImage& frame) {
  if (!CanvasUsable()) {
    // Nothing is drawn on a canvas that has gone; a painter that validates its canvas ends.
    if (DrawOptions & doValidateCanvas) terminated_ = true;
    return;
  }
  const bool transparent = (DrawOptions & doTransparent) != 0, tile = (DrawOptions & doTile) != 0;
  DisposePrevious();
  if (!restores_) {
    frame.Draw(*Canvas, Rect, transparent, tile);
    Painted = true;
    return;
  }
  if (Disposal > dmPrevious) return;  // 4-7: nothing is drawn
  if ((DrawOptions & doClearOnLoop) && frameIndex_ == 0) RestoreBackground(RestoreAreas(frame));
  if (Disposal == dmPrevious) {
    // The canvas under the frame, put back when the next frame is due. (A canvas that cannot be read
    // back keeps the frame.)
    TRect under{};
    for (const TRect& a : RestoreAreas(frame))
      under = under.IsEmpty() ? a
                              : quorel::Rect(std::min(under.Left, a.Left), std::min(under.Top, a.Top),
                                             std::max(under.Right, a.Right), std::max(under.Bottom, a.Bottom));
    BackupBuffer = std::make_unique<TDibGraphic>();
    if (!under.IsEmpty() && Canvas->CopyRect(under, *BackupBuffer)) backupArea_ = under;
    else BackupBuffer.reset();
  }
  frame.Draw(*Canvas, Rect, transparent, tile);
  pendingDisposal_ = Disposal;
  if (Disposal == dmBackground) pendingAreas_ = RestoreAreas(frame);
  Painted = true;
}

void TGIFPainter::DisposePrevious() {
  if (pendingDisposal_ == dmBackground) RestoreBackground(pendingAreas_);
  if (pendingDisposal_ == dmPrevious && BackupBuffer)
    Canvas->StretchDraw(backupArea_, *BackupBuffer, quorel::Rect(0, 0, backupArea_.Width(), backupArea_.Height()),
                        TStretchMode::smNearest);
  BackupBuffer.reset();
  pendingAreas_.clear();
  pendingDisposal_ = dmNoDisposal;
}

std::vector<TRect> TGIFPainter::RestoreAreas(const TGIFSubImage& frame) const {
  // Tiled only when the frame is smaller than the screen; else the frame's rectangle scaled into Rect.
  const bool tile = (DrawOptions & doTile) && Image &&
                    (frame.Width() < Image->GetWidth() || frame.Height() < Image->GetHeight());
  std::vector<TRect> areas;
  for (const TFrameArea& area : FrameAreas(frame, Rect, tile)) {
    const TRect inside = IntersectRect(area.dst, Rect);
    if (!inside.IsEmpty()) areas.push_back(inside);
  }
  return areas;
}

void TGIFPainter::RestoreBackground(const std::vector<TRect>& areas) {
  for (const TRect& area : areas) {
    auto saved = std::find_if(Background.begin(), Background.end(), [&](const TSavedArea& s) { return s.area == area; });
    if (saved != Background.end())
      Canvas->StretchDraw(area, *saved->pixels, quorel::Rect(0, 0, area.Width(), area.Height()), TStretchMode::smNearest);
    else
      Canvas->FillRect(area, BackgroundColor);
  }
}

}  // namespace quorel
