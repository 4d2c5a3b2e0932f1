// GIF files through Qt: Qt's own GIF reader reads what we write to the same indices and colours, and
// the clipboard format "GIF Image" carries a whole file.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QImageReader>
#include <filesystem>
#include <random>

#include "imaging/formats/gifimage.h"
#include "imaging/qt/gifclipboard.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Builds a frame at the origin with a colour map of `colors` random 24-bit entries and a random
// index below `colors` in each pixel; mt19937 is deterministic, so a seed always gives the same
// frame. The frame is handed to gif through Add, and the returned pointer refers to the frame gif
// now holds.
TGIFSubImage* AddNoiseFrame(TGIFImage& gif, int width, int height, int colors, unsigned seed, bool interlaced) {
  std::mt19937 rng(seed);
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  for (int i = 0; i < colors; ++i) frame->ColorMap.Add(rng() & 0xFFFFFF);
  frame->SetBounds(0, 0, width, height);
  // DataSize is read after SetBounds, so it counts one index per pixel, and rng() % colors keeps
  // each index inside the colour map.
  for (int64_t i = 0; i < frame->DataSize(); ++i) frame->Data()[i] = static_cast<uint8_t>(rng() % colors);
  frame->SetInterlaced(interlaced);
  TGIFSubImage* raw = frame.get();
  gif.Add(std::move(frame));
  return raw;
}

// Checks that a picture shows the frame's colours pixel for pixel.
void ExpectSamePicture(const QImage& image, const TGIFSubImage& frame) {
  // Both sizes are asserted so that a mismatch stops before indexing outside the frame's data.
  ASSERT_EQ(image.width(), frame.Width());
  ASSERT_EQ(image.height(), frame.Height());
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) {
      // Each index is looked up in the frame's ActiveColorMap, and both sides are masked to their
      // 24 colour bits because QImage pixels carry alpha in the top byte.
      const TGIFColor& c = frame.ActiveColorMap().Entry(frame.Data()[y * frame.Width() + x]);
      ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, qRgb(c.Red, c.Green, c.Blue) & 0xFFFFFF) << x << "," << y;
    }
}

}  // namespace

// Writes noise frames in both compressions, with and without interlacing, saves each one to a file
// and has Qt's own reader decode it.
TEST(GIFQt, QtReadsOurFilesToTheSameColors) {
  TestApp();
  TTempDir dir;
  struct Case {
    int width, height, colors;
    TGIFCompression compression;
    bool interlaced;
  };
  // (Qt's reader misplaces the rows of interlaced frames 3 or 4 rows high; giflib and Pillow check those.)
  const Case cases[] = {{211, 173, 256, gcLZW, false}, {97, 61, 256, gcRLE, false}, {64, 9, 2, gcRLE, true},
                        {33, 37, 5, gcLZW, true},      {300, 40, 16, gcRLE, false}, {5, 2, 3, gcLZW, true}};
  // The seed is incremented before use, so the six cases use seeds 2 to 7 and each gets different
  // noise.
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colors " << c.colors);
    TGIFImage gif;
    gif.Compression = c.compression;
    const TGIFSubImage* frame = AddNoiseFrame(gif, c.width, c.height, c.colors, ++seed, c.interlaced);
    // Every case reuses the same file name and overwrites the previous case's file.
    const std::string path = dir.File("qt.gif");
    gif.SaveToFile(path);
    QImageReader reader(QString::fromStdString(path));
    const QImage image = reader.read();
    // When Qt cannot decode the file, the reader's error string goes into the failure message.
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    ExpectSamePicture(image, *frame);
  }
}

TEST(GIFQt, ClipboardCarriesTheBitmapAndTheFile) {
  TestApp();
  TGIFImage gif;
  const TGIFSubImage* frame = AddNoiseFrame(gif, 9, 4, 6, 42, false);
  SaveToClipboardFormat(gif);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  // Without image data on the clipboard, the platform plugin offers no clipboard and the test
  // stops.
  if (!mime || !mime->hasImage()) GTEST_SKIP() << "this platform plugin has no clipboard";
  ASSERT_TRUE(mime->hasFormat("GIF Image"));
  TMemoryStream file;
  gif.SaveToStream(file);
  // The "GIF Image" data must equal, byte for byte, what SaveToStream writes for the same image.
  EXPECT_EQ(mime->data("GIF Image"), QByteArray(reinterpret_cast<const char*>(file.Memory()), int(file.Size())));
  ExpectSamePicture(qvariant_cast<QImage>(mime->imageData()), *frame);

  // The bitmap becomes one frame with the same colours.
  TGIFImage fromBitmap;
  // Loading from the bitmap format builds a single frame from the clipboard's image, not from the
  // GIF file bytes.
  LoadFromClipboardFormat(fromBitmap, GIFBitmapClipboardFormat());
  ASSERT_EQ(fromBitmap.Images.Count(), 1);
  const TGIFSubImage& back = *fromBitmap.Images[0];
  ASSERT_EQ(back.Width(), 9);
  // The 9 x 4 frame has 36 indices. Going through a bitmap may renumber them, so the colours the
  // indices select are compared instead of the indices themselves.
  for (int i = 0; i < 36; ++i)
    EXPECT_EQ(back.ActiveColorMap().Entry(back.Data()[i]), frame->ColorMap.Entry(frame->Data()[i]));

  try {
    // text/plain is neither GIF clipboard format, so loading from it is refused with
    // EInvalidGraphic.
    LoadFromClipboardFormat(fromBitmap, "text/plain");
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Invalid clipboard format");
  }
}

// Files of the gdk-pixbuf test suite with one opaque frame covering the screen: we read the same colours
// as Qt does.
TEST(GIFQt, WeReadOtherFilesAsQtDoes) {
  TestApp();
  const std::filesystem::path suite = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/gif-test-suite";
  // The suite's files come from an optional system package; without it the test skips instead of
  // failing.
  if (!std::filesystem::exists(suite)) GTEST_SKIP() << "gdk-pixbuf-tests is not installed";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(suite)) {
    if (entry.path().extension() != ".gif") continue;
    TGIFImage gif;
    try {
      gif.LoadFromFile(entry.path().string());
    } catch (const GIFException&) {
      // Files our reader refuses are not compared.
      continue;
    }
    if (gif.Images.Count() != 1) continue;
    const TGIFSubImage& frame = *gif.Images[0];
    // Keeps only frames that cover the whole logical screen from the origin, have no transparency,
    // have a non-empty colour map and use no index outside it. For those frames, Qt's rendering
    // and the frame's colours must agree pixel for pixel.
    if (frame.Empty() || frame.Transparent() || frame.Left() != 0 || frame.Top() != 0 || frame.Width() != gif.GetWidth() ||
        frame.Height() != gif.GetHeight() ||
        frame.ActiveColorMap().Count() == 0 ||
        std::any_of(frame.Data(), frame.Data() + frame.DataSize(),
                    [&](uint8_t v) { return v >= frame.ActiveColorMap().Count(); }))
      continue;
    const QImage image(QString::fromStdString(entry.path().string()));
    // Files that Qt cannot load are skipped as well.
    if (image.isNull()) continue;
    SCOPED_TRACE(entry.path().string());
    ExpectSamePicture(image, frame);
    ++compared;
  }
  // More than ten files must actually be compared, so the test cannot pass by skipping almost
  // everything.
  EXPECT_GT(compared, 10);
}

TEST(GIFQt, ClipboardFormatLoadsTheWholeFile) {
  TestApp();
  TGIFImage gif;
  AddNoiseFrame(gif, 5, 6, 3, 7, false);
  // The second frame has 200 colours and is interlaced, so the trip must keep a large colour map
  // and the interlace flag for each frame separately.
  AddNoiseFrame(gif, 4, 2, 200, 8, true);
  SaveToClipboardFormat(gif);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime || !mime->hasFormat("GIF Image")) GTEST_SKIP() << "this platform plugin has no clipboard";
  TGIFImage back;
  // The file format carries the whole GIF, so both frames come back, unlike the single frame built
  // from the bitmap.
  LoadFromClipboardFormat(back, GIFClipboardFormat());
  ASSERT_EQ(back.Images.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TGIFSubImage& a = *gif.Images[i];
    const TGIFSubImage& b = *back.Images[i];
    // The index data must match byte for byte, and only the second frame may come back interlaced.
    EXPECT_EQ(std::vector<uint8_t>(a.Data(), a.Data() + a.DataSize()), std::vector<uint8_t>(b.Data(), b.Data() + b.DataSize()));
    EXPECT_EQ(b.Interlaced(), i == 1);
  }
}
