// Feeds arbitrary bytes to the GIF reader: every input must load (with warnings) or raise the library's
// exceptions. A loaded image is drawn and written back, and what was written must load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/streams.h"
#include "imaging/formats/gifimage.h"

using namespace quorel;

namespace {

// The pixels of the frames that hold any, in order.
std::vector<std::vector<uint8_t>> FramePixels(const TGIFImage& gif) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < gif.Images.Count(); ++i)
    if (!gif.Images[i]->Empty()) frames.emplace_back(gif.Images[i]->Data(), gif.Images[i]->Data() + gif.Images[i]->DataSize());
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large pictures are legal but only make the fuzzer slow.
  static const bool limited = [] {
    GIFMaxFramePixels = 1 << 20;
    GIFMaxDecodedBytes = 1 << 22;
    return true;
  }();
  (void)limited;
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
