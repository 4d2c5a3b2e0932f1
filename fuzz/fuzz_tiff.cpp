// Feeds arbitrary bytes to the TIFF reader: every input must count its pages and load its first two
// pages or raise the library's exceptions. A page that loads is written back.
#include <cstddef>
#include <cstdint>

#include "imaging/formats/tiffgraphic.h"
#include "imaging/formats/tiffstream.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    // Keeps libtiff's blocks and our images and buffers small enough for a fast fuzzer.
    SetTiffAllocationLimit(int64_t(64) << 20);
    return true;
  }();
  (void)setUp;
  TMemoryStream stream(data, size);
  int pages = 0;
  try {
    pages = TTiffGraphic().GetImageCount(stream);
  } catch (const Exception&) {
  }
  for (int page = 1; page <= 2 && page <= pages; ++page) {
    try {
      TTiffGraphic image;
      image.ImageIndex = page;
      stream.SetPosition(0);
      image.LoadFromStream(stream);
      TMemoryStream out;
      image.SaveToStream(out);
    } catch (const Exception&) {
    }
  }
  return 0;
}
