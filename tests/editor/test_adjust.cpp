// The live-preview effects dialog as the editor opens it: what it shows at first, how the bars
// recompute, and what Keep and Discard hand back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTimer>
#include <cstring>
#include <random>

#include "editor/adjust.h"
#include "framework/dialogs.h"

using namespace quorel;

namespace {

// The application object is never destroyed: destroying it at exit, after a modal dialog ran, crashes in
// Qt's teardown of its input devices.
QApplication& App() {
  static int argc = 1;
  static char arg0[] = "test_adjust";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

std::vector<uint8_t> BytesOf(const TDibGraphic& image) {
  std::vector<uint8_t> out;
  for (int y = 0; y < image.Height(); ++y)
    out.insert(out.end(), image.ScanLine(y), image.ScanLine(y) + 3 * image.Width());
  return out;
}

// What the model computes for the same picture and positions.
std::vector<uint8_t> Expected(const TDibGraphic& picture, TAdjustEffect effect, int sub, int position, int intensity) {
  TAdjustModel model(picture, effect, sub, 1);
  model.Apply(position, intensity);
  return BytesOf(model.Preview());
}

struct AdjustDialog : testing::Test {
  AdjustDialog() {
    App();
    picture.NewImage(61, 43, ifTrueColor, nullptr, 96, 96);
    std::mt19937 rng(4);
    for (int y = 0; y < 43; ++y)
      for (int i = 0; i < 3 * 61; ++i) picture.ScanLine(y)[i] = uint8_t(rng());
    plain = BytesOf(picture);
  }
  // Runs the dialog modally; Script runs inside the modal loop and ends it.
  // A key pressed in the dialog.
  static void PressKey(QWidget& target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
  }
  static int RunModal(TfrmAdjust& dlg, const std::function<void()>& script) {
    QTimer::singleShot(0, &dlg, script);
    return dlg.exec();
  }
  TDibGraphic picture;
  std::vector<uint8_t> plain;
};

}  // namespace

TEST_F(AdjustDialog, OpensWithTheLaunchersEffectAlreadyApplied) {
  struct Case {
    TAdjustLaunch launch;
    const char* label;
    int position;
    bool intensity;
  } cases[] = {
      {{"Brightness", "50", std::nullopt, TAdjustEffect::Brightness}, "50", 50, false},
      {{"Saturation", "0", 0, TAdjustEffect::Saturation}, "0", 0, false},  // grey at once
      {{"Red", "0", 0, TAdjustEffect::Red}, "0", 0, true},
      {{"Round Squeeze", "0", 0, TAdjustEffect::Squeeze, 6}, "0", 0, false},
      {{"Tile Overlap", "0", 100, TAdjustEffect::TileOverlap}, "100", 100, false},  // the label shows the position
  };
  for (const Case& c : cases) {
    TfrmAdjust dlg(picture, c.launch, nullptr, nullptr, 1);
    EXPECT_EQ(dlg.windowTitle().toStdString(), c.launch.Caption);
    EXPECT_EQ(dlg.lblPosition->text().toStdString(), c.label) << c.launch.Caption;
    EXPECT_EQ(dlg.sbAdjust->value(), c.position);
    EXPECT_EQ(dlg.sbTurb->value(), 50);
    EXPECT_EQ(dlg.sbTurb->isVisibleTo(&dlg), c.intensity) << c.launch.Caption;
    EXPECT_EQ(dlg.lblIntensity->isVisibleTo(&dlg), c.intensity);
    EXPECT_EQ(BytesOf(dlg.Preview()), Expected(picture, c.launch.Effect, c.launch.SubMode, c.position, 50))
        << c.launch.Caption;
    EXPECT_EQ(dlg.imgAdjust->size(), QSize(61, 43));
  }
  EXPECT_EQ(BytesOf(picture), plain);
}

TEST_F(AdjustDialog, EitherBarRecomputesOnceAtItsLastPosition) {
  TfrmAdjust dlg(picture, {"Green", "0", 0, TAdjustEffect::Green}, nullptr, nullptr, 1);
  // The user pages and steps along the bar faster than the preview follows.
  dlg.sbAdjust->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(dlg.lblPosition->text(), "10");
  dlg.sbAdjust->triggerAction(QAbstractSlider::SliderPageStepAdd);
  dlg.sbAdjust->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(dlg.lblPosition->text(), "21");
  EXPECT_TRUE(dlg.RecomputePending());
  EXPECT_EQ(BytesOf(dlg.Preview()), Expected(picture, TAdjustEffect::Green, 0, 0, 50));  // not yet
  QApplication::processEvents();
  EXPECT_FALSE(dlg.RecomputePending());
  EXPECT_EQ(BytesOf(dlg.Preview()), Expected(picture, TAdjustEffect::Green, 0, 21, 50));
  // The intensity bar recomputes too, and leaves the position label alone.
  dlg.sbTurb->setValue(5);
  QApplication::processEvents();
  EXPECT_EQ(BytesOf(dlg.Preview()), Expected(picture, TAdjustEffect::Green, 0, 21, 5));
  EXPECT_EQ(dlg.lblPosition->text(), "21");
  // Effects never pile up: back at the start the preview is the first one again.
  dlg.sbAdjust->setValue(0);
  dlg.sbTurb->setValue(50);
  QApplication::processEvents();
  EXPECT_EQ(BytesOf(dlg.Preview()), Expected(picture, TAdjustEffect::Green, 0, 0, 50));
}

TEST_F(AdjustDialog, KeepHandsTheShownPreviewToTheEditorAndDiscardNothing) {
  std::vector<std::vector<uint8_t>> kept;
  auto keep = [&](const TDibGraphic& preview) {
    EXPECT_EQ(preview.ImageFormat(), ifTrueColor);
    kept.push_back(BytesOf(preview));
  };
  {
    TfrmAdjust dlg(picture, {"Posterize", "0", 0, TAdjustEffect::Posterize}, keep, nullptr, 1);
    const int result = RunModal(dlg, [&] {
      dlg.sbAdjust->setValue(37);
      QApplication::processEvents();
      PressKey(dlg, Qt::Key_Return);  // Keep is the default button
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], Expected(picture, TAdjustEffect::Posterize, 0, 37, 50));
  }
  for (bool escape : {false, true}) {
    TfrmAdjust dlg(picture, {"Contrast", "50", std::nullopt, TAdjustEffect::Contrast}, keep, nullptr, 1);
    const int result = RunModal(dlg, [&] {
      dlg.sbAdjust->setValue(90);
      QApplication::processEvents();
      if (escape) PressKey(dlg, Qt::Key_Escape);
      else dlg.btnCancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
  }
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_EQ(BytesOf(picture), plain);
  // The buttons say what they do.
  TfrmAdjust dlg(picture, {"Mosaic", "0", 0, TAdjustEffect::Mosaic}, keep, nullptr, 1);
  EXPECT_EQ(dlg.btnOk->text(), "Keep");
  EXPECT_EQ(dlg.btnCancel->text(), "Discard");
  EXPECT_EQ(dlg.Label1->text(), "Adjustment");
  EXPECT_EQ(dlg.lblIntensity->text(), "Intensity");
}

// A palette picture is previewed, and kept, in true colour.
TEST_F(AdjustDialog, PalettePicturesAreKeptInTrueColour) {
  TDibGraphic palette;
  palette.NewImage(20, 10, ifColor256, nullptr, 96, 96);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) palette.SetPixelIndex(x, y, uint8_t(x * 11 + y));
  TDibGraphic kept;
  TfrmAdjust dlg(palette, {"Solarize", "0", 0, TAdjustEffect::Solarize},
                 [&](const TDibGraphic& preview) { kept.Assign(&preview); }, nullptr, 1);
  dlg.btnOk->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(kept.ImageFormat(), ifTrueColor);
  EXPECT_EQ(BytesOf(kept), Expected(palette, TAdjustEffect::Solarize, 0, 0, 50));
}

// The slow effects show the busy cursor while they compute; the quick ones leave the cursor alone.
TEST_F(AdjustDialog, SlowEffectsShowTheBusyCursorWhileTheyRun) {
  std::vector<bool> cursor;
  SetBusyCursorHandler([&](bool busy) { cursor.push_back(busy); });
  {
    TfrmAdjust fisheye(picture, {"FishEye", "0", 0, TAdjustEffect::FishEye}, nullptr, nullptr, 1);
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    fisheye.sbAdjust->setValue(40);
    QApplication::processEvents();
    EXPECT_EQ(cursor.size(), 4u);
  }
  cursor.clear();
  TfrmAdjust mosaic(picture, {"Mosaic", "0", 0, TAdjustEffect::Mosaic}, nullptr, nullptr, 1);
  mosaic.sbAdjust->setValue(40);
  QApplication::processEvents();
  EXPECT_TRUE(cursor.empty());
  SetBusyCursorHandler(nullptr);
}
