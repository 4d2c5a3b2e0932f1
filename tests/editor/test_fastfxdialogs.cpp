// The "Rotate" and "Wave Effects" dialogs with their exchange-file protocol: the caller loads the file
// into the preview, runs the dialog, and Keep writes the result back (Discard does not).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <random>

#include "editor/core/fastfiles.h"
#include "editor/core/fastfx.h"
#include "editor/frotate.h"
#include "editor/fwave.h"
#include "framework/dialogs.h"
#include "support/imagecheck.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

TFastDIB Picture() {
  TFastDIB dib;
  dib.SetSize(48, 30, 0, 24);
  std::mt19937 rng(4);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 48; ++x) {
      TFColor& p = dib.Pixels24(y)[x];
      p = TFColor{uint8_t(x * 5), uint8_t(y * 8), uint8_t(128 + rng() % 64)};
    }
  return dib;
}

std::vector<uint8_t> BytesOf(const TFastDIB& dib) { return {dib.Bits(), dib.Bits() + dib.ImageSize()}; }

// The exchange file and a dialog set up on it as the editor does.
template <class Dialog>
struct TSetUp {
  TTempDir dir;
  std::string file = dir.File("del1.bmp");
  TFastDIB picture = Picture();
  Dialog dlg;
  TSetUp() {
    SaveToFile(picture, file);
    dlg.fImage->SetPicture(file);
    dlg.FFileName = file;
  }
  // Runs the dialog modally; Script runs inside and ends it.
  int Run(const std::function<void()>& script) {
    QTimer::singleShot(0, &dlg, script);
    return dlg.exec();
  }
  TFastDIB FileNow() const {
    TFastDIB dib;
    LoadFromFile(dib, file);
    return dib;
  }
  // Saves a picture of the dialog when QUOREL_SCREENSHOTS names a folder (for looking at it).
  void Screenshot(const char* name) {
    if (const char* folder = std::getenv("QUOREL_SCREENSHOTS")) dlg.grab().save(QString(folder) + "/" + name);
  }
};

// Kept to the end of the program: QTest's input devices must not outlive a destroyed application.
QApplication& App() {
  static int argc = 1;
  static char arg0[] = "test_fastfxdialogs";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct FxDialogs : testing::Test {
  FxDialogs() { App(); }
};

}  // namespace

TEST_F(FxDialogs, RotatePreviewsAndKeepsTheTurnedPicture) {
  TSetUp<TfrmRotate> s;
  EXPECT_EQ(s.dlg.windowTitle(), "Rotate");
  const int result = s.Run([&] {
    // Angle 0 about the automatic centre reproduces the picture.
    EXPECT_EQ(s.dlg.eWidth->text(), "48");
    EXPECT_EQ(s.dlg.eHeight->text(), "30");
    EXPECT_EQ(s.dlg.xCenter->value(), 24);
    EXPECT_FALSE(s.dlg.xCenter->isEnabled());
    EXPECT_EQ(BytesOf(s.dlg.fImage->Bmp), BytesOf(s.picture));

    // 30.5 degrees into a 60 x 40 output about a chosen centre, wrapped.
    s.dlg.eWidth->setText("60");
    s.dlg.eHeight->setText("40");
    s.dlg.btnCenter->click();
    EXPECT_TRUE(s.dlg.xCenter->isEnabled());
    s.dlg.xCenter->setValue(10);
    s.dlg.yCenter->setValue(35);
    s.dlg.btnWrap->setChecked(true);
    s.dlg.sAmount->setValue(305);
    TFastDIB want;
    want.SetSize(60, 40, 0, 24);
    RotateWrap(s.picture, want, 10, 305 * 0.1L, 35);
    EXPECT_EQ(BytesOf(s.dlg.fImage->Bmp), BytesOf(want));
    EXPECT_EQ(s.dlg.fImage->size(), QSize(60, 40));
    s.Screenshot("rotate.png");
    QTest::mouseClick(s.dlg.btnKeep, Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  const TFastDIB kept = s.FileNow();
  EXPECT_EQ(kept.Width(), 60);
  EXPECT_EQ(BytesOf(kept), BytesOf(s.dlg.fImage->Bmp));
}

TEST_F(FxDialogs, RotateSizeFieldsAndDiscard) {
  TSetUp<TfrmRotate> s;
  const int result = s.Run([&] {
    // Whole numbers up to 16384 only: typing a sixth digit or a letter is refused.
    s.dlg.eWidth->clear();
    QTest::keyClicks(s.dlg.eWidth, "99999");
    EXPECT_EQ(s.dlg.eWidth->text(), "9999");
    s.dlg.eWidth->clear();
    QTest::keyClicks(s.dlg.eWidth, "16385");
    EXPECT_EQ(s.dlg.eWidth->text(), "1638");
    s.dlg.eWidth->clear();
    QTest::keyClicks(s.dlg.eWidth, "2a0");
    EXPECT_EQ(s.dlg.eWidth->text(), "20");
    // An empty field is an empty output, and Keep has nothing to keep.
    s.dlg.eHeight->clear();
    EXPECT_TRUE(s.dlg.fImage->Bmp.Empty());
    QTest::mouseClick(s.dlg.btnKeep, Qt::LeftButton);
    EXPECT_TRUE(s.dlg.isVisible());
    s.dlg.eHeight->setText("12");
    s.dlg.sAmount->setValue(900);
    // A file that cannot be written is reported, and the dialog stays open.
    {
      TScriptedMessages messages;
      const std::string kept = s.dlg.FFileName;
      s.dlg.FFileName = s.dir.File("no such folder/del1.bmp");
      QTest::mouseClick(s.dlg.btnKeep, Qt::LeftButton);
      ASSERT_EQ(messages.Requests().size(), 1u);
      EXPECT_EQ(messages.Requests()[0].caption, "Error");
      EXPECT_TRUE(s.dlg.isVisible());
      s.dlg.FFileName = kept;
    }
    QTest::mouseClick(s.dlg.btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(BytesOf(s.FileNow()), BytesOf(s.picture)) << "Discard leaves the file";
}

TEST_F(FxDialogs, WavePreviewStartsFromThePictureEachTime) {
  TSetUp<TfrmWave> s;
  EXPECT_EQ(s.dlg.windowTitle(), "Wave Effects");
  const int result = s.Run([&] {
    EXPECT_EQ(BytesOf(s.dlg.fImage->Bmp), BytesOf(s.picture)) << "the starting positions move nothing";
    // A strong wave first, then a weaker one: the result is the weaker wave on the picture alone.
    s.dlg.zAmount->setValue(400);
    s.dlg.xAmount->setValue(500);
    s.dlg.yAmount->setValue(300);
    s.dlg.zAmount->setValue(60);
    TFastDIB want = s.picture;
    WaveClip(s.picture, want, 5.0L, 3.0L, 60 * 0.05L);
    EXPECT_EQ(BytesOf(s.dlg.fImage->Bmp), BytesOf(want));
    s.dlg.btnWrap->setChecked(true);
    want = s.picture;
    WaveWrap(s.picture, want, 5.0L, 3.0L, 60 * 0.05L);
    EXPECT_EQ(BytesOf(s.dlg.fImage->Bmp), BytesOf(want));
    s.Screenshot("wave.png");
    QTest::mouseClick(s.dlg.btnZero, Qt::LeftButton);
    EXPECT_EQ(s.dlg.xAmount->value() + s.dlg.yAmount->value() + s.dlg.zAmount->value(), 3);
    EXPECT_EQ(BytesOf(s.dlg.fImage->Bmp), BytesOf(s.picture));
    s.dlg.zAmount->setValue(100);
    QTest::mouseClick(s.dlg.btnKeep, Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(BytesOf(s.FileNow()), BytesOf(s.dlg.fImage->Bmp));
  EXPECT_NE(BytesOf(s.FileNow()), BytesOf(s.picture));
}
