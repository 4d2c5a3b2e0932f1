// Feeds arbitrary bytes to the GIF reader: every input must load (with warnings) or raise the library's
// exceptions. A loaded image is drawn and written back, and what was written must load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/streams.h"
#include "gif_fuzzing.h"
#include "imaging/formats/gifimage.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LimitGIFSizes();
  TGIFImage gif;
  try {
    TMemoryStream stream(data, size);
    gif.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  try {
    if (!gif.Empty() && int64_t(gif.GetWidth()) * gif.GetHeight() <= (1 << 16)) {
      TDibGraphic picture;
      picture.Assign(&gif);
    }
  } catch (const Exception&) {
  }
  TMemoryStream out;
  try {
    gif.SaveToStream(out);
  } catch (const Exception&) {
    return 0;  // pixels beyond their colour table, or no pixels at all
  }
  // What we wrote reads back to the same pixels.
  TGIFImage again;
  out.SetPosition(0);
  try {
    again.LoadFromStream(out);
  } catch (const Exception&) {
    std::abort();
  }
  if (FramePixels(again) != FramePixels(gif)) std::abort();
  return 0;
}
