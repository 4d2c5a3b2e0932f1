#pragma once
// What the GIF fuzz targets share: smaller size limits, and the pixels of an image's frames.
#include <cstdint>
#include <vector>

#include "imaging/formats/gifimage.h"

// Large pictures are legal but only make the fuzzer slow: once per process, frames and files are held
// to a few megapixels.
inline void LimitGIFSizes() {
  static const bool limited = [] {
    quorel::GIFMaxFramePixels = 1 << 20;
    quorel::GIFMaxDecodedBytes = 1 << 22;
    return true;
  }();
  (void)limited;
}

// The pixels of the frames that hold any, in order.
inline std::vector<std::vector<uint8_t>> FramePixels(const quorel::TGIFImage& gif) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < gif.Images.Count(); ++i)
    if (!gif.Images[i]->Empty())
      frames.emplace_back(gif.Images[i]->Data(), gif.Images[i]->Data() + gif.Images[i]->DataSize());
  return frames;
}
