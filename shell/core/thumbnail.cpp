#include "shell/core/thumbnail.h"

#include <cmath>

#include "framework/streams.h"
#include "framework/systemcolors.h"
#include "imaging/registry.h"
#include "imaging/resampler.h"

namespace quorel {

namespace {

void PutPixel(TDibGraphic& image, int x, int y, TColor color) {
  uint8_t* p = image.ScanLine(y) + x * 3;  // blue, green, red
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
}

// One ring of the frame, Inset pixels in: the bottom row and right column in Bottom, the rest of the
// top row and left column in Top.
void Ring(TDibGraphic& image, int inset, TColor top, TColor bottom) {
  const int left = inset, right = image.GetWidth() - 1 - inset;
  const int upper = inset, lower = image.GetHeight() - 1 - inset;
  if (right < left || lower < upper) return;
  for (int x = left; x < right; ++x) PutPixel(image, x, upper, top);
  for (int y = upper; y < lower; ++y) PutPixel(image, left, y, top);
  for (int y = upper; y <= lower; ++y) PutPixel(image, right, y, bottom);
  for (int x = left; x <= right; ++x) PutPixel(image, x, lower, bottom);
}

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

TThumbColors SystemThumbColors() {
  return {SystemColor(TSystemColor::clBtnFace), SystemColor(TSystemColor::clBtnHighlight),
          SystemColor(TSystemColor::clBtnShadow)};
}

std::unique_ptr<TDibGraphic> FrameThumbnail(const TDibGraphic* picture, int width, int height,
                                            const TThumbColors& colors) {
  auto bitmap = std::make_unique<TDibGraphic>();
  bitmap->NewImage(width, height, ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) PutPixel(*bitmap, x, y, colors.btnFace);

  if (picture && !picture->IsEmpty()) {
    const int pw = picture->GetWidth(), ph = picture->GetHeight();
    // The box inside the frame; its right and bottom edges are width - 2 and height - 2, and the
    // picture is placed against them from 0, as the thumbnails have always been laid out.
    TRect r = Rect(2, 2, width - 2, height - 2);
    if (pw <= r.Right && ph <= r.Bottom) {
      const int x = (r.Right - pw) / 2, y = (r.Bottom - ph) / 2;
      StretchPixels(*bitmap, Rect(x, y, x + pw, y + ph), *picture, Rect(0, 0, pw, ph), TStretchMode::smHalftone);
    } else {
      const double fx = static_cast<double>(r.Right) / pw, fy = static_cast<double>(r.Bottom) / ph;
      if (fx > fy) {
        r.Top = 0;
        const int w = RoundHalfEven(pw * fy);
        r.Left = (r.Right - w) / 2;
        r.Right = r.Left + w;
      } else {
        r.Left = 0;
        const int h = RoundHalfEven(ph * fx);
        r.Top = (r.Bottom - h) / 2;
        r.Bottom = r.Top + h;
      }
      if (!r.IsEmpty())
        StretchPixels(*bitmap, r, *picture, Rect(0, 0, pw, ph), TStretchMode::smHalftone);
    }
  }

  Ring(*bitmap, 0, colors.btnFace, RGB(0, 0, 0));
  Ring(*bitmap, 1, colors.btnHighlight, colors.btnShadow);
  return bitmap;
}

std::shared_ptr<const TDibGraphic> MakeThumbnail(const TThumbJob& job) {
  InitImagingLibrary();
  const TGraphicClass cls = PictureClassForFile(job.path);
  if (!cls) return nullptr;
  TFileStream file(job.path, fmOpenRead | fmRegularOnly);
  // A thumbnail shows a few thousand pixels: a file claiming more than the budget is not decoded.
  const TPixelBudget budget(kThumbnailPixelBudget);
  std::unique_ptr<TGraphic> graphic = cls->Create();
  graphic->LoadFromStream(file);
  const TDibGraphic* source = dynamic_cast<const TDibGraphic*>(graphic.get());
  TDibGraphic converted;
  if (!source) {
    graphic->AssignTo(converted);  // a GIF's first frame
    source = &converted;
  }
  if (source->IsEmpty()) return nullptr;
  return FrameThumbnail(source, job.width, job.height, job.colors);
}

TThumbWorker::TThumbWorker(TPoster poster, TMaker maker)
    : poster_(std::move(poster)), maker_(std::move(maker)), thread_([this] { Run(); }) {}

TThumbWorker::~TThumbWorker() {
  {
    std::lock_guard guard(lock_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TThumbWorker::Hand(TThumbJob job) {
  {
    std::lock_guard guard(lock_);
    job_ = std::move(job);
  }
  wake_.notify_one();
}

void TThumbWorker::Run() {
  for (;;) {
    TThumbJob job;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stop_ || job_.has_value(); });
      if (stop_) return;
      job = std::move(*job_);
      job_.reset();
    }
    TThumbResult result{job.id, job.generation, nullptr};
    try {
      result.picture = maker_(job);
    } catch (...) {
      result.picture = nullptr;  // this item gets no picture; the next job is made as usual
    }
    poster_(std::move(result));
  }
}

}  // namespace quorel
