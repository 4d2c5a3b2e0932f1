/*
 * Exercises TImageScrollBox, the Qt picture viewer: loading and saving through the registered
 * format classes, stepping the frames of a multi-image file on the viewer's timer, zoom modes and
 * scroll-bar layout, painting as seen by grabbing the viewport, and the mouse modes for dragging,
 * rubber-band selection and clicks. Three test formats are registered once per process: a
 * multi-image .qtf format with a quality byte, a .qtr format whose save always fails, and a .qpx
 * solid picture known only to the picture registry. Each test gets a fresh 400 x 300 viewer and a
 * temporary directory from the fixture, and mouse input is sent straight to the viewport as
 * synthetic QMouseEvents.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "framework/dialogs.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/registry.h"
#include "imaging/transforms.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// The application lives until the process ends: destroying it at exit would run after the pointing
// device that the mouse events registered has been torn down.
QApplication& App() {
  // QApplication keeps references to argc and argv, so both are static and outlive it.
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A test-only multi-image format, ".qtf": "QTF", the image count, a quality byte (an option the owner
// sets in OnBeforeSave), then per image its width, height, format, palette and rows.
class TTestFormatGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TTestFormatGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TTestFormatGraphic>(); }

  // Reads only the 5-byte header and returns its fourth byte, the image count, so the count is a
  // single byte.
  int GetImageCount(TStream& stream) override {
    uint8_t header[5];
    stream.ReadBuffer(header, 5);
    return header[3];
  }
  // imageIndex counts from 1. The width, height, format and palette of each earlier image are
  // read, and then its rows are skipped with a seek of height times DibRowStride, so the stream
  // ends up at the start of the next image's width.
  void ReadImage(TStream& stream, int imageIndex) override {
    uint8_t header[5];
    stream.ReadBuffer(header, 5);
    // The magic is checked before anything else is read or changed.
    if (std::memcmp(header, "QTF", 3) != 0) throw EOstrivoError("Not a test file");
    // An index of 0 or one beyond the count fails here, before any image is read or the picture is
    // replaced.
    if (imageIndex < 1 || imageIndex > header[3]) throw EOstrivoError("No such image");
    // The quality byte from the header is kept, so a loaded file reports the quality it was saved
    // with.
    Quality = header[4];
    for (int i = 1; i <= imageIndex; ++i) {
      int32_t w = 0, h = 0;
      uint8_t format = 0;
      stream.ReadBuffer(&w, 4);
      stream.ReadBuffer(&h, 4);
      stream.ReadBuffer(&format, 1);
      TLogPalette pal{};
      stream.ReadBuffer(&pal, sizeof pal);
      const int64_t size = int64_t(h) * DibRowStride(w, ImageFormatToBitCount(format));
      if (i < imageIndex) {
        stream.Seek(size, TSeekOrigin::soCurrent);
        continue;
      }
      // The image is built with the file's palette at a fixed 96 dpi; the format byte is cast
      // straight to TImageFormat.
      NewImage(w, h, static_cast<TImageFormat>(format), &pal, 96, 96);
      // The rows go straight into the picture's bits, since the file stores them in the same row
      // layout with the same stride.
      stream.ReadBuffer(Bits(), size);
    }
  }
  // Saving one picture writes a one-image file with this object's Quality.
  void SaveToStream(TStream& stream) override { WriteImages(stream, {this}, Quality); }

  // Writes the layout that ReadImage reads: a header with the count and quality, then for each
  // image a 4-byte width, a 4-byte height, the format byte, the whole TLogPalette struct and
  // height * RowStride bytes of rows.
  static void WriteImages(TStream& stream, const std::vector<const TDibGraphic*>& images, uint8_t quality) {
    const uint8_t header[5] = {'Q', 'T', 'F', static_cast<uint8_t>(images.size()), quality};
    stream.WriteBuffer(header, 5);
    for (const TDibGraphic* g : images) {
      const int32_t w = g->GetWidth(), h = g->GetHeight();
      const uint8_t format = g->ImageFormat();
      stream.WriteBuffer(&w, 4);
      stream.WriteBuffer(&h, 4);
      stream.WriteBuffer(&format, 1);
      stream.WriteBuffer(g->GetLogPalette(), sizeof(TLogPalette));
      stream.WriteBuffer(g->Bits(), int64_t(h) * g->RowStride());
    }
  }

  // Set from the header when reading and written when saving; the tests set it in OnBeforeSave to
  // show that the owner's setting reaches the file.
  uint8_t Quality = 0;
};

// A format that starts writing and then refuses the picture.
class TRefusingGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TRefusingGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TRefusingGraphic>(); }
  // A few bytes are written before the throw, so a save that wrote straight into the target file
  // would change it; the failed-save test checks that the old file keeps its bytes.
  void SaveToStream(TStream& stream) override {
    stream.WriteBuffer("partial", 7);
    throw EOstrivoError("This picture cannot be written");
  }
};

// A picture kind only the picture registry knows (as GIF): a solid colour of a size, drawn on request.
class TSolidPicture : public TGraphic {
public:
  const char* ClassName() const override { return "TSolidPicture"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TSolidPicture>(); }
  void Assign(const TGraphic*) override {}
  void Draw(TCanvas& canvas, const TRect& rect) const override { canvas.FillRect(rect, color_); }
  bool GetEmpty() const override { return width_ == 0; }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  // Five bytes: width, height, then red, green and blue, so each side is at most 255 pixels.
  void LoadFromStream(TStream& stream) override {
    uint8_t b[5];
    stream.ReadBuffer(b, 5);
    width_ = b[0];
    height_ = b[1];
    color_ = RGB(b[2], b[3], b[4]);
  }
  void SaveToStream(TStream&) override {}

private:
  int width_ = 0, height_ = 0;
  TColor color_ = 0;
};

// Every test's SetUp calls this, and call_once makes the registration happen only once per
// process.
void RegisterTestFormats() {
  static std::once_flag once;
  std::call_once(once, [] {
    // .qtf and .qtr are registered as graphic formats; .qpx goes only into the picture registry,
    // so the viewer has to turn it into a TDibGraphic when loading.
    RegisterGraphicFormat("QTF", "Test format", ClassOf<TTestFormatGraphic>());
    RegisterGraphicFormat("QTR", "Refusing format", ClassOf<TRefusingGraphic>());
    RegisterFileFormat("QPX", "Solid picture", ClassOf<TSolidPicture>());
  });
}

// The real colour of a picture pixel as Qt reports colours.
QRgb RealColour(const TDibGraphic& g, int x, int y) {
  // The row buffer holds three bytes per pixel in blue, green, red order; the return swaps them
  // into Qt's order.
  std::vector<uint8_t> row(size_t(g.GetWidth()) * 3);
  ReadRowBgr(g, y, row.data());
  return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

// A picture with a different colour (or palette entry) in every pixel.
void Fill(TDibGraphic& g, TImageFormat f, int w, int h) {
  g.NewImage(w, h, f, nullptr, 96, 96);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // True colour takes blue from x*7 and green from y*11 and fixes red at 0x40, so (3, 2) gives
      // blue 21 and green 22. Indexed formats wrap (x*7 + y*3) at the palette size.
      if (f == ifTrueColor) g.SetPixelColor(x, y, uint32_t(x * 7 % 256) | uint32_t(y * 11 % 256) << 8 | 0x400000u);
      else g.SetPixelIndex(x, y, uint8_t((x * 7 + y * 3) % (1 << ImageFormatToBitCount(f))));
    }
}

std::vector<uint8_t> FileBytes(const std::string& path) { return ReadWholeFile(path); }

// The byte count is given explicitly, so strings with embedded zero bytes, like the .qpx header,
// are written whole.
void WriteBytes(const std::string& path, const std::string& bytes) {
  TMemoryStream m(bytes.data(), bytes.size());
  m.SaveToFile(path);
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  // The global position is mapped from the widget, and sendEvent delivers the event synchronously,
  // so its effect can be checked as soon as the call returns.
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
// A press has the left button both as the button that changed and as the one held.
void Press(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
// Moving with the left button held is a drag; tests pass Qt::NoButton to hover.
void Move(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
// After the release no button is held any longer.
void Release(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }

// The busy cursor as the program shows it (Qt's override cursor) while the object lives.
struct TQtBusyCursor {
  TQtBusyCursor() {
    // Maps the program's busy flag onto Qt's override-cursor stack: busy pushes the wait cursor,
    // and not busy pops it.
    SetBusyCursorHandler([](bool busy) {
      if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
      else QApplication::restoreOverrideCursor();
    });
  }
  // The handler is removed so that later tests do not change Qt's cursor.
  ~TQtBusyCursor() { SetBusyCursorHandler(nullptr); }
};

class ImageScrollBoxTest : public ::testing::Test {
protected:
  // The application must exist before any widget and the formats must be registered before any
  // load; the 400 x 300 size holds the coordinates the tests use.
  void SetUp() override {
    App();
    RegisterTestFormats();
    view = std::make_unique<TImageScrollBox>();
    view->resize(400, 300);
  }
  // Converting to RGB32 lets pixel() comparisons ignore whatever format the grab produced.
  QImage Grab() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  TTempDir dir;
  std::unique_ptr<TImageScrollBox> view;
};

TEST_F(ImageScrollBoxTest, StartsEmptyAtOriginalSizeInDragMode) {
  TImageScrollBox fresh;
  EXPECT_EQ(fresh.size(), QSize(100, 100));
  EXPECT_TRUE(fresh.Graphic().IsEmpty());
  EXPECT_EQ(fresh.ZoomMode(), zmOriginalSize);
  EXPECT_FLOAT_EQ(fresh.ZoomPercent(), 100.0f);
  EXPECT_EQ(fresh.MouseMode(), mmDrag);
  EXPECT_FALSE(fresh.Centered());
  EXPECT_FALSE(fresh.AntiAliased());
}

TEST_F(ImageScrollBoxTest, LoadsEachImageOrAllFramesThroughTheFormatList) {
  TDibGraphic first, second;
  Fill(first, ifColor256, 30, 20);
  Fill(second, ifTrueColor, 12, 40);
  const std::string path = dir.File("two.QTF");  // the extension is matched in any case
  WriteFileAtomic(path, [&](TStream& s) { TTestFormatGraphic::WriteImages(s, {&first, &second}, 5); });

  // Index 2 loads only the second image, which is 12 wide; a single image loaded this way leaves
  // no frames.
  view->LoadFromFile(path, 2);
  EXPECT_STREQ(view->Graphic().ClassName(), "TTestFormatGraphic");
  EXPECT_EQ(view->Graphic().GetWidth(), 12);
  EXPECT_EQ(view->FileName(), path);
  EXPECT_EQ(view->FrameCount(), 0);

  // Index 0 loads every image as a frame and shows frame 1, the 30-wide first image.
  view->LoadFromFile(path, 0);
  ASSERT_EQ(view->FrameCount(), 2);
  EXPECT_EQ(view->CurrentFrame(), 1);
  EXPECT_EQ(view->Graphic().GetWidth(), 30);

  // Animation steps through the frames on the viewer's timer and wraps round.
  view->Graphic().FrameInterval = 70;
  view->SetAnimate(true);
  EXPECT_TRUE(view->Animate());
  EXPECT_TRUE(view->AnimationTimer().Enabled());
  EXPECT_EQ(view->AnimationTimer().Interval(), 70);
  // Fire runs one step directly, so the test needs no event loop; the model follows the new
  // frame's size.
  view->AnimationTimer().Fire();
  EXPECT_EQ(view->CurrentFrame(), 2);
  EXPECT_EQ(view->Model().PictureWidth(), 12);
  view->AnimationTimer().Fire();
  // From the last frame, the step wraps back to frame 1.
  EXPECT_EQ(view->CurrentFrame(), 1);

  // A picture handed in, or emptying the viewer, drops the file's frames: the animation never brings
  // them back.
  TDibGraphic other;
  Fill(other, ifTrueColor, 5, 4);
  // Handing in a picture drops the frames, so a later timer step leaves the 5-wide picture in
  // place.
  view->SetGraphic(&other);
  EXPECT_EQ(view->FrameCount(), 0);
  view->AnimationTimer().Fire();
  EXPECT_EQ(view->Graphic().GetWidth(), 5);
  view->LoadFromFile(path, 0);
  ASSERT_EQ(view->FrameCount(), 2);
  // Clear drops the frames too, and a later step leaves the viewer empty.
  view->Clear();
  EXPECT_EQ(view->FrameCount(), 0);
  view->AnimationTimer().Fire();
  EXPECT_TRUE(view->Graphic().IsEmpty());

  // Loading a one-image file switches the animation off: there is nothing to step.
  const std::string single = dir.File("one.qtf");
  WriteFileAtomic(single, [&](TStream& s) { TTestFormatGraphic::WriteImages(s, {&first}, 5); });
  // A one-image file loaded with index 0 gives no frames and switches the timer off.
  view->LoadFromFile(single, 0);
  EXPECT_EQ(view->FrameCount(), 0);
  EXPECT_FALSE(view->Animate());
  EXPECT_FALSE(view->AnimationTimer().Enabled());
}

// A load queued while a frame is shown (a click on another capture) runs after the animation step, never
// inside it: the step's picture would be freed under it.
TEST_F(ImageScrollBoxTest, ALoadQueuedFromTheFrameEventRunsAfterTheStep) {
  TDibGraphic first, second, other;
  Fill(first, ifColor256, 30, 20);
  Fill(second, ifTrueColor, 12, 40);
  Fill(other, ifTrueColor, 5, 4);
  const std::string frames = dir.File("frames.qtf"), single = dir.File("single.qtf");
  WriteFileAtomic(frames, [&](TStream& s) { TTestFormatGraphic::WriteImages(s, {&first, &second}, 5); });
  WriteFileAtomic(single, [&](TStream& s) { TTestFormatGraphic::WriteImages(s, {&other}, 5); });
  // With a process-messages handler installed, any event pumping inside the step would deliver the
  // queued load there, and loadedInStep would record it.
  SetProcessMessagesHandler([] { QCoreApplication::processEvents(); });
  // The destructor removes the handler even when an ASSERT returns early from the test.
  struct Restore {
    ~Restore() { SetProcessMessagesHandler(nullptr); }
  } restore;
  view->LoadFromFile(frames, 0);
  view->SetAnimate(true);
  bool inStep = false, loadedInStep = false, loaded = false;
  // OnChange fires when a frame is shown; the handler only queues the load, as a click would.
  view->Graphic().OnChange = [&](TGraphic&) {
    QMetaObject::invokeMethod(
        view.get(),
        [&] {
          loadedInStep = inStep;
          view->LoadFromFile(single, 0);
          loaded = true;
        },
        Qt::QueuedConnection);
  };
  // inStep brackets the timer step so that the queued call can tell whether it ran inside the
  // step.
  inStep = true;
  view->AnimationTimer().Fire();
  inStep = false;
  // The step has shown frame 2 but has not run the queued load.
  EXPECT_FALSE(loaded);
  EXPECT_EQ(view->CurrentFrame(), 2);
  // The queued load runs only here, once control is back in the event loop.
  QCoreApplication::processEvents();
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(loadedInStep);
  EXPECT_EQ(view->Graphic().GetWidth(), 5);
  EXPECT_EQ(view->FrameCount(), 0);
}

TEST_F(ImageScrollBoxTest, PictureRegistryKindsLoadAsPlainImages) {
  const std::string path = dir.File("solid.qpx");
  // Width 5, height 3 and colour 0x10, 0x20, 0x30; pixel (4, 2) is the last pixel of the loaded
  // picture.
  WriteBytes(path, std::string("\x05\x03\x10\x20\x30", 5));
  view->LoadFromFile(path, 0);
  EXPECT_STREQ(view->Graphic().ClassName(), "TDibGraphic");
  EXPECT_EQ(view->Graphic().ImageFormat(), ifTrueColor);
  EXPECT_EQ(view->Graphic().GetWidth(), 5);
  EXPECT_EQ(RealColour(view->Graphic(), 4, 2), qRgb(0x10, 0x20, 0x30));
}

TEST_F(ImageScrollBoxTest, FailedLoadKeepsThePicture) {
  // The viewer starts with an 8 x 8 picture so that the test can see that it survives each failed
  // load.
  Fill(view->Graphic(), ifTrueColor, 8, 8);
  view->Redraw(true);
  const std::string corrupt = dir.File("bad.qtf");
  // "XYZ" fails the magic check inside ReadImage.
  WriteBytes(corrupt, std::string("XYZ\x01\x00", 5));
  WriteBytes(dir.File("x.unknown"), "data");
  // Each kind of failure has its own exception: a missing file, a bad file of a known format and
  // an unknown extension.
  EXPECT_THROW(view->LoadFromFile(dir.File("missing.qtf"), 1), EFOpenError);
  EXPECT_THROW(view->LoadFromFile(corrupt, 1), EOstrivoError);
  EXPECT_THROW(view->LoadFromFile(dir.File("x.unknown"), 1), EInvalidGraphic);
  EXPECT_EQ(view->Graphic().GetWidth(), 8);
  // The file name stays empty, since no load succeeded.
  EXPECT_EQ(view->FileName(), "");
}

TEST_F(ImageScrollBoxTest, SavesThroughTheFormatObjectAfterOnBeforeSave) {
  TQtBusyCursor busyCursor;
  Fill(view->Graphic(), ifColor16, 9, 7);
  view->Redraw(true);
  std::string seenClass;
  bool busyDuringSave = false;
  // OnBeforeSave receives the format object that will write the file and runs while the busy
  // cursor is up.
  view->OnBeforeSave = [&](TImageScrollBox& sender, TDibGraphic& g) {
    EXPECT_EQ(&sender, view.get());
    seenClass = g.ClassName();
    busyDuringSave = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    // The cast matches the class reported just above, and the quality set here must reach the
    // file.
    static_cast<TTestFormatGraphic&>(g).Quality = 77;
  };
  const std::string path = dir.File("out.qtf");
  view->SaveToFile(path);
  EXPECT_EQ(seenClass, "TTestFormatGraphic");
  EXPECT_TRUE(busyDuringSave);
  // The busy cursor is gone again once the save returns.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(view->FileName(), path);

  TTestFormatGraphic back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Quality, 77);
  ASSERT_EQ(back.GetWidth(), 9);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(back.GetPixelIndex(x, y), view->Graphic().GetPixelIndex(x, y));

  // SaveToStream takes a bare extension.
  TMemoryStream m;
  // A bare extension picks the same format, so the stream is exactly as long as the saved file.
  view->SaveToStream(m, ".qtf");
  EXPECT_EQ(m.Size(), int64_t(ReadWholeFile(path).size()));
}

// With the library's own JPEG class: the owner's quality setting reaches the file, which loads back into
// the format class that read it.
TEST_F(ImageScrollBoxTest, JpegQualitySetInOnBeforeSave) {
  InitImagingLibrary();
  Fill(view->Graphic(), ifTrueColor, 64, 48);
  view->Redraw(true);
  std::vector<size_t> sizes;
  // Each pass replaces OnBeforeSave, so each file gets its own quality.
  for (int quality : {10, 95}) {
    view->OnBeforeSave = [&](TImageScrollBox&, TDibGraphic& g) {
      ASSERT_STREQ(g.ClassName(), "TJpegGraphic");
      static_cast<TJpegGraphic&>(g).Quality = static_cast<uint8_t>(quality);
    };
    const std::string path = dir.File("q" + std::to_string(quality) + ".jpg");
    view->SaveToFile(path);
    sizes.push_back(ReadWholeFile(path).size());
  }
  // At quality 10 the JPEG of this 64 x 48 picture must come out smaller than at 95.
  EXPECT_LT(sizes[0], sizes[1]);
  // Loading a JPEG back keeps the library's JPEG class as the viewer's picture.
  view->LoadFromFile(dir.File("q95.jpg"), 1);
  EXPECT_STREQ(view->Graphic().ClassName(), "TJpegGraphic");
  EXPECT_EQ(view->Graphic().GetWidth(), 64);
}

// Whatever goes wrong while saving, an existing file keeps every byte and no scratch file stays behind.
TEST_F(ImageScrollBoxTest, FailedSaveLeavesTheOldFile) {
  TQtBusyCursor busyCursor;
  Fill(view->Graphic(), ifTrueColor, 9, 7);
  view->Redraw(true);
  const std::string old = "the old file's bytes";
  struct Case {
    const char* name;
    std::string file;
    bool refuseInEvent;
    const char* message;
  };
  // The three cases fail at different stages: no format for the extension, the format failing
  // partway through writing, and the owner throwing from OnBeforeSave.
  const Case cases[] = {
      {"unknown extension", "keep.xyz", false, "Graphic files of .xyz format are not supported or not registered"},
      {"format refuses the picture", "keep.qtr", false, "This picture cannot be written"},
      {"owner refuses in OnBeforeSave", "keep.qtf", true, "cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.file);
    // Each case's target already holds known bytes, which must survive the failed save.
    WriteBytes(path, old);
    // The handler captures c by reference, so each pass sees the current case.
    view->OnBeforeSave = [&](TImageScrollBox&, TDibGraphic&) {
      if (c.refuseInEvent) throw Exception("cancelled");
    };
    try {
      view->SaveToFile(path);
      ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(FileBytes(path), std::vector<uint8_t>(old.begin(), old.end()));
    EXPECT_EQ(view->FileName(), "");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is taken down";
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    (void)entry;
    ++files;
  }
  // Only the three keep files remain, so no scratch file from a failed save was left in the
  // directory.
  EXPECT_EQ(files, 3);

  // An emptied viewer saves nothing over a good file.
  InitImagingLibrary();
  view->OnBeforeSave = nullptr;
  view->Clear();
  const std::string good = dir.File("good.jpg");
  WriteBytes(good, old);
  try {
    // The empty picture is refused with "The image is empty", and the good file keeps its bytes.
    view->SaveToFile(good);
    ADD_FAILURE() << "saved";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The image is empty");
  }
  EXPECT_EQ(FileBytes(good), std::vector<uint8_t>(old.begin(), old.end()));
}

TEST_F(ImageScrollBoxTest, ZoomSettingsLayOutTheScrollBarsAndReportChanges) {
  std::vector<float> zooms;
  view->OnZoomChange = [&](TImageScrollBox&, float zoom) { zooms.push_back(zoom); };
  int redraws = 0;
  view->OnRedraw = [&](TDibGraphic&) { ++redraws; };

  view->show();
  // Without a picture, the zoom request is ignored and the mode stays at original size.
  view->SetZoomPercent(50);  // nothing to zoom yet
  EXPECT_EQ(view->ZoomMode(), zmOriginalSize);

  Fill(view->Graphic(), ifTrueColor, 1000, 1000);
  view->Redraw(true);
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(view->HorzScrollBarVisible());
  EXPECT_TRUE(view->VertScrollBarVisible());
  // The scroll bar's range comes from the model's layout.
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), view->Model().HorzMax());
  // The viewport is exactly the client area the layout counted with.
  EXPECT_EQ(view->viewport()->width(), view->Model().ClientWidth());
  EXPECT_EQ(view->viewport()->height(), view->Model().ClientHeight());
  EXPECT_TRUE(zooms.empty());

  // Fitting the square 1000 x 1000 picture into the wider-than-tall viewer makes the height the
  // limit, so the zoom reported is 100 times the area's height over 1000.
  view->SetZoomMode(zmFitToPage);
  EXPECT_FALSE(view->HorzScrollBarVisible());
  EXPECT_FALSE(view->VertScrollBarVisible());
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_FLOAT_EQ(zooms.back(), 100.0f * view->Model().Area().height / 1000);

  // 0.1 percent leaves the mode unchanged, while 0.11 switches to zmPercent.
  view->SetZoomPercent(0.1f);
  EXPECT_EQ(view->ZoomMode(), zmFitToPage);
  view->SetZoomPercent(0.11f);
  EXPECT_EQ(view->ZoomMode(), zmPercent);

  // Resizing lays out again; the scroll bars coming and going do not.
  view->SetZoomMode(zmFitWidth);
  const size_t before = zooms.size();
  // The resize is handled when events are processed; it lays the view out again and reports a new
  // zoom.
  view->resize(600, 300);
  QCoreApplication::processEvents();
  EXPECT_GT(zooms.size(), before);
  // In fit-width mode, the display width plus any vertical bar fills the area's width exactly.
  EXPECT_EQ(view->Model().DisplayWidth() + (view->VertScrollBarVisible() ? view->Model().Area().vertBarWidth : 0),
            view->Model().Area().width);

  // Emptying hides both bars.
  view->SetZoomMode(zmOriginalSize);
  // An empty file name empties the picture and hides both scroll bars.
  view->SetFileName("");
  EXPECT_TRUE(view->Graphic().IsEmpty());
  EXPECT_FALSE(view->HorzScrollBarVisible());
  EXPECT_FALSE(view->VertScrollBarVisible());
}

// What is on the screen is the picture scaled by the zoom, for every pixel layout.
TEST_F(ImageScrollBoxTest, PaintsThePictureAtTheZoom) {
  view->show();
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16, ifColor256, ifTrueColor}) {
    SCOPED_TRACE(f);
    Fill(view->Graphic(), f, 8, 6);
    view->Redraw(true);
    // At 300 percent each picture pixel covers 3 x 3 display pixels, so display pixel (x, y) shows
    // picture pixel (x/3, y/3).
    view->SetZoomPercent(300);
    const QImage shot = Grab();
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 24; ++x)
        ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFF, RealColour(view->Graphic(), x / 3, y / 3) & 0xFFFFFF) << x << "," << y;
    // (30, 30) lies past the 24 x 18 display of the picture and shows the window's background
    // colour.
    EXPECT_EQ(shot.pixel(30, 30) & 0xFFFFFF, view->palette().color(QPalette::Window).rgb() & 0xFFFFFF);
  }
}

// A black-and-white picture with AntiAliased on is shown, and selected from, as its 16-grey rendering.
TEST_F(ImageScrollBoxTest, AntiAliasedBlackAndWhiteShowsItsGreyRendering) {
  view->show();
  TDibGraphic& g = view->Graphic();
  g.NewImage(16, 8, ifBlackWhite, nullptr, 96, 96);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) g.SetPixelIndex(x, y, (x + y) % 3 == 0 ? 1 : 0);
  view->Redraw(true);
  TDibGraphic grey;
  // The expected grey rendering comes from the same transform the viewer is expected to show.
  TAntiAliasTransform().ApplyOnDest(g, grey);
  ASSERT_EQ(grey.ImageFormat(), ifGray16);

  // Maps each display pixel back through x * 100 / zoom and stops at the first difference.
  auto shows = [&](const TDibGraphic& expected, int zoom) {
    view->SetZoomPercent(float(zoom));
    const QImage shot = Grab();
    for (int y = 0; y < 8 * zoom / 100; ++y)
      for (int x = 0; x < 16 * zoom / 100; ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) != (RealColour(expected, x * 100 / zoom, y * 100 / zoom) & 0xFFFFFF))
          return false;
    return true;
  };
  EXPECT_TRUE(shows(g, 100));
  view->SetAntiAliased(true);
  EXPECT_TRUE(shows(grey, 100));
  EXPECT_TRUE(shows(grey, 200));

  view->SetZoomPercent(100);
  view->SetMouseMode(mmQuickSelect);
  TImageFormat format = ifBlackWhite;
  view->OnQuickSelect = [&](TImageScrollBox&, TDibGraphic& part, const TRect&) { format = part.ImageFormat(); };
  Press(view->viewport(), QPoint(1, 1));
  Release(view->viewport(), QPoint(9, 6));
  // The selected part is cut from the grey rendering, not from the 1-bit picture.
  EXPECT_EQ(format, ifGray16);

  view->SetAntiAliased(false);
  EXPECT_TRUE(shows(g, 200));
}

// A palette picture shows its own colours, anti-aliased or not, at every zoom: a black-and-white picture
// whose two colours are red and blue shows red and blue, not the black and white of a default palette.
TEST_F(ImageScrollBoxTest, PalettePicturesShowTheirOwnColours) {
  view->show();
  // TRGBQuad stores blue, green, red and a reserved byte, so entry 0 is red and entry 1 is blue.
  const TRGBQuad entries[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};  // red, blue
  const TLogPalette pal = MakeLogPalette(entries, 2);
  for (TImageFormat f : {ifBlackWhite, ifColor16, ifColor256})
    for (bool antiAliased : {false, true}) {
      SCOPED_TRACE(std::to_string(f) + (antiAliased ? " anti-aliased" : ""));
      TDibGraphic& g = view->Graphic();
      g.NewImage(32, 16, f, &pal, 96, 96);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) g.SetPixelIndex(x, y, x < 16 ? 0 : 1);
      view->SetAntiAliased(antiAliased);
      view->Redraw(true);
      for (int zoom : {100, 300, 50}) {
        view->SetZoomPercent(float(zoom));
        const QImage shot = Grab();
        // The sample points scale with the zoom, so they stay in the left and right halves; at 50
        // percent they are (2, 4) and (12, 4).
        EXPECT_EQ(shot.pixel(4 * zoom / 100, 8 * zoom / 100) & 0xFFFFFF, 0xFF0000u) << zoom;
        EXPECT_EQ(shot.pixel(24 * zoom / 100, 8 * zoom / 100) & 0xFFFFFF, 0x0000FFu) << zoom;
      }
    }
}

TEST_F(ImageScrollBoxTest, PaintsScrolledShrunkAndCentredPictures) {
  view->show();
  // Two-by-two blocks of one colour: shrunk to half, each block becomes one display pixel.
  TDibGraphic& g = view->Graphic();
  g.NewImage(600, 400, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) g.SetPixelColor(x, y, uint32_t(x / 2 % 256) | uint32_t(y / 2 % 256) << 8);
  view->Redraw(true);

  // Scrolled by 50 and 20, display (0, 0) shows picture (50, 20), and (100, 100) shows (150, 120).
  view->horizontalScrollBar()->setValue(50);
  view->verticalScrollBar()->setValue(20);
  QImage shot = Grab();
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, RealColour(g, 50, 20) & 0xFFFFFF);
  EXPECT_EQ(shot.pixel(100, 100) & 0xFFFFFF, RealColour(g, 150, 120) & 0xFFFFFF);

  // At 50 percent the 300 x 200 display fits the viewer, so it starts at the origin and display
  // (123, 77) shows picture (246, 154).
  view->SetZoomPercent(50);
  shot = Grab();
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, RealColour(g, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(shot.pixel(123, 77) & 0xFFFFFF, RealColour(g, 246, 154) & 0xFFFFFF);

  view->SetCentered(true);
  const TPoint origin = view->Model().Origin();
  // 300 is the display width at 50 percent, so the left margin is half of what remains of the
  // client width.
  EXPECT_EQ(origin.X, (view->Model().ClientWidth() - 300) / 2);
  shot = Grab();
  // Ten display pixels in from the origin are twenty picture pixels at half size, and one pixel to
  // the left of the origin is background.
  EXPECT_EQ(shot.pixel(origin.X + 10, origin.Y + 10) & 0xFFFFFF, RealColour(g, 20, 20) & 0xFFFFFF);
  EXPECT_EQ(shot.pixel(origin.X - 1, origin.Y + 10) & 0xFFFFFF,
            view->palette().color(QPalette::Window).rgb() & 0xFFFFFF);
}

TEST_F(ImageScrollBoxTest, DraggingPansWithTheClosedHand) {
  Fill(view->Graphic(), ifTrueColor, 1000, 1000);
  view->Redraw(true);
  QWidget* vp = view->viewport();
  // Hovering in drag mode over a picture that can scroll shows the open hand.
  Move(vp, QPoint(200, 150), Qt::NoButton);
  EXPECT_EQ(vp->cursor().shape(), Qt::OpenHandCursor);
  Press(vp, QPoint(200, 150));
  EXPECT_EQ(vp->cursor().shape(), Qt::ClosedHandCursor);
  // Dragging from (200, 150) to (150, 110) scrolls right by 50 and down by 40.
  Move(vp, QPoint(150, 110));
  EXPECT_EQ(view->horizontalScrollBar()->value(), 50);
  EXPECT_EQ(view->verticalScrollBar()->value(), 40);
  // Moving on to (120, 100) brings the horizontal position to 80 in both the scroll bar and the
  // model.
  Move(vp, QPoint(120, 100));
  EXPECT_EQ(view->horizontalScrollBar()->value(), 80);
  EXPECT_EQ(view->Model().HorzPos(), 80);
  Release(vp, QPoint(120, 100));
  EXPECT_EQ(vp->cursor().shape(), Qt::OpenHandCursor);

  // Nothing to scroll: the cursor stays as it was.
  view->SetZoomMode(zmFitToPage);
  Move(vp, QPoint(20, 20), Qt::NoButton);
  Press(vp, QPoint(20, 20));
  EXPECT_EQ(vp->cursor().shape(), Qt::OpenHandCursor);
  Release(vp, QPoint(20, 20));

  // Leaving drag mode mid-drag gives the cursor back.
  view->SetZoomMode(zmOriginalSize);
  Press(vp, QPoint(20, 20));
  // Switching the mouse mode while the button is still down takes the closed hand away.
  view->SetMouseMode(mmNone);
  EXPECT_NE(vp->cursor().shape(), Qt::ClosedHandCursor);
}

// The rubber band hands over the displayed part inside it; the rectangle is in display coordinates and
// the model maps it back to picture pixels.
TEST_F(ImageScrollBoxTest, QuickSelectHandsOverTheSelectedPart) {
  TDibGraphic& g = view->Graphic();
  g.NewImage(400, 300, ifColor256, nullptr, 96, 96);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) g.SetPixelIndex(x, y, uint8_t((x / 4 + y / 4 * 3) % 200));
  view->Redraw(true);
  view->SetMouseMode(mmQuickSelect);
  QWidget* vp = view->viewport();

  struct Case {
    float zoom;
    QPoint from, to;
    TRect rect, picture;
  };
  // The second case drags from bottom right to top left, and the rectangle comes back normalised.
  // At 50 percent the display rectangle maps to twice its size in the picture, and at 200 percent
  // to half.
  const Case cases[] = {
      {100, {20, 30}, {60, 70}, Rect(20, 30, 60, 70), Rect(20, 30, 60, 70)},
      {50, {60, 70}, {20, 30}, Rect(20, 30, 60, 70), Rect(40, 60, 120, 140)},
      {200, {8, 12}, {48, 52}, Rect(8, 12, 48, 52), Rect(4, 6, 24, 26)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    view->SetZoomPercent(c.zoom);
    int events = 0;
    view->OnQuickSelect = [&](TImageScrollBox& sender, TDibGraphic& part, const TRect& rect) {
      ++events;
      EXPECT_EQ(&sender, view.get());
      EXPECT_EQ(rect, c.rect);
      EXPECT_EQ(view->Model().DisplayRectToPicture(rect), c.picture);
      ASSERT_EQ(part.GetWidth(), rect.Width());
      ASSERT_EQ(part.GetHeight(), rect.Height());
      EXPECT_EQ(part.ImageFormat(), ifColor256);
      // Every 4 x 4 block of the picture is one colour, so each display pixel shows exactly the
      // picture pixel under it.
      const double scale = c.zoom / 100.0;
      for (int y = 0; y < part.GetHeight(); ++y)
        for (int x = 0; x < part.GetWidth(); ++x) {
          // Each display pixel maps back by dividing by the scale; at 50 percent, x = 0 with Left
          // = 20 gives picture column 40.
          const int px = int((rect.Left + x) / scale), py = int((rect.Top + y) / scale);
          ASSERT_EQ(RealColour(part, x, y), RealColour(g, px, py)) << x << "," << y;
        }
    };
    Press(vp, c.from);
    // A move through the midpoint shows the band before it ends at the release point.
    Move(vp, (c.from + c.to) / 2);
    Move(vp, c.to);
    Release(vp, c.to);
    EXPECT_EQ(events, 1);
  }

  // Thinner than a pixel: nothing.
  int events = 0;
  view->OnQuickSelect = [&](TImageScrollBox&, TDibGraphic&, const TRect&) { ++events; };
  Press(vp, QPoint(10, 10));
  // A drag along one row has zero height, so no part is handed over.
  Release(vp, QPoint(40, 10));
  EXPECT_EQ(events, 0);

  // The owner may switch modes inside the event, and a failure there is reported, not thrown at Qt.
  TScriptedMessages messages;
  // Switching modes twice inside the event and then throwing checks that the viewer survives both,
  // ends in the last mode set and turns the error into a message.
  view->OnQuickSelect = [&](TImageScrollBox& sender, TDibGraphic&, const TRect&) {
    sender.SetMouseMode(mmDrag);
    sender.SetMouseMode(mmNone);
    throw EOstrivoError("No room for the selection");
  };
  Press(vp, QPoint(10, 10));
  Release(vp, QPoint(40, 40));
  EXPECT_EQ(view->MouseMode(), mmNone);
  // The error is shown exactly once, as a message with the caption "Error".
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text, "No room for the selection");
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
}

TEST_F(ImageScrollBoxTest, KeptRubberBandStaysUntilTheNextRedraw) {
  view->show();
  TDibGraphic& g = view->Graphic();
  g.NewImage(300, 200, ifTrueColor, nullptr, 96, 96);
  // A uniform grey picture means that any non-grey pixel along the band's edge belongs to the
  // band.
  TDibCanvas(g).FillRect(Rect(0, 0, 300, 200), RGB(128, 128, 128));
  view->Redraw(true);
  const QRgb grey = qRgb(128, 128, 128);
  QWidget* vp = view->viewport();
  // The band's top edge runs along row 10 from column 10 to column 100.
  auto bandShows = [&] {
    const QImage shot = Grab();
    for (int x = 10; x <= 100; ++x)
      if ((shot.pixel(x, 10) & 0xFFFFFF) != (grey & 0xFFFFFF)) return true;
    return false;
  };
  for (TMouseMode mode : {mmQuickSelect, mmQuickSelectKeep}) {
    SCOPED_TRACE(mode);
    view->SetMouseMode(mode);
    Press(vp, QPoint(10, 10));
    Move(vp, QPoint(100, 80));
    EXPECT_TRUE(bandShows());
    Release(vp, QPoint(100, 80));
    // After the release, only mmQuickSelectKeep leaves the band on the screen, and the next redraw
    // removes it in both modes.
    EXPECT_EQ(bandShows(), mode == mmQuickSelectKeep);
    view->Redraw(true);
    EXPECT_FALSE(bandShows());
  }
}

TEST_F(ImageScrollBoxTest, ClicksOutsideThePictureReachOnClick) {
  Fill(view->Graphic(), ifTrueColor, 50, 50);
  view->Redraw(true);
  int clicks = 0, doubleClicks = 0;
  view->OnClick = [&](TImageScrollBox&) { ++clicks; };
  view->OnDblClick = [&](TImageScrollBox&) { ++doubleClicks; };
  QWidget* vp = view->viewport();
  // (20, 20) lies on the 50 x 50 picture, so the click does not reach OnClick; (200, 200) lies
  // outside it and does.
  Press(vp, QPoint(20, 20));
  Release(vp, QPoint(20, 20));
  EXPECT_EQ(clicks, 0);
  Press(vp, QPoint(200, 200));
  Release(vp, QPoint(200, 200));
  EXPECT_EQ(clicks, 1);
  SendMouse(vp, QEvent::MouseButtonDblClick, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(doubleClicks, 1);
}

// A 1 x 1000000 strip fitted to the window's width, in a window that is hidden or tiny and then large:
// every layout ends at once and painting allocates only what is in view.
TEST_F(ImageScrollBoxTest, TallNarrowPictureInFitModes) {
  view->Graphic().NewImage(1, 1000000, ifBlackWhite, nullptr, 96, 96);
  // A zero-sized viewer gives every fit mode an empty area, yet the zoom must stay finite and the
  // display at least one pixel wide.
  view->resize(0, 0);
  for (TZoomMode mode : {zmFitWidth, zmFitHeight, zmFullPage, zmFitToPage}) {
    view->SetZoomMode(mode);
    EXPECT_TRUE(std::isfinite(view->ZoomPercent()));
    EXPECT_GE(view->Model().DisplayWidth(), 1);
  }
  view->show();
  view->resize(800, 600);
  view->SetZoomMode(zmFitWidth);
  // Fitting the 1-pixel width into 800 pixels would make the strip enormously tall, so the display
  // height is capped at kMaxDisplayExtent and the vertical bar appears.
  EXPECT_LE(view->Model().DisplayHeight(), kMaxDisplayExtent);
  EXPECT_TRUE(view->VertScrollBarVisible());
  const QImage shot = Grab();
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, 0u);  // the strip is black
}

TEST_F(ImageScrollBoxTest, ClearAndSetGraphic) {
  TDibGraphic source;
  Fill(source, ifGray16, 6, 5);
  // The handed-in picture keeps its 16-grey format, and the model takes its size.
  view->SetGraphic(&source);
  EXPECT_EQ(view->Graphic().ImageFormat(), ifGray16);
  EXPECT_EQ(view->Model().PictureWidth(), 6);
  view->Clear();
  EXPECT_TRUE(view->Graphic().IsEmpty());
  EXPECT_EQ(view->FileName(), "");
  // After Clear the model lays out nothing, so the display width is 0.
  EXPECT_EQ(view->Model().DisplayWidth(), 0);
}

}  // namespace
