// Feeds arbitrary bytes to the PNG reader: every input must load or raise the library's exceptions.
// A picture that loads is written back.
#include <cstddef>
#include <cstdint>

#include "imaging/formats/pnggraphic.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    // Pictures of more than 16 million pixels are legal but only make the fuzzer slow.
    SetPngUserLimits(4096, 4096);
    SetPngWarningSink([](const std::string&) {});
    return true;
  }();
  (void)setUp;
  try {
    TPngGraphic image;
    TMemoryStream stream(data, size);
    image.LoadFromStream(stream);
    image.Interlaced = (size & 1) != 0;
    image.SaveBackground = (size & 2) != 0;
    image.SaveTransparent = (size & 4) != 0 && image.ImageFormat() >= ifColor16;
    TMemoryStream out;
    image.SaveToStream(out);
  } catch (const Exception&) {
  }
  return 0;
}
