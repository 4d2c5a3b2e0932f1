/*
 * Reads an icon file whole into memory, checks its directory, parses each entry's image and keeps
 * the one nearest the system icon size, then expands it row by row into a true-colour image. Every
 * later read from the file buffer relies on the bounds ParseImage checked. Saving copies the image
 * into a black bitmap of the system icon size and passes it, with an all-zero mask, to the
 * platform to build the file.
 */
#include "imaging/formats/icongraphic.h"

#include <cstdlib>
#include <vector>

#include "imaging/formats/formaterrors.h"
#include "imaging/formats/littleendian.h"
#include "platform/iconmetrics.h"

namespace quorel {
namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("Icon image is not valid"); }


// One image of an icon file, checked against the file.
struct IconImage {
  const uint8_t* header = nullptr;  // BITMAPINFOHEADER
  int width = 0, height = 0, bits = 0;
  int64_t paletteAt = 0, colorsAt = 0, maskAt = 0;
  uint32_t colors = 0;
};

// Returns false, leaving Out untouched, for any image whose header, palette, colour bits or (below
// 32 bits) mask would reach past its directory entry's range. The height field counts colour and
// mask rows together, so it is halved.
bool ParseImage(const std::vector<uint8_t>& file, uint32_t offset, uint32_t size, IconImage* out) {
  // The sum is taken in 64 bits so a huge offset cannot wrap around and pass the check.
  if (uint64_t(offset) + size > file.size() || size < 40) return false;
  const uint8_t* h = file.data() + offset;
  const uint32_t biSize = GetLE32(h);
  if (biSize < 40 || biSize > size) return false;  // also refuses PNG images (they start "\x89PNG")
  const int32_t width = static_cast<int32_t>(GetLE32(h + 4)), height2 = static_cast<int32_t>(GetLE32(h + 8));
  const int bits = GetLE16(h + 14);
  if (width < 1 || width > 256 || height2 < 2 || height2 > 512 || GetLE32(h + 16) != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  IconImage im;
  im.header = h;
  im.width = width;
  im.height = height2 / 2;
  im.bits = bits;
  if (bits <= 8) {
    const uint32_t used = GetLE32(h + 32);
    // A used-colour count of 0, or more than the depth allows, means the full palette: a 4-bit
    // image with 0 gets 16 entries, 64 bytes.
    im.colors = used == 0 || used > (1u << bits) ? 1u << bits : used;
  }
  im.paletteAt = int64_t(offset) + biSize;
  im.colorsAt = im.paletteAt + 4 * int64_t(im.colors);
  im.maskAt = im.colorsAt + DibRowStride(width, bits) * im.height;
  // The mask may be missing in 32-bit icons, whose alpha channel does its work.
  const int64_t end = bits == 32 ? im.maskAt : im.maskAt + DibRowStride(width, 1) * im.height;
  if (end > int64_t(offset) + size) return false;
  *out = im;
  return true;
}

}  // namespace

void TIconGraphic::ReadImage(TStream& stream, int) {
  ReadFromStart(stream, [this](TStream& s) {
    const int64_t size = s.Size();
    // Under 6 bytes cannot hold the directory header; the 64 MiB cap bounds the allocation below.
    if (size < 6 || size > (int64_t(64) << 20)) Invalid();
    std::vector<uint8_t> file(static_cast<size_t>(size));
    s.SetPosition(0);
    if (s.Read(file.data(), size) != size) Invalid();
    const uint8_t* f = file.data();
    const int count = GetLE16(f + 4);
    // Reserved word 0, type 1, at least one entry, and all 16-byte directory entries inside the
    // file.
    if (GetLE16(f) != 0 || GetLE16(f + 2) != 1 || count < 1 || 6 + 16 * int64_t(count) > size) Invalid();

    const platform::IconMetrics want = platform::GetIconMetrics();
    IconImage best;
    int bestDistance = 0;
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = f + 6 + 16 * i;
      IconImage im;
      // Entry bytes 12 and 8 are the image's offset and size; entries that fail to parse are
      // skipped, so the file is refused only when none parse.
      if (!ParseImage(file, GetLE32(e + 12), GetLE32(e + 8), &im)) continue;
      // Wanting 32x32, a 48x48 and a 16x16 image are both 32 away; the tie goes to more bits, then
      // to the earlier entry.
      const int distance = std::abs(im.width - want.width) + std::abs(im.height - want.height);
      if (!best.header || distance < bestDistance || (distance == bestDistance && im.bits > best.bits)) {
        best = im;
        bestDistance = distance;
      }
    }
    if (!best.header) Invalid();

    // Drawn on black: the AND mask keeps nothing of the black, the colour bits are laid over it; 32-bit
    // pixels are blended by their alpha when the icon has any.
    NewImage(best.width, best.height, ifTrueColor, nullptr, 0, 0);
    const int64_t stride = DibRowStride(best.width, best.bits);
    bool hasAlpha = false;
    if (best.bits == 32)
      for (int64_t i = 0; i < stride * best.height && !hasAlpha; i += 4) hasAlpha = f[best.colorsAt + i + 3] != 0;
    for (int y = 0; y < best.height; ++y) {
      // DIB rows are stored bottom-up.
      const uint8_t* row = f + best.colorsAt + (best.height - 1 - y) * stride;
      uint8_t* dst = ScanLine(y);
      for (int x = 0; x < best.width; ++x) {
        uint8_t b, g, r;
        if (best.bits <= 8) {
          int index = best.bits == 8 ? row[x]
                      : best.bits == 4 ? ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4)
                                       : (row[x / 8] >> (7 - x % 8)) & 1;
          // An index past the palette is read as entry 0, so the lookup stays inside the checked
          // palette.
          if (uint32_t(index) >= best.colors) index = 0;
          const uint8_t* e = f + best.paletteAt + 4 * index;
          b = e[0], g = e[1], r = e[2];
        } else {
          const uint8_t* p = row + x * (best.bits / 8);
          b = p[0], g = p[1], r = p[2];
          if (hasAlpha) {
            const int a = p[3];
            // Blending over black with rounding: blue 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100.
            b = uint8_t((b * a + 127) / 255), g = uint8_t((g * a + 127) / 255), r = uint8_t((r * a + 127) / 255);
          }
        }
        dst[3 * x] = b, dst[3 * x + 1] = g, dst[3 * x + 2] = r;
      }
    }
  });
}

void TIconGraphic::SaveToStream(TStream& stream) {
  if (IsEmpty()) throw ECodecError(kImageIsEmpty);
  const platform::IconMetrics size = platform::GetIconMetrics();
  // The colour bitmap starts black and takes the image unscaled at (0, 0), cut at the right and bottom;
  // the mask is all 0 (opaque).
  TDibGraphic colour;
  colour.NewImage(size.width, size.height, ifTrueColor, nullptr, 0, 0);
  // Larger images are cut; smaller ones leave black at the right and bottom.
  const int w = std::min(GetWidth(), size.width), h = std::min(GetHeight(), size.height);
  // Sized for a whole source row, of which only the first w pixels are copied.
  std::vector<uint8_t> bgr(static_cast<size_t>(std::max(GetWidth(), 0)) * 3);
  for (int y = 0; y < h && !IsEmpty(); ++y) {
    ReadRowBgr(*this, y, bgr.data());
    std::copy_n(bgr.data(), 3 * w, colour.ScanLine(y));
  }
  const std::vector<uint8_t> mask(static_cast<size_t>(DibRowStride(size.width, 1) * size.height), 0);
  const std::vector<uint8_t> icon = platform::MakeIconFile(size.width, size.height, colour.Bits(), mask.data());
  stream.WriteBuffer(icon.data(), static_cast<int64_t>(icon.size()));
}

}  // namespace quorel
