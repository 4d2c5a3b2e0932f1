#pragma once
// Shared pieces of the X11 backend tests: the Qt core application the services need, and screen grabs
// as plain RGB images to compare with ImageMagick's reading of the same screen.
#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <vector>

#include "platform/screengrabber.h"
#include "support/peers.h"

namespace quorel::testing {

inline QCoreApplication& CoreApp() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the event loop until Condition holds or TimeoutMs passed; Condition's last value.
template <typename F>
bool PumpUntil(F condition, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Grabs Rect into top-down memory and returns it as RGB; Ok receives the grab's answer.
inline TRgbImage GrabRgb(platform::ScreenGrabber& grabber, const platform::Rect& r, bool cursor, bool* ok = nullptr) {
  std::vector<uint8_t> bgr(size_t(r.Width()) * r.Height() * 3);
  const bool done = grabber.Grab(r, cursor, {bgr.data(), r.Width() * 3, r.Width(), r.Height()});
  if (ok) *ok = done;
  TRgbImage img{r.Width(), r.Height(), std::vector<uint8_t>(bgr.size())};
  for (size_t i = 0; i < bgr.size(); i += 3) {
    img.rgb[i] = bgr[i + 2];
    img.rgb[i + 1] = bgr[i + 1];
    img.rgb[i + 2] = bgr[i];
  }
  return img;
}

// ImageMagick's copy of the whole root window.
inline bool ImportRoot(TRgbImage* out) { return ReadWithProgram({"import", "-window", "root", "-depth", "8", "ppm:-"}, out); }

inline TRgbImage Crop(const TRgbImage& img, int x, int y, int w, int h) {
  TRgbImage c{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int row = 0; row < h; ++row)
    std::copy(img.At(x, y + row), img.At(x, y + row) + size_t(w) * 3, c.rgb.data() + size_t(row) * w * 3);
  return c;
}

}  // namespace quorel::testing
