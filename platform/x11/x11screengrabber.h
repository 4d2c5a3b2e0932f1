#pragma once
// Screen copies from the X server: MIT-SHM GetImage into one shared segment kept between grabs (plain
// GetImage when the server has no MIT-SHM or refuses it), pixels converted through the root visual's
// layout, and the cursor drawn in from XFixes (the program's own arrow at the pointer without XFixes).
#include <cstdint>
#include <memory>

#include "platform/screengrabber.h"
#include "platform/x11/x11session.h"

namespace quorel::platform {

struct ScreenPixelFormat;

class X11ScreenGrabber : public ScreenGrabber {
public:
  explicit X11ScreenGrabber(X11Session& session);
  ~X11ScreenGrabber() override;

  Rect ScreenRect() override;
  bool Grab(const Rect& rect, bool withCursor, const PixelTarget& pixels) override;

  // Tests and benchmarks compare the ways of reading: false forces plain GetImage, or the program's own
  // arrow in place of the server's cursor (an Xvfb without XFixes cannot be tested: it breaks when a
  // client leaves).
  void SetUseShm(bool use) { useShm_ = use; }
  void SetUseXFixes(bool use) { useXFixes_ = use; }

private:
  struct Shm;
  bool GrabInside(const Rect& inside, const PixelTarget& pixels, int dx, int dy);
  bool ShmImage(const Rect& inside, const uint8_t** data, size_t* size, uint32_t* visualId, uint8_t* depth);
  void DrawCursor(const PixelTarget& pixels, Point origin);
  bool PixelFormatFor(uint8_t depth, uint32_t visualId, ScreenPixelFormat* format, int* bitsPerPixel, int* pad);

  X11Session& session_;
  bool useShm_ = true;
  bool useXFixes_ = true;
  bool shmBroken_ = false;
  std::unique_ptr<Shm> shm_;
};

}  // namespace quorel::platform
