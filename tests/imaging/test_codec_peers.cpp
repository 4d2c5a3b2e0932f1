// The BMP, PCX and Targa codecs against other programs: files ImageMagick, netpbm and Pillow write decode
// to the pixels those programs see, and the files we write decode in them to the pixels we wrote. Also
// gdk-pixbuf's Targa reference images and its collection of damaged files.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/testdirs.h"
#include "tests/imaging/codec_testing.h"

using namespace quorel;

namespace {

struct TPeerFile {
  std::string label;
  std::vector<std::string> writer;  // {SRC} and {DST} are replaced by the fixture paths
  bool pillow = false;              // Writer is a Pillow script instead of a program
  std::string pillowScript;
  std::vector<std::string> reader;  // the writer family's own reader, {DST} replaced
  bool pillowReader = false;
  const char* options = "";         // our read options
};

std::vector<std::string> Substitute(std::vector<std::string> argv, const std::string& src, const std::string& dst) {
  for (std::string& a : argv) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{SRC}", src}, {"{DST}", dst}}) {
      const size_t at = a.find(key);
      if (at != std::string::npos) a.replace(at, key.size(), value);
    }
  }
  return argv;
}

bool PeerAvailable(const TPeerFile& f) {
  if (f.pillow || f.pillowReader) return HavePillow();
  return HaveProgram(f.writer[0]) && HaveProgram(f.reader[0]);
}

// Writes the fixture with the peer, reads it back with the peer and with us; both must see the same
// pixels, and those must be the fixture's own when Exact.
void CheckPeerFile(const TPeerFile& f, const TRgbImage& source, const char* ourName, bool exact) {
  SCOPED_TRACE(f.label);
  TTempDir dir;
  const std::string src = dir.File("src.ppm"), dst = dir.File(std::string("out") + ourName);
  WriteFileBytes(src, MakePpm(source));
  bool written;
  if (f.pillow) written = PillowScript(src, dst, f.pillowScript);
  else if (f.writer[0].rfind("ppmto", 0) == 0) written = RunToFile(Substitute(f.writer, src, dst), dst);
  else written = RunProgram(Substitute(f.writer, src, dst)) == 0;
  ASSERT_TRUE(written);
  TRgbImage theirs;
  ASSERT_TRUE(f.pillowReader ? PillowRead(dst, &theirs) : ReadWithProgram(Substitute(f.reader, src, dst), &theirs));
  TDecoded ours = CodecDecode(ReadFileBytes(dst), ourName, f.options);
  ASSERT_EQ(ours.rc, 0) << codec_error_text(ours.rc);
  EXPECT_EQ(FirstDifference(ours.image, theirs), "");
  if (exact) {
    EXPECT_EQ(FirstDifference(ours.image, source), "");
  }
}

const std::vector<std::string> kMagickToPpm = {"convert", "{DST}", "-depth", "8", "ppm:-"};

}  // namespace

TEST(CodecPeers, BmpFilesOthersWrite) {
  const TRgbImage colour = PatternImage(37, 13, 0), c256 = PatternImage(37, 13, 200, 2),
                  c16 = PatternImage(37, 13, 16, 3), mono = GreyImage(PatternImage(37, 13, 2, 4));
  TRgbImage bw = mono;
  for (size_t i = 0; i < bw.rgb.size(); ++i) bw.rgb[i] = bw.rgb[i - i % 3] < 128 ? 0 : 255;
  const struct {
    TPeerFile f;
    const TRgbImage* image;
    bool exact;
  } cases[] = {
      {{"IM BMP3 24", {"convert", "{SRC}", "-type", "TrueColor", "BMP3:{DST}"}, false, "", kMagickToPpm}, &colour, true},
      {{"IM BMP3 8", {"convert", "{SRC}", "-type", "Palette", "BMP3:{DST}"}, false, "", kMagickToPpm}, &c256, true},
      {{"IM BMP3 RLE8", {"convert", "{SRC}", "-type", "Palette", "-compress", "RLE", "BMP3:{DST}"}, false, "",
        kMagickToPpm},
       &c256,
       true},
      {{"IM BMP3 4", {"convert", "{SRC}", "-type", "Palette", "-colors", "16", "BMP3:{DST}"}, false, "", kMagickToPpm},
       &c16,
       false},
      {{"IM BMP3 1", {"convert", "{SRC}", "-type", "Bilevel", "BMP3:{DST}"}, false, "", kMagickToPpm, false, "inv"},
       &bw,
       true},
      {{"IM BMP2 8", {"convert", "{SRC}", "-type", "Palette", "BMP2:{DST}"}, false, "", kMagickToPpm}, &c256, true},
      {{"IM BMP2 24", {"convert", "{SRC}", "-type", "TrueColor", "BMP2:{DST}"}, false, "", kMagickToPpm}, &colour,
       true},
      {{"ppmtobmp 24", {"ppmtobmp", "-bpp", "24", "{SRC}"}, false, "", {"bmptopnm", "{DST}"}}, &colour, true},
      {{"ppmtobmp 8", {"ppmtobmp", "-bpp", "8", "{SRC}"}, false, "", {"bmptopnm", "{DST}"}}, &c256, true},
      {{"ppmtobmp 4", {"ppmtobmp", "-bpp", "4", "{SRC}"}, false, "", {"bmptopnm", "{DST}"}}, &c16, true},
      {{"ppmtobmp 1", {"ppmtobmp", "-bpp", "1", "{SRC}"}, false, "", {"bmptopnm", "{DST}"}, false, "inv"}, &bw, true},
      {{"ppmtobmp os2 8", {"ppmtobmp", "-os2", "-bpp", "8", "{SRC}"}, false, "", {"bmptopnm", "{DST}"}}, &c256, true},
      {{"ppmtobmp os2 24", {"ppmtobmp", "-os2", "{SRC}"}, false, "", {"bmptopnm", "{DST}"}}, &colour, true},
      {{"Pillow RGB", {}, true, "im.save(dst, 'BMP')", {}, true}, &colour, true},
      {{"Pillow P", {}, true, "im.convert('P', palette=Image.ADAPTIVE, colors=256).save(dst, 'BMP')", {}, true},
       &c256,
       false},
      {{"Pillow L", {}, true, "im.convert('L').save(dst, 'BMP')", {}, true}, &mono, true},
      {{"Pillow 1", {}, true, "im.convert('1').save(dst, 'BMP')", {}, true, "inv"}, &bw, true},
  };
  for (const auto& c : cases) {
    if (!PeerAvailable(c.f)) {
      GTEST_SKIP() << "peer tool missing for " << c.f.label;
    }
    CheckPeerFile(c.f, *c.image, ".bmp", c.exact);
  }
}

TEST(CodecPeers, PcxFilesOthersWrite) {
  const TRgbImage colour = PatternImage(37, 13, 0), c256 = PatternImage(37, 13, 200, 2),
                  c16 = PatternImage(37, 13, 16, 3), mono = GreyImage(PatternImage(37, 13, 2, 4));
  TRgbImage bw = mono;
  for (size_t i = 0; i < bw.rgb.size(); ++i) bw.rgb[i] = bw.rgb[i - i % 3] < 128 ? 0 : 255;
  TRgbImage bwBlackFirst = bw;
  std::fill_n(bwBlackFirst.rgb.begin(), 3, uint8_t(0));
  const std::vector<std::string> pcxtoppm = {"pcxtoppm", "{DST}"};
  const struct {
    TPeerFile f;
    const TRgbImage* image;
    bool exact;
  } cases[] = {
      {{"ppmtopcx -24bit", {"ppmtopcx", "-24bit", "{SRC}"}, false, "", pcxtoppm}, &colour, true},
      {{"ppmtopcx -8bit", {"ppmtopcx", "-8bit", "{SRC}"}, false, "", pcxtoppm}, &c256, true},
      {{"ppmtopcx -planes", {"ppmtopcx", "-planes", "4", "{SRC}"}, false, "", pcxtoppm}, &c16, true},
      {{"ppmtopcx -packed", {"ppmtopcx", "-packed", "{SRC}"}, false, "", pcxtoppm}, &c16, true},
      // A 1-bit file is black and white whatever its header palette says (Pillow reads it so; pcxtoppm
      // takes the header palette, in which ppmtopcx may put white first).
      {{"ppmtopcx bw", {"ppmtopcx", "{SRC}"}, false, "", {}, true}, &bwBlackFirst, true},
      {{"IM PCX 24", {"convert", "{SRC}", "-type", "TrueColor", "PCX:{DST}"}, false, "", kMagickToPpm}, &colour, true},
      {{"IM PCX 8", {"convert", "{SRC}", "-type", "Palette", "PCX:{DST}"}, false, "", kMagickToPpm}, &c256, true},
      {{"IM PCX 1", {"convert", "{SRC}", "-type", "Bilevel", "PCX:{DST}"}, false, "", kMagickToPpm}, &bw, true},
      {{"Pillow RGB", {}, true, "im.save(dst, 'PCX')", {}, true}, &colour, true},
      {{"Pillow P", {}, true, "im.convert('P', palette=Image.ADAPTIVE, colors=256).save(dst, 'PCX')", {}, true},
       &c256,
       false},
      {{"Pillow L", {}, true, "im.convert('L').save(dst, 'PCX')", {}, true}, &mono, true},
      {{"Pillow 1", {}, true, "im.convert('1').save(dst, 'PCX')", {}, true}, &bw, true},
  };
  for (const auto& c : cases) {
    if (!PeerAvailable(c.f)) {
      GTEST_SKIP() << "peer tool missing for " << c.f.label;
    }
    CheckPeerFile(c.f, *c.image, ".pcx", c.exact);
  }
}

TEST(CodecPeers, TgaFilesOthersWrite) {
  const TRgbImage colour = PatternImage(37, 13, 0), c256 = PatternImage(37, 13, 200, 2),
                  grey = GreyImage(PatternImage(37, 13, 0, 5));
  const std::vector<std::string> tgatoppm = {"tgatoppm", "{DST}"};
  const struct {
    TPeerFile f;
    const TRgbImage* image;
    bool exact;
  } cases[] = {
      {{"ppmtotga -rgb", {"ppmtotga", "-rgb", "{SRC}"}, false, "", tgatoppm}, &colour, true},
      {{"ppmtotga -rgb -norle", {"ppmtotga", "-rgb", "-norle", "{SRC}"}, false, "", tgatoppm}, &colour, true},
      {{"ppmtotga -cmap", {"ppmtotga", "-cmap", "{SRC}"}, false, "", tgatoppm}, &c256, true},
      {{"ppmtotga -cmap -norle", {"ppmtotga", "-cmap", "-norle", "{SRC}"}, false, "", tgatoppm}, &c256, true},
      {{"ppmtotga -mono", {"ppmtotga", "-mono", "{SRC}"}, false, "", tgatoppm}, &grey, true},
      // ImageMagick 6 is no writer here: it stores rows top first without saying so in the descriptor
      // (Pillow and netpbm read its files upside down, as we do).
      {{"Pillow RGB", {}, true, "im.save(dst, 'TGA')", {}, true}, &colour, true},
      {{"Pillow RGB rle", {}, true, "im.save(dst, 'TGA', compression='tga_rle')", {}, true}, &colour, true},
      {{"Pillow RGBA", {}, true, "im.convert('RGBA').save(dst, 'TGA')", {}, true}, &colour, true},
      {{"Pillow L rle", {}, true, "im.convert('L').save(dst, 'TGA', compression='tga_rle')", {}, true}, &grey, true},
      {{"Pillow P", {}, true, "im.convert('P', palette=Image.ADAPTIVE, colors=256).save(dst, 'TGA')", {}, true},
       &c256,
       false},
  };
  for (const auto& c : cases) {
    if (!PeerAvailable(c.f)) {
      GTEST_SKIP() << "peer tool missing for " << c.f.label;
    }
    CheckPeerFile(c.f, *c.image, ".tga", c.exact);
  }
}

namespace {

enum TPeer { pePillow = 1, peNetpbm = 2, peMagick = 4, peAll = 7 };

// Writes Packed with our codec and has the chosen peers read it back. Mask is applied to every channel
// of both sides (for 5-bit channels, which each reader widens its own way).
void CheckOurFile(const TPacked& p, const char* ourName, const char* options, const std::string& netpbmReader,
                  int peers, uint8_t mask = 0xFF) {
  SCOPED_TRACE(std::string(ourName) + " " + std::to_string(p.info.bits_per_pixel) + " bits, options '" + options +
               "'");
  int rc;
  const std::string file = CodecEncode(p, ourName, options, &rc);
  ASSERT_EQ(rc, 0);
  TTempDir dir;
  const std::string path = dir.File(std::string("ours") + ourName);
  WriteFileBytes(path, file);
  TRgbImage expected = CodecToRgb(p.info, p.palette.data(), p.data.data());
  auto check = [&](const char* peer, bool read, TRgbImage& im) {
    EXPECT_TRUE(read) << peer;
    for (uint8_t& v : im.rgb) v &= mask;
    EXPECT_EQ(FirstDifference(im, expected), "") << peer;
  };
  for (uint8_t& v : expected.rgb) v &= mask;
  int readers = 0;
  TRgbImage im;
  if ((peers & pePillow) && HavePillow()) {
    check("Pillow", PillowRead(path, &im), im);
    ++readers;
  }
  if ((peers & peNetpbm) && HaveProgram(netpbmReader)) {
    check(netpbmReader.c_str(), ReadWithProgram({netpbmReader, path}, &im), im);
    ++readers;
  }
  if ((peers & peMagick) && HaveProgram("convert")) {
    check("ImageMagick", ReadWithProgram({"convert", path, "-depth", "8", "ppm:-"}, &im), im);
    ++readers;
  }
  if (readers == 0) GTEST_SKIP() << "no peer reader";
}

TPacked PackForDepth(int bits, int width) {
  TPacked p = CodecPack(PatternImage(width, 11, bits == 24 ? 0 : 1 << bits, unsigned(bits + width)), bits);
  if (bits == 1) p.palette[0] = {0, 0, 0}, p.palette[1] = {255, 255, 255};
  return p;
}

}  // namespace

TEST(CodecPeers, OthersReadOurBmp) {
  for (int bits : {1, 4, 8, 24})
    for (const char* options : {"", "1.1"}) CheckOurFile(PackForDepth(bits, 29), ".bmp", options, "bmptopnm", peAll);
}

// Pillow reads no 4-bit PCX of one plane; ImageMagick 6 reads 1-bit PCX files inverted (those of netpbm
// as well as ours).
TEST(CodecPeers, OthersReadOurPcx) {
  for (int width : {29, 32}) {
    CheckOurFile(PackForDepth(1, width), ".pcx", "", "pcxtoppm", pePillow | peNetpbm);
    CheckOurFile(PackForDepth(4, width), ".pcx", "", "pcxtoppm", peNetpbm | peMagick);
    CheckOurFile(PackForDepth(8, width), ".pcx", "", "pcxtoppm", peAll);
    CheckOurFile(PackForDepth(24, width), ".pcx", "", "pcxtoppm", peAll);
  }
}

// ImageMagick 6 reads Targa rows in the opposite order (see TgaFilesOthersWrite).
TEST(CodecPeers, OthersReadOurTga) {
  for (const char* options : {"", "ydown", "32", "32 ydown"})
    CheckOurFile(PackForDepth(24, 29), ".tga", options, "tgatoppm", pePillow | peNetpbm);
  CheckOurFile(PackForDepth(24, 29), ".tga", "16", "tgatoppm", pePillow | peNetpbm, 0xF8);
  CheckOurFile(PackForDepth(8, 29), ".tga", "", "tgatoppm", pePillow | peNetpbm);
}

// gdk-pixbuf's test images: every BMP and Targa gives a result code (ASan and UBSan watch the rest), and
// the Targa reference files whose rows start at the left decode to their reference pixels.
TEST(CodecPeers, GdkPixbufTestImages) {
  namespace fs = std::filesystem;
  const fs::path root = "/usr/libexec/installed-tests/gdk-pixbuf";
  if (!fs::exists(root)) GTEST_SKIP() << "gdk-pixbuf-tests is not installed";
  int decoded = 0, refused = 0, compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string(), ext = entry.path().extension().string();
    if (ext != ".tga" && ext != ".bmp") continue;
    const std::string bytes = ReadFileBytes(path);
    TDecoded d = CodecDecode(bytes, path.c_str(), "inv");
    (d.rc == 0 ? decoded : refused)++;
    const std::string name = entry.path().filename().string();
    const bool leftOrigin = name.find("-left.tga") != std::string::npos;
    if (d.rc != 0 || !leftOrigin || !HavePillow()) continue;
    TRgbImage ref;
    ASSERT_TRUE(PillowRead(path + ".ref.png", &ref)) << path;
    TRgbImage ours = d.image;
    if (name.find("16bpp") != std::string::npos)
      for (size_t i = 0; i < ref.rgb.size(); ++i) ref.rgb[i] &= 0xF8;  // 5-bit channels: compare the top bits
    EXPECT_EQ(FirstDifference(ours, ref), "") << name;
    ++compared;
  }
  EXPECT_GT(decoded, 10);
  EXPECT_GT(refused, 3);
  if (HavePillow()) {
    EXPECT_GT(compared, 8);
  }
}
