// The one-line choice files as their windows read them, on hostile input written as the file: the
// repeat rectangle is a non-empty part of the screen, the zoom factor 2, 4 or 8, the thumbnail size
// one of the three sizes.
#include <cstdint>
#include <string>

#include "app/core/areacapture.h"
#include "app/core/thumbgrid.h"
#include "scratch_folder.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + "/choice.dat";
  ScratchWrite(path, data, size);
  const platform::Rect screen{0, 0, 1280, 1024};
  if (const auto r = ReadRepeatRect(path, screen)) {
    if (r->IsEmpty() || r->left < screen.left || r->top < screen.top || r->right > screen.right ||
        r->bottom > screen.bottom)
      __builtin_trap();
  }
  const int factor = ReadZoomFactor(path);
  if (factor != 2 && factor != 4 && factor != 8) __builtin_trap();
  const int sizeMode = ReadThumbSizeMode(path);
  if (sizeMode < kThumbSmall || sizeMode > kThumbLarge) __builtin_trap();
  return 0;
}
