// Feeds arbitrary bytes to the JPEG reader: every input must load or raise the library's exceptions.
#include <cstddef>
#include <cstdint>

#include "framework/streams.h"
#include "imaging/formats/formaterrors.h"
#include "imaging/formats/jpegbinding.h"
#include "imaging/formats/jpeggraphic.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Pictures of more than four million pixels are legal but only make the fuzzer slow.
  try {
    TMemoryStream header(data, size);
    TJpegDecompress jpeg(header);
    jpeg.ReadHeader();
    if (uint64_t(jpeg.Info().image_width) * jpeg.Info().image_height > 4000000) return 0;
  } catch (const Exception&) {
  }
  try {
    TJpegGraphic image;
    TMemoryStream stream(data, size);
    image.LoadFromStream(stream);
    // A picture that loaded is written back (grey or true colour, both writable).
    image.Progressive = (size & 1) != 0;
    TMemoryStream out;
    image.SaveToStream(out);
  } catch (const Exception&) {
  }
  return 0;
}
