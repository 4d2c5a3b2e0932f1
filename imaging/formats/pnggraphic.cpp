/*
 * Reads PNG files into the DIB picture and writes them back through TPngStream, with the warning
 * sink and size limits kept process-wide under one mutex. Reading checks the signature itself,
 * lets libpng parse the header, picks one of the six image formats from bit depth and colour type,
 * sets up libpng's transforms (8-bit samples, BGR order, gamma, background compositing, interlace
 * passes) and reads rows straight into the scan lines; 2-bit pictures are unpacked by hand into a
 * 4-bit image. Writing compresses the pixels with DeflatePngImage first, then writes the header
 * chunks and sends that stream out as IDAT chunks and IEND. Every libpng call runs inside
 * TPngStream::Call, so libpng's errors surface as EPNGError.
 */
#include "imaging/formats/pnggraphic.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>
#include <vector>

#include "framework/dialogs.h"
#include "imaging/formats/pngdeflate.h"
#include "imaging/registry.h"

namespace quorel {
namespace {

// Guards the three settings below; readers copy them under the lock, so a concurrent setter cannot
// change them in the middle of a read.
std::mutex g_mutex;
TPngWarningSink g_warningSink;
png_uint_32 g_maxWidth = PNG_USER_WIDTH_MAX;
png_uint_32 g_maxHeight = PNG_USER_HEIGHT_MAX;

// Returns a copy of the installed sink, taken under the lock. When none is installed (or
// SetPngWarningSink was given nullptr), it returns a lambda that shows each warning in a dialog.
TPngWarningSink WarningSink() {
  std::lock_guard lock(g_mutex);
  if (g_warningSink) return g_warningSink;
  return [](const std::string& message) { MessageDlg(message, "PNG Error", TMsgDlgType::mtWarning, mbOK); };
}

// A colour with red in bits 16-23 as the COLORREF (red in bits 0-7) that palette look-ups take.
TColor RgbToColorRef(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// Image data chunks are cut at this size (the file's bytes go to the stream a chunk at a time).
constexpr size_t kIdatBytes = 1 << 20;
// Chunk names for png_write_chunk_start and png_write_chunk: four letters plus the literal's
// terminator.
const png_byte kIdat[5] = "IDAT";
const png_byte kIend[5] = "IEND";

// Spreads a 0xRRGGBB colour over png_color_16's fields, each still 0-255: 0x336699 gives red 0x33,
// green 0x66, blue 0x99. Index and gray stay zero.
png_color_16 Color16(uint32_t rgb) {
  png_color_16 c{};
  c.red = static_cast<png_uint_16>((rgb >> 16) & 0xFF);
  c.green = static_cast<png_uint_16>((rgb >> 8) & 0xFF);
  c.blue = static_cast<png_uint_16>(rgb & 0xFF);
  return c;
}

}  // namespace

// Moving in nullptr leaves the sink empty, and WarningSink then falls back to the dialog.
void SetPngWarningSink(TPngWarningSink sink) {
  std::lock_guard lock(g_mutex);
  g_warningSink = std::move(sink);
}

// Takes effect for reads started afterwards; ReadImage copies both values under the lock.
void SetPngUserLimits(uint32_t maxWidth, uint32_t maxHeight) {
  std::lock_guard lock(g_mutex);
  g_maxWidth = maxWidth;
  g_maxHeight = maxHeight;
}

// The image index is ignored: a PNG holds one picture.
void TPngGraphic::ReadImage(TStream& stream, int) {
  // The eight signature bytes are checked before any libpng structure exists. A short stream or a
  // mismatch raises EPNGError, and png_set_sig_bytes later tells libpng these bytes are already
  // consumed.
  png_byte signature[8];
  if (stream.Read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    throw EPNGError("PNG file is not valid or corrupted");

  // The sink is fixed now, so a later SetPngWarningSink does not reach this read.
  TPngStream file(TPngStream::pdRead, stream, WarningSink());
  png_structp png = file.Png();
  png_infop info = file.Info();
  png_uint_32 maxWidth, maxHeight;
  {
    std::lock_guard lock(g_mutex);
    maxWidth = g_maxWidth;
    maxHeight = g_maxHeight;
  }
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  // Chunks the picture does not use are skipped as they are read: libpng would otherwise set aside and
  // ask for the whole length a hostile text or profile chunk claims (its size check only warns).
  static const png_byte kUnusedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
  // The limits must be set before png_read_info, which checks the header's width and height
  // against them.
  file.Call([&] {
    png_set_user_limits(png, maxWidth, maxHeight);
    // The count 8 matches the eight names in kUnusedChunks.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, 8);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  });

  TImageFormat format;
  const bool grey = colorType == PNG_COLOR_TYPE_GRAY, palette = colorType == PNG_COLOR_TYPE_PALETTE;
  // For example, 4-bit palette gives ifColor16, and 16-bit grey with alpha gives ifGray256 once
  // the samples are stripped and the alpha is composited away.
  switch (bitDepth) {
    case 1:
      if (!grey && !palette) throw EPNGError("Invalid color type for bit depth");
      format = ifBlackWhite;
      break;
    case 2:
    case 4:
      if (!grey && !palette) throw EPNGError("Invalid color type for bit depth");
      format = grey ? ifGray16 : ifColor16;
      break;
    case 8:
    case 16:
      if (grey || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) format = ifGray256;
      else if (palette) format = ifColor256;
      else if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) format = ifTrueColor;
      else throw EPNGError("Invalid color type for bit depth");
      break;
    default:
      throw EPNGError("Invalid bit depth");
  }
  // Any interlace method other than none or Adam7 is refused.
  if (interlace != PNG_INTERLACE_NONE && interlace != PNG_INTERLACE_ADAM7) throw EPNGError("Interlace type not valid");

  // Grey pictures take the background's grey, at the file's bit depth below 8 bits (as libpng wants).
  png_color_16 background = Color16(BackgroundColor);
  // Luminance with weights 0.299, 0.587 and 0.114 in thousandths, plus 500 to round. For 0x336699,
  // (51*299 + 102*587 + 153*114 + 500) / 1000 = 93; at bit depth 4 this becomes 93 >> 4 = 5.
  const int luminance = (background.red * 299 + background.green * 587 + background.blue * 114 + 500) / 1000;
  background.gray = static_cast<png_uint_16>(bitDepth < 8 ? luminance >> (8 - bitDepth) : luminance);
  int passes = 1;
  png_uint_32 xPerUnit = 0, yPerUnit = 0;
  // Stays -1 when the file has no pHYs chunk, so both DPI values come out as 0.
  int unit = -1;
  png_colorp plte = nullptr;
  int plteCount = 0;
  // Starts true so that non-palette pictures pass the check after the call.
  bool havePlte = true;
  file.Call([&] {
    // Stripping the 16-bit samples to 8 bits makes every channel fit the image's one byte per
    // sample.
    if (bitDepth == 16) {
      png_set_strip_16(png);
      png_set_swap(png);
    }
    // Puts true-colour rows in the DIB's blue-green-red order.
    if (format == ifTrueColor) png_set_bgr(png);

    int intent = 0;
    double fileGamma = 0;
    // An sRGB file is shown as stored: no gamma correction. (Its chunk is only read: setting it again on
    // the read structures makes libpng warn of duplicate sRGB information.)
    if (!png_get_sRGB(png, info, &intent) && bitDepth > 2) {
      if (png_get_gAMA(png, info, &fileGamma) && fileGamma > 0) Gamma = fileGamma;
      else Gamma = 1.0 / kDisplayGamma;
      png_set_gamma(png, kDisplayGamma, Gamma);
    }

    png_color_16p fileBackground = nullptr;
    // The caller's BackgroundColor (in screen gamma) is used unless the file has bKGD and
    // ForceBackground is false. In that case the file's own colour is used, in file gamma, and
    // libpng must expand it (the 1 argument).
    if (!png_get_bKGD(png, info, &fileBackground) || ForceBackground)
      png_set_background(png, &background, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    else
      png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);

    // Fills the three values only when pHYs is present; otherwise they keep 0, 0 and -1.
    png_get_pHYs(png, info, &xPerUnit, &yPerUnit, &unit);
    // For Adam7, libpng returns the number of passes (7), and the row loop below reads every row
    // once per pass.
    if (interlace == PNG_INTERLACE_ADAM7) passes = png_set_interlace_handling(png);
    // Must follow every transform setup: the row bytes and palette read afterwards describe the
    // transformed rows.
    png_read_update_info(png, info);
    if (palette) havePlte = png_get_PLTE(png, info, &plte, &plteCount) != 0;
  });
  if (!havePlte) throw EPNGError("png_get_PLTE failed");

  // Converts pixels per metre to DPI by multiplying by 0.0254: 3780 becomes 96.012. Any other unit
  // gives 0.
  const bool metres = unit == PNG_RESOLUTION_METER;
  const uint16_t xDpi = metres ? FileDpi(xPerUnit * 0.0254) : 0;
  const uint16_t yDpi = metres ? FileDpi(yPerUnit * 0.0254) : 0;
  TLogPalette logPalette{};
  if (palette) {
    logPalette.palVersion = 0x300;
    // At most 256 entries are taken, each stored blue-green-red as TRGBQuad expects.
    logPalette.palNumEntries = static_cast<uint16_t>(std::min(plteCount, 256));
    for (int i = 0; i < logPalette.palNumEntries; ++i)
      logPalette.palPalEntry[i] = TRGBQuad{plte[i].blue, plte[i].green, plte[i].red, 0};
  }
  // Sizes beyond int range are refused before NewImage casts them to int.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) throw EOstrivoError("CreateDibSection failed");
  NewImage(static_cast<int>(width), static_cast<int>(height), format, palette ? &logPalette : nullptr, xDpi, yDpi);

  // Rows are read straight into the image: they must fit.
  const size_t rowBytes = png_get_rowbytes(png, info);
  const bool twoBit = bitDepth == 2;
  // 2-bit rows go to a separate buffer, so only other depths must fit the image's stride.
  if (!twoBit && rowBytes > static_cast<size_t>(RowStride())) throw EPNGError("Invalid row size");

  if (twoBit) {
    // Four pixels a byte: read whole, then spread into the 4-bit image (grey levels 0, 5, 10, 15 of
    // the 16-grey palette; palette indices as they are).
    std::vector<png_byte> pixels(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
    file.Call([&] { png_read_image(png, rows.data()); });
    for (png_uint_32 y = 0; y < height; ++y)
      for (png_uint_32 x = 0; x < width; ++x) {
        // Pixel x sits in byte x/4, leftmost pixel in the top bits. For x=5 that is byte 1 shifted
        // right by 4. A grey value of 3 becomes level 15.
        const int value = (rows[y][x / 4] >> (6 - 2 * (x % 4))) & 3;
        SetPixelIndex(static_cast<int>(x), static_cast<int>(y), static_cast<uint8_t>(grey ? 5 * value : value));
      }
  } else {
    file.Call([&] {
      // Each pass reads every row again, and libpng adds that pass's pixels to the row already in
      // the image.
      for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, ScanLine(static_cast<int>(y)), nullptr);
    });
  }
}

// Zero bands lets DeflatePngImage choose the count.
void TPngGraphic::SaveToStream(TStream& stream) { SaveToStreamInBands(stream, 0); }

void TPngGraphic::SaveToStreamInBands(TStream& stream, int bands) {
  // An empty image raises before anything is written.
  if (IsEmpty()) throw EPNGError(kImageIsEmpty);
  const TImageFormat format = ImageFormat();
  const bool greyFormat = format == ifBlackWhite || format == ifGray16 || format == ifGray256;
  if (SaveTransparent && greyFormat)
    throw EPNGError(
        "Gray scale transparent PNG images are not supported.\rUse the ifColor16 or ifColor256 image format instead.");

  const bool trueColor = format == ifTrueColor;
  // Images for which HasDefaultGreyPalette holds are written as grey with no PLTE; the other
  // non-true-colour images are written with a palette.
  const bool grey = HasDefaultGreyPalette(*this);
  const int colorType = trueColor ? PNG_COLOR_TYPE_RGB : grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
  const int bitDepth = trueColor ? 8 : BitCount();

  png_color plte[256];
  const TLogPalette* own = GetLogPalette();
  // Limited to 2^bitDepth entries: 16 for a 4-bit image, even if its palette holds more.
  const int plteCount = trueColor ? 0 : std::min<int>(own->palNumEntries, 1 << bitDepth);
  for (int i = 0; i < plteCount; ++i)
    plte[i] = png_color{own->palPalEntry[i].rgbRed, own->palPalEntry[i].rgbGreen, own->palPalEntry[i].rgbBlue};

  TRgbToPaletteConverter* converter = PaletteConverter();
  png_color_16 background = Color16(BackgroundColor);
  // Without a converter, the background's index and gray stay 0.
  if (converter) {
    // Lookup takes COLORREF order, hence the conversion. The index it finds also serves as the
    // grey level written in bKGD.
    const uint16_t index = converter->Lookup(RgbToColorRef(BackgroundColor));
    background.index = static_cast<png_byte>(index);
    background.gray = index;
  }
  // One alpha value per palette colour: opaque but for the transparent colour's entry.
  png_byte alpha[256];
  png_color_16 transparent = Color16(TransparentColor);
  if (SaveTransparent && converter) {
    std::fill(alpha, alpha + plteCount, png_byte(255));
    const uint16_t index = converter->Lookup(RgbToColorRef(TransparentColor));
    // An index at or past plteCount leaves every entry opaque.
    if (index < plteCount) alpha[index] = 0;
  }
  int level = Z_DEFAULT_COMPRESSION;
  // 0, 1 and 2 map to zlib levels 1, 5 and 9; any other value keeps zlib's default (-1).
  if (CompressionLevel <= 2) level = CompressionLevel == 0 ? 1 : CompressionLevel == 1 ? 5 : 9;
  // DPI to pixels per metre: 96 / 0.0254 = 3779.5, rounded to 3780.
  const png_uint_32 xPerMetre = static_cast<png_uint_32>(std::nearbyint(XDpi() / 0.0254));
  const png_uint_32 yPerMetre = static_cast<png_uint_32>(std::nearbyint(YDpi() / 0.0254));
  const int width = Width(), height = Height();

  // The image data first, on every processor: a failure there leaves the stream untouched.
  TPngPixels pixels;
  pixels.top = ScanLine(0);
  // The distance between two scan lines, so its sign follows the picture's row order; 0 for a
  // one-row picture.
  pixels.stride = height > 1 ? ScanLine(1) - ScanLine(0) : 0;
  pixels.width = width;
  pixels.height = height;
  pixels.bitsPerPixel = trueColor ? 24 : bitDepth;
  // Filtering is used only for grey and true-colour images of 8 bits or more; palette and sub-byte
  // rows are written unfiltered.
  pixels.filtered = colorType != PNG_COLOR_TYPE_PALETTE && bitDepth >= 8;
  pixels.interlaced = Interlaced;
  // Done before the write structure exists, so a failure here raises with the stream untouched.
  const TPngImageData data = DeflatePngImage(pixels, level, bands);
  // The spans point into data, which stays alive until the end of the method.
  const std::vector<std::span<const uint8_t>> pieces = data.Pieces();
  const size_t dataBytes = data.Size();

  TPngStream file(TPngStream::pdWrite, stream, WarningSink());
  png_structp png = file.Png();
  png_infop info = file.Info();
  file.Call([&] {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colorType,
                 Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, plte, plteCount);
    png_set_pHYs(png, info, xPerMetre, yPerMetre, PNG_RESOLUTION_METER);
    png_set_gAMA(png, info, Gamma);
    if (SaveBackground) png_set_bKGD(png, info, &background);
    if (SaveTransparent) {
      if (trueColor) png_set_tRNS(png, info, nullptr, 0, &transparent);
      else png_set_tRNS(png, info, alpha, plteCount, nullptr);
    }
    // Writes the signature and every chunk set above, ahead of the image data.
    png_write_info(png, info);
    // The stream made above as IDAT chunks of at most kIdatBytes, then the end. (png_write_end would
    // refuse: libpng counts only the image data it compressed itself.)
    size_t piece = 0, used = 0;
    // For example, 2.5 MiB of data becomes chunks of 1 MiB, 1 MiB and 0.5 MiB; no data means no
    // IDAT chunk.
    for (size_t left = dataBytes; left > 0;) {
      const size_t chunk = std::min(left, kIdatBytes);
      png_write_chunk_start(png, kIdat, static_cast<png_uint_32>(chunk));
      for (size_t need = chunk; need > 0;) {
        // Moves past finished or empty pieces; this relies on the pieces together holding
        // dataBytes bytes.
        while (used == pieces[piece].size()) {
          ++piece;
          used = 0;
        }
        // Bounded by what the chunk still needs and what is left of the piece, so one piece can
        // span two chunks.
        const size_t n = std::min(need, pieces[piece].size() - used);
        png_write_chunk_data(png, pieces[piece].data() + used, n);
        used += n;
        need -= n;
      }
      png_write_chunk_end(png);
      left -= chunk;
    }
    // IEND is written directly as a chunk with no data.
    png_write_chunk(png, kIend, nullptr, 0);
  });
}

// Registers the class under the PNG extension.
void RegisterPngFormat() { RegisterGraphicFormat("PNG", "Portable Network Graphic", ClassOf<TPngGraphic>()); }

}  // namespace quorel
