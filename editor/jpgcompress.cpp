/*
 * The JPEG save options dialog builds its controls in code and starts the slider and check box
 * from jpeg.cfg when that file reads. Each slider move encodes SourcePicture as a JPEG at the
 * step's quality into a work-folder file, then loads that file back into testImage, so the preview
 * shows the real compression loss. The preview needs the caller to give testImage a graphic and
 * set SourcePicture before exec. OK writes quality and progressive to jpeg.cfg and closes the
 * dialog only when that write succeeds.
 */
#include "editor/jpgcompress.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "editor/jpegconfig.h"
#include "framework/dialogs.h"
#include "framework/qt/windowplace.h"
#include "framework/workfolder.h"
#include "imaging/formattransform.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/osmisc.h"

namespace quorel {

namespace {

// The preview file has a fixed name, so every slider move overwrites the previous one.
constexpr const char* kPreviewFile = "del1.jpg";
constexpr int kPreviewSize = 240;

// Dest := Source in true colour (palette images expanded to their colours, no dithering).
void ToTrueColor(const TDibGraphic& source, TDibGraphic& dest) {
  TImageFormatTransform transform;
  transform.ImageFormat = ifTrueColor;
  transform.OptimalPalette = false;
  transform.Dither = false;
  transform.ApplyOnDest(source, dest);
}

}  // namespace

TfrmJPEGCompression::TfrmJPEGCompression(QWidget* parent) : QDialog(parent) {
  setWindowTitle("JPEG Save Options");

  lbCompression = new QLabel("Compression", this);
  tbCompress = new QSlider(Qt::Horizontal, this);
  // Eleven steps of 10 quality points each; with a page step of 1, PageUp and PageDown also move
  // one step.
  tbCompress->setRange(0, 10);
  tbCompress->setPageStep(1);
  tbCompress->setTickPosition(QSlider::TicksBelow);
  tbCompress->setTickInterval(1);
  lbMeter = new QLabel("  0........................50.......................100", this);
  lbNote = new QLabel("Note:", this);
  lbNote->setStyleSheet("color: red; font-weight: bold;");
  lbWarning = new QLabel("Higher compression means lower picture quality.", this);
  lbWarning->setStyleSheet("color: navy;");
  lbWarning->setWordWrap(true);
  cbProgressive = new QCheckBox("Progressive Encoding", this);
  btnOK = new QPushButton("OK", this);
  btnOK->setDefault(true);
  hiddenPan = new QWidget(this);
  testImage = new TImageScrollBox(hiddenPan);
  testImage->setFixedSize(kPreviewSize, kPreviewSize);
  auto* previewLayout = new QVBoxLayout(hiddenPan);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  previewLayout->addWidget(testImage);

  auto* controls = new QVBoxLayout;
  controls->addWidget(lbCompression);
  controls->addWidget(tbCompress);
  controls->addWidget(lbMeter);
  controls->addSpacing(8);
  controls->addWidget(lbNote);
  controls->addWidget(lbWarning);
  controls->addSpacing(8);
  controls->addWidget(cbProgressive);
  controls->addStretch(1);
  controls->addWidget(btnOK, 0, Qt::AlignHCenter);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(hiddenPan);  // right-aligned
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // setValue in the constructor already fires this, but SourcePicture is still null then, so
  // tbCompressChange returns at once.
  connect(tbCompress, &QSlider::valueChanged, this, [this] { tbCompressChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

  // With no readable file the slider stays at step 0 (quality 100) and the box unchecked. A
  // quality of 30 gives (100 - 30) / 10 = 7, so step 7.
  if (const std::optional<TJpegConfig> config = ReadJpegConfig()) {
    // Halves round to the even step: a quality of 75 opens at step 2.
    tbCompress->setValue(static_cast<int>(std::nearbyint((100 - config->Quality) / 10.0)));
    cbProgressive->setChecked(config->Progressive);
  }
}

// Step 0 gives 100, step 4 gives 60, step 10 gives 0.
int TfrmJPEGCompression::QualityOfPosition() const { return 100 - 10 * tbCompress->value(); }

void TfrmJPEGCompression::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreenOf(*this, parentWidget());
  ConvertPreviewToTrueColor();
}

// The preview shows the picture in true colour from the start, as the compressed previews are.
void TfrmJPEGCompression::ConvertPreviewToTrueColor() {
  TDibGraphic& preview = testImage->Graphic();
  // An empty preview is left alone, and one already in true colour is not converted again on a
  // later show.
  if (preview.IsEmpty() || preview.ImageFormat() == ifTrueColor) return;
  // The source and destination are the same graphic, so the preview is converted in place.
  ToTrueColor(preview, preview);
  testImage->Redraw(true);
}

void TfrmJPEGCompression::tbCompressChange() {
  // There is no preview without both a displayed graphic and a source picture.
  if (testImage->Graphic().IsEmpty() || !SourcePicture) return;
  try {
    TBusyScope busy;
    const std::string preview = WorkFolderPath(kPreviewFile);
    TJpegGraphic jpeg;
    // JPEG holds grey and true colour only; a palette picture is previewed as the savers write it,
    // converted to true colour first.
    if (SourcePicture->ImageFormat() == ifGray256 || SourcePicture->ImageFormat() == ifTrueColor)
      jpeg.Assign(SourcePicture);
    else
      ToTrueColor(*SourcePicture, jpeg);
    // The check box has no connection of its own, so the preview picks up its state only at the
    // next slider move.
    jpeg.Progressive = cbProgressive->isChecked();
    // OptimizeCoding is off here as in ApplyJpegConfig, so the preview matches what the savers
    // write.
    jpeg.OptimizeCoding = false;
    jpeg.Quality = static_cast<uint8_t>(QualityOfPosition());
    jpeg.SaveToFile(preview);
    // The box is cleared before loading the new file, so the old compressed image is not kept.
    testImage->Clear();
    testImage->LoadFromFile(preview, 0);
    testImage->Redraw(true);
  } catch (const Exception& e) {
    MessageDlg(e.what(), "Quorel", TMsgDlgType::mtError, mbOK);
  }
}

void TfrmJPEGCompression::btnOKClick() {
  try {
    WriteJpegConfig(TJpegConfig{QualityOfPosition(), cbProgressive->isChecked()});
  } catch (const Exception& e) {
    MessageDlg(e.what(), "Quorel", TMsgDlgType::mtError, mbOK);
    return;
  }
  accept();
}

}  // namespace quorel
