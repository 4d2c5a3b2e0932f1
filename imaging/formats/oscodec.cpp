/*
 * Drives the codec core for one format picked by a type name. A read guesses the format index,
 * reads the header, then the palette for depths below 24 bits, and then the pixel data into a
 * buffer sized by NewImageToOverwrite. A write fills a codec_info and palette from the graphic and
 * hands its bits to codec_write. A static object runs codec_init during static initialisation and
 * codec_deinit at exit. Every failing codec call raises ECodecError.
 */
#include "imaging/formats/oscodec.h"

#include <vector>

#include "imaging/formats/codec.h"

namespace quorel {
namespace {

// The codec core's start-up and shut-down run with the program's.
struct CodecLifetime {
  CodecLifetime() { codec_init(); }
  ~CodecLifetime() { codec_deinit(); }
} codecLifetime;

int GuessType(const std::string& typeName) {
  int index = -1;
  if (codec_guess_filetype(typeName.c_str(), &index) != CODEC_OK) throw ECodecError("codec_guess_filetype failed.");
  return index;
}

}  // namespace

void CodecReadImage(TStream& stream, TDibGraphic& graphic, const std::string& typeName, const std::string& options) {
  const int index = GuessType(typeName);
  codec_info info;
  if (codec_read_header(typeName.c_str(), &stream, index, &info, options.c_str()) != CODEC_OK)
    throw ECodecError("codec_read_header failed.");
  TImageFormat format;
  // Only depths 1, 4, 8 and 24 map to an image format; any other depth raises EOstrivoError.
  switch (info.bits_per_pixel) {
    case 1: format = ifBlackWhite; break;
    case 4: format = ifColor16; break;
    case 8: format = ifColor256; break;
    case 24: format = ifTrueColor; break;
    default: throw EOstrivoError("Internal error: Invalid image format");
  }
  TLogPalette palette{};
  if (format != ifTrueColor) {
    // Entries the file does not fill stay zero.
    codec_rgb rgb[256] = {};
    if (codec_read_palette(&stream, index, &info, rgb) != CODEC_OK) throw ECodecError("codec_read_header failed.");
    palette.palVersion = 0x300;
    // For example, 4 bits gives 1 << 4 = 16 entries, each copied from the codec's triple with a
    // zero fourth byte.
    palette.palNumEntries = static_cast<uint16_t>(1 << info.bits_per_pixel);
    for (int i = 0; i < palette.palNumEntries; ++i)
      palette.palPalEntry[i] = TRGBQuad{rgb[i].blue, rgb[i].green, rgb[i].red, 0};
  }
  // codec_read_data writes every byte of the buffer for the header it read, clearing what the file does
  // not fill.
  graphic.NewImageToOverwrite(info.width, info.height, format, format == ifTrueColor ? nullptr : &palette, 0, 0);
  if (codec_read_data(&stream, index, &info, graphic.Bits()) != CODEC_OK) throw ECodecError("codec_read_data failed.");
}

void CodecWriteImage(TStream& stream, const TDibGraphic& graphic, const std::string& typeName) {
  const int index = GuessType(typeName);
  codec_info info;
  info.width = graphic.GetWidth();
  info.height = graphic.GetHeight();
  info.bits_per_pixel = ImageFormatToBitCount(graphic.ImageFormat());
  codec_rgb rgb[256] = {};
  if (graphic.ImageFormat() != ifTrueColor) {
    const TLogPalette* pal = graphic.GetLogPalette();
    // At most 256 entries are copied; the rest stay zero.
    for (int i = 0; i < pal->palNumEntries && i < 256; ++i)
      rgb[i] = codec_rgb{pal->palPalEntry[i].rgbRed, pal->palPalEntry[i].rgbGreen, pal->palPalEntry[i].rgbBlue};
  }
  // An empty graphic is refused before codec_write is called.
  if (graphic.IsEmpty() ||
      codec_write(typeName.c_str(), &stream, index, &info, rgb, graphic.Bits(), "") != CODEC_OK)
    throw ECodecError("codec_write failed.");
}

}  // namespace quorel
