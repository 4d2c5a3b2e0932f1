#pragma once
// LoadFromStream of one format class on hostile input. The first byte chooses LoadAllImages (bit 0),
// ImageIndex (bits 1-2, 1 to 4) and a junk prefix of 0-7 bytes (bits 3-5) that stands before the image
// in the stream, for the stream-position rule; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "framework/exceptions.h"
#include "framework/streams.h"

template <class TFormat>
int FuzzGraphicLoad(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const size_t prefix = (choice >> 3) & 7;
  quorel::TMemoryStream stream;
  static const uint8_t kJunk[8] = {'B', 'M', 10, 5, 0xB1, 0x68, 0xDE, 0x3A};
  stream.WriteBuffer(kJunk, int64_t(prefix));
  stream.WriteBuffer(data + 1, int64_t(size - 1));
  stream.SetPosition(int64_t(prefix));
  TFormat image;
  image.SetLoadAllImages(choice & 1);
  image.ImageIndex = 1 + ((choice >> 1) & 3);
  try {
    image.LoadFromStream(stream);
  } catch (const quorel::Exception&) {
    // A clear error is the expected end of most inputs.
  }
  return 0;
}
