// imgtool reads and writes the bitmap-family formats by extension, and writes icons.
#include <gtest/gtest.h>

#include <regex>

#include "imaging/formats/bmpgraphic.h"
#include "imaging/formats/pcxgraphic.h"
#include "imaging/registry.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// args[1], the input file, labels a failure, so Args needs at least two entries. The image is
// returned even when the read fails.
TRgbImage ImgtoolPixels(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {OwnProgram("imgtool")};
  argv.insert(argv.end(), args.begin(), args.end());
  TRgbImage im;
  EXPECT_TRUE(ReadWithProgram(argv, &im)) << args[1];
  return im;
}

// A BMP file of the pattern, written by the library.
void WriteBmp(const std::string& path, const TRgbImage& pixels) {
  TBitmapGraphic bmp;
  bmp.NewImage(pixels.width, pixels.height, ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) {
      const uint8_t* c = pixels.At(x, y);
      // The pixel's first byte goes into bits 16 to 23 and its third into the low byte, so {0x11,
      // 0x22, 0x33} gives TColor 0x112233.
      bmp.SetPixelColor(x, y, TColor(c[2] | c[1] << 8 | c[0] << 16));
    }
  bmp.SaveToFile(path);
}

}  // namespace

TEST(ImgtoolBitmaps, ConvertsThroughEveryExtension) {
  TTempDir dir;
  const TRgbImage src = PatternImage(19, 7, 0);
  WriteBmp(dir.File("src.bmp"), src);
  // Reading the source back first shows that the written BMP holds the pattern before any
  // conversion.
  EXPECT_EQ(FirstDifference(ImgtoolPixels({"ppm", dir.File("src.bmp")}), src), "");
  // The upper-case and mixed-case names require extension matching that ignores case.
  for (const char* ext : {"bmp", "pcx", "pcc", "dcx", "tga", "vst", "afi", "PCX", "Tga"}) {
    const std::string out = dir.File(std::string("out.") + ext);
    ASSERT_EQ(RunProgram({OwnProgram("imgtool"), "convert", dir.File("src.bmp"), out}), 0) << ext;
    EXPECT_EQ(FirstDifference(ImgtoolPixels({"ppm", out}), src), "") << ext;
  }
  std::string err;
  // out.ico is never written in this test, so reading it must end with exit status 1.
  EXPECT_EQ(RunProgram({OwnProgram("imgtool"), "ppm", dir.File("out.ico")}, nullptr, &err), 1);
}

TEST(ImgtoolBitmaps, ConvertWritesWhatTheWriterWritesFromACopy) {
  // imgtool hands the loaded pixels to the writer instead of copying them: the files must be those of
  // the writer given a copy. TIFFs carry the time of writing, which is blanked in both.
  InitImagingLibrary();
  RegisterBitmapFormatIfMissing();
  auto blankTime = [](std::vector<uint8_t> bytes) {
    const std::regex stamp("\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d");
    std::string text(bytes.begin(), bytes.end());
    // The replacement has the same 19 characters as a match, so no offset stored in the file
    // moves.
    text = std::regex_replace(text, stamp, "yyyy:mm:dd hh:nn:ss");
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  TTempDir dir;
  WriteBmp(dir.File("colour.bmp"), PatternImage(19, 7, 0));
  {
    TLogPalette two{};
    two.palNumEntries = 2;
    two.palPalEntry[1] = TRGBQuad{40, 200, 90, 0};
    TBitmapGraphic bw;
    bw.NewImage(21, 5, ifBlackWhite, &two, 150, 72);
    // Every third column gets one set pixel in row x % 5, so columns 0, 3, 6 and 9 land in rows 0,
    // 3, 1 and 4.
    for (int x = 0; x < 21; x += 3) bw.SetPixelIndex(x, x % 5, 1);
    bw.SaveToFile(dir.File("bw.bmp"));
    // Black and white of its own grey ramp: a TIFF writer given it defaults to fax compression.
    bw.NewImage(21, 5, ifBlackWhite, nullptr, 0, 0);
    for (int x = 0; x < 21; x += 2) bw.SetPixelIndex(x, x % 5, 1);
    bw.SaveToFile(dir.File("fax.bmp"));
  }
  for (const char* input : {"colour.bmp", "bw.bmp", "fax.bmp"})
    for (const char* ext : {"tif", "pcx", "tga", "bmp"}) {
      // Only "tga" has 'g' as its second letter, so bw.bmp and fax.bmp skip Targa and ten of the
      // twelve pairs run.
      if (input[0] != 'c' && ext[1] == 'g') continue;  // Targa takes colour or 8-bit palettes only
      SCOPED_TRACE(std::string(input) + " to " + ext);
      const std::string out = dir.File(std::string(input) + "." + ext);
      ASSERT_EQ(RunProgram({OwnProgram("imgtool"), "convert", dir.File(input), out}), 0);
      TBitmapGraphic loaded;
      loaded.LoadFromFile(dir.File(input));
      // The expected bytes come from a writer chosen by the output name and given a copy of the
      // loaded picture through Assign.
      std::unique_ptr<TDibGraphic> writer = CreateGraphicForFile(out);
      writer->Assign(&loaded);
      TMemoryStream expected;
      writer->SaveToStream(expected);
      EXPECT_EQ(blankTime(ReadWholeFile(out)), blankTime(expected.Bytes()));
    }
}

TEST(ImgtoolBitmaps, WritesIcons) {
  TTempDir dir;
  WriteBmp(dir.File("src.bmp"), PatternImage(48, 20, 0));
  const std::string ico = dir.File("out.ico");
  // The conversion is checked before icotool is looked for, so its exit status is tested even when
  // the listing is skipped.
  ASSERT_EQ(RunProgram({OwnProgram("imgtool"), "convert", dir.File("src.bmp"), ico}), 0);
  if (!HaveProgram("icotool")) GTEST_SKIP() << "icoutils missing";
  std::string list;
  ASSERT_EQ(RunProgram({"icotool", "-l", ico}, &list), 0);
  EXPECT_NE(list.find("--width=32 --height=32"), std::string::npos) << list;
}

TEST(ImgtoolBitmaps, DcxPagesAndTheirCount) {
  TTempDir dir;
  std::vector<TRgbImage> pages;
  TMemoryStream dcx;
  for (int i = 0; i < 3; ++i) {
    pages.push_back(PatternImage(5 + i, 4, 0, unsigned(i + 1)));
    WriteBmp(dir.File("p.bmp"), pages.back());
    TBitmapGraphic bmp;
    bmp.LoadFromFile(dir.File("p.bmp"));
    TDcxGraphic page;
    page.Assign(&bmp);
    // All three pages are appended to one stream, giving a DCX whose pages are 5, 6 and 7 pixels
    // wide.
    page.AppendToStream(dcx);
  }
  dcx.SaveToFile(dir.File("three.dcx"));
  std::string info;
  ASSERT_EQ(RunProgram({OwnProgram("imgtool"), "info", dir.File("three.dcx")}, &info), 0);
  // info describes the first page, 5x4, and ends with the page count, 3.
  EXPECT_EQ(info, "5x4 ifTrueColor 96x96 3\n");
  // Page numbers on imgtool's command line start at 1, so page i is compared with pages[i - 1].
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(FirstDifference(ImgtoolPixels({"ppm", dir.File("three.dcx"), std::to_string(i)}), pages[size_t(i - 1)]),
              "")
        << i;
}
