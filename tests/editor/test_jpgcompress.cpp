#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "editor/jpgcompress.h"
#include "framework/dialogs.h"
#include "framework/streams.h"
#include "framework/workfolder.h"
#include "imaging/formats/jpegbinding.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/registry.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

QApplication& App() {
  static int argc = 1;
  static char arg0[] = "test_jpgcompress";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  InitImagingLibrary();
  return *app;
}

void WriteConfig(const std::string& text) { std::ofstream(WorkFolderPath("jpeg.cfg"), std::ios::binary) << text; }

std::string ConfigFile() {
  if (!std::filesystem::exists(WorkFolderPath("jpeg.cfg"))) return "(none)";
  std::vector<uint8_t> bytes = ReadWholeFile(WorkFolderPath("jpeg.cfg"));
  return std::string(bytes.begin(), bytes.end());
}

// Runs the dialog modally as its callers do; Script runs inside the modal loop and ends it.
int RunModal(TfrmJPEGCompression& dlg, const std::function<void()>& script) {
  QTimer::singleShot(0, &dlg, script);
  return dlg.exec();
}

// A 256-colour picture: the preview shows it in true colour and compresses it as true colour.
std::unique_ptr<TDibGraphic> PalettePicture() {
  auto g = std::make_unique<TDibGraphic>();
  g->NewImage(64, 48, ifColor256, nullptr, 96, 96);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) g->SetPixelIndex(x, y, static_cast<uint8_t>((x / 8 + y / 8) * 7));
  return g;
}

struct JpgCompress : testing::Test {
  JpgCompress() { App(); }
  TTempWorkFolder temp;
};

}  // namespace

TEST_F(JpgCompress, OpensFromTheFileAndOkWritesIt) {
  struct Case {
    const char* file;  // nullptr: no jpeg.cfg
    int position;
    bool progressive;
    const char* written;  // jpeg.cfg after OK
  } cases[] = {
      {nullptr, 0, false, "100\r\n0\r\n"},
      {"70\r\n1\r\n", 3, true, "70\r\n1\r\n"},
      {"75\r\n0\r\n", 2, false, "80\r\n0\r\n"},  // halves round to the even step
      {"65\r\n1\r\n", 4, true, "60\r\n1\r\n"},
      {"0\r\n0\r\n", 10, false, "0\r\n0\r\n"},
      {"bad\r\n1\r\n", 0, false, "100\r\n0\r\n"},  // unreadable: as if missing
  };
  for (const Case& c : cases) {
    std::filesystem::remove(WorkFolderPath("jpeg.cfg"));
    if (c.file) WriteConfig(c.file);
    TfrmJPEGCompression dlg;
    EXPECT_EQ(dlg.windowTitle(), "JPEG Save Options");
    EXPECT_EQ(dlg.tbCompress->value(), c.position) << (c.file ? c.file : "(none)");
    EXPECT_EQ(dlg.cbProgressive->isChecked(), c.progressive) << (c.file ? c.file : "(none)");
    EXPECT_EQ(RunModal(dlg, [&] { QTest::mouseClick(dlg.btnOK, Qt::LeftButton); }), QDialog::Accepted);
    EXPECT_EQ(ConfigFile(), c.written);
  }
}

TEST_F(JpgCompress, ClosingWithoutOkKeepsTheFile) {
  WriteConfig("70\r\n1\r\n");
  TfrmJPEGCompression dlg;
  RunModal(dlg, [&] {
    dlg.tbCompress->setValue(9);
    dlg.cbProgressive->setChecked(false);
    QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  EXPECT_EQ(ConfigFile(), "70\r\n1\r\n");
}

TEST_F(JpgCompress, PreviewShowsThePictureAsJpegCompressesIt) {
  std::unique_ptr<TDibGraphic> picture = PalettePicture();
  const std::string preview = WorkFolderPath("del1.jpg");
  TfrmJPEGCompression dlg;
  dlg.testImage->SetGraphic(picture.get());
  dlg.SourcePicture = picture.get();

  RunModal(dlg, [&] {
    // Until the bar moves the preview is the picture handed in, in true colour.
    EXPECT_EQ(dlg.testImage->Graphic().ImageFormat(), ifTrueColor);
    for (int x : {0, 20, 63}) {
      const TColor c = picture->GetPixelColor(x, 10);  // red in bits 0-7, blue in 16-23
      const TColor bgr = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      EXPECT_EQ(dlg.testImage->Graphic().GetPixelColor(x, 10), bgr) << x;
    }
    EXPECT_FALSE(std::filesystem::exists(preview));

    // Ticking the box alone writes nothing; the next move of the bar writes a progressive preview.
    dlg.cbProgressive->setChecked(true);
    EXPECT_FALSE(std::filesystem::exists(preview));
    QTest::keyClick(dlg.tbCompress, Qt::Key_End);  // step 10: quality 0
    EXPECT_EQ(dlg.tbCompress->value(), 10);
    ASSERT_TRUE(std::filesystem::exists(preview));
    {
      TMemoryStream s;
      s.LoadFromFile(preview);
      TJpegDecompress jpeg(s);
      jpeg.ReadHeader();
      EXPECT_TRUE(jpeg.Info().progressive_mode);
    }
    // The viewer now holds the preview file as the JPEG class read it.
    EXPECT_STREQ(dlg.testImage->Graphic().ClassName(), "TJpegGraphic");
    TJpegGraphic fromFile;
    fromFile.LoadFromFile(preview);
    ASSERT_EQ(fromFile.GetWidth(), 64);
    EXPECT_EQ(std::vector<uint8_t>(fromFile.Bits(), fromFile.Bits() + 64 * 3),
              std::vector<uint8_t>(dlg.testImage->Graphic().Bits(), dlg.testImage->Graphic().Bits() + 64 * 3));
    QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(ConfigFile(), "0\r\n1\r\n");
  EXPECT_TRUE(std::filesystem::exists(preview)) << "the preview file is left in place";
}

TEST_F(JpgCompress, PreviewQualityFollowsTheBar) {
  if (!HaveProgram("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  auto picture = std::make_unique<TDibGraphic>();
  picture->NewImage(40, 30, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) picture->SetPixelColor(x, y, static_cast<TColor>((x * 6) | (y * 8) << 8));
  TfrmJPEGCompression dlg;
  dlg.testImage->SetGraphic(picture.get());
  dlg.SourcePicture = picture.get();
  for (int position : {3, 7, 1}) {
    dlg.tbCompress->setValue(position);
    std::string out;
    ASSERT_EQ(RunProgram({"identify", "-format", "%Q %[interlace]", WorkFolderPath("del1.jpg")}, &out), 0);
    EXPECT_EQ(out, std::to_string(100 - 10 * position) + " None");
  }
}

// A preview that cannot be written is reported, and the dialog stays usable.
TEST_F(JpgCompress, PreviewFailureIsReported) {
  std::unique_ptr<TDibGraphic> picture = PalettePicture();
  TfrmJPEGCompression dlg;
  dlg.testImage->SetGraphic(picture.get());
  dlg.SourcePicture = picture.get();
  std::filesystem::create_directory(WorkFolderPath("del1.jpg"));  // a folder where the file should go
  TScriptedMessages messages;
  dlg.tbCompress->setValue(2);
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].type, TMsgDlgType::mtError);
  EXPECT_EQ(dlg.tbCompress->value(), 2);
}
