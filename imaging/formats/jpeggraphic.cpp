#include "imaging/formats/jpeggraphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/formats/formaterrors.h"
#include "imaging/formats/jpegbinding.h"
#include "imaging/osmisc.h"
#include "imaging/registry.h"

namespace quorel {

namespace {

// Dots per inch from a JFIF density: unit 1 is already dots per inch, unit 2 dots per centimetre; any
// other unit (0, an aspect ratio only) gives 0, the screen's resolution.
uint16_t DensityToDpi(int unit, unsigned density) {
  if (unit == 1) return static_cast<uint16_t>(density);
  if (unit == 2) return static_cast<uint16_t>(std::min(std::nearbyint(density * 2.54), 65535.0));
  return 0;
}

}  // namespace

void TJpegGraphic::ReadImage(TStream& stream, int) {
  readWarnings_ = 0;
  ReadFromStart(stream, [this](TStream& source) {
    TJpegDecompress jpeg(source);
    jpeg_decompress_struct& info = jpeg.Info();
    jpeg.ReadHeader();
    // Only grey and three-component colour files can be read. The count is checked on the header, as
    // the library itself refuses to convert CMYK to RGB and would name its own reason.
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const int samples = grey ? 1 : info.num_components;
    if (samples != 1 && samples != 3) throw EJpegError(Format("Invalid number of samples, %d", samples));
    // Colour comes out blue, green, red: the library writes our rows directly.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;

    // The image is made before decompression starts, so a file claiming a size too large for memory is
    // refused before the library buffers a progressive file's coefficients. It is not cleared: the
    // library writes each row's pixels, the padding after them is cleared here, and the rows a failed
    // read leaves unwritten are cleared before the error goes on.
    NewImageToOverwrite(static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                        grey ? ifGray256 : ifTrueColor, nullptr, DensityToDpi(info.density_unit, info.X_density),
                        DensityToDpi(info.density_unit, info.Y_density));
    const int height = GetHeight();
    ClearRowPadding();
    const size_t used = size_t(GetWidth()) * size_t(samples);
    int y = 0;
    try {
      jpeg.StartDecompress();
      if (info.output_components != samples)
        throw EJpegError(Format("Invalid number of samples, %d", info.output_components));
      for (; y < height; ++y) jpeg.ReadScanline(ScanLine(y));
    } catch (...) {
      for (; y < height; ++y) std::memset(ScanLine(y), 0, used);
      throw;
    }
    jpeg.FinishDecompress();
    readWarnings_ = jpeg.Warnings();
  });
}

void TJpegGraphic::SaveToStream(TStream& stream) {
  if (IsEmpty()) throw EJpegError(kImageIsEmpty);
  const TImageFormat format = ImageFormat();
  if (format != ifGray256 && format != ifTrueColor)
    throw EJpegError("JPEG image must be gray scale or true color");
  const bool grey = format == ifGray256;
  const int components = grey ? 1 : 3;
  WriteFromStart(stream, [&](TStream& dest) {
    TJpegCompress jpeg(dest);
    // Colour rows are handed over as they are, blue, green, red; the library reads them in place
    // (it converts them to its own colour space on the way, with the arithmetic it uses for red first).
    jpeg.Setup(GetWidth(), GetHeight(), components, grey ? JCS_GRAYSCALE : JCS_EXT_BGR, 1, XDpi(), YDpi(), Quality,
               Progressive, OptimizeCoding);
    jpeg.StartCompress(true);
    for (int y = 0; y < GetHeight(); ++y) jpeg.WriteScanline(ScanLine(y));
    jpeg.FinishCompress();
  });
}

void RegisterJpegFormat() {
  RegisterGraphicFormat("JPG", "JPEG", ClassOf<TJpegGraphic>());
  RegisterGraphicFormat("JPEG", "JPEG", ClassOf<TJpegGraphic>());
}

}  // namespace quorel
