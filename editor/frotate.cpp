/*
 * Builds the Rotate dialog's controls into a grid handed to LayOut, wires every scroll bar and
 * size field to Changed, and fills in the base dialog's two hooks. SetUpControls sets the size
 * fields to the picture's size and the centre bars to its middle. Recompute rereads every control,
 * sizes fImage->Bmp to the requested output, picks the centre, clears the output and rotates into
 * it.
 */
#include "editor/frotate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QValidator>

#include "editor/core/fastfx.h"

namespace quorel {

namespace {

// Whole numbers from 0 to the largest side; an empty field is allowed and counts as 0.
class TSideValidator : public QValidator {
public:
  using QValidator::QValidator;
  // Only digits pass, so signs, spaces and other text are refused as typed; a number too large for
  // int fails toInt and is refused too.
  State validate(QString& input, int&) const override {
    if (input.isEmpty()) return Acceptable;
    bool ok = false;
    const int value = input.toInt(&ok);
    const bool digits = std::all_of(input.begin(), input.end(), [](QChar c) { return c.isDigit(); });
    return digits && ok && value <= TfrmRotate::kMaxSide ? Acceptable : Invalid;
  }
};

// Empty or unreadable text counts as 0, and so does anything outside 0..kMaxSide.
int SideOf(const QLineEdit* edit) {
  bool ok = false;
  const int value = edit->text().toInt(&ok);
  return ok && value >= 0 && value <= TfrmRotate::kMaxSide ? value : 0;
}

QScrollBar* NewScrollBar(QWidget* parent, int max, int pageStep) {
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setRange(0, max);
  bar->setPageStep(pageStep);
  bar->setMinimumWidth(160);
  return bar;
}

}  // namespace

TfrmRotate::TfrmRotate(QWidget* parent) : TFastFxDialog(parent) {
  setWindowTitle("Rotate");
  sAmount = NewScrollBar(this, 3600, 100);
  btnCenter = new QCheckBox("Auto &Center", this);
  btnCenter->setChecked(true);
  xCenter = NewScrollBar(this, 100, 10);
  yCenter = NewScrollBar(this, 100, 10);
  xCenter->setEnabled(false);
  yCenter->setEnabled(false);
  eWidth = new QLineEdit(this);
  eHeight = new QLineEdit(this);
  for (QLineEdit* edit : {eWidth, eHeight}) {
    edit->setValidator(new TSideValidator(edit));
    edit->setMaximumWidth(70);
  }
  eWidth->setToolTip("Width");
  eHeight->setToolTip("Height");
  lblAngle = new QLabel("Angle:", this);
  lblCenter = new QLabel("Center:", this);
  lblX = new QLabel("X", this);
  lblY = new QLabel("Y", this);

  auto* options = new QHBoxLayout;
  options->addWidget(btnWrap);
  options->addWidget(btnCenter);
  options->addStretch(1);
  auto* size = new QHBoxLayout;
  size->addWidget(eWidth);
  size->addWidget(new QLabel("x", this));
  size->addWidget(eHeight);
  size->addStretch(1);
  auto* controls = new QGridLayout;
  controls->setColumnStretch(2, 1);
  controls->addWidget(lblAngle, 0, 0);
  controls->addWidget(sAmount, 0, 1, 1, 2);
  controls->addLayout(options, 1, 1, 1, 2);
  controls->addWidget(lblCenter, 2, 0);
  controls->addWidget(lblX, 2, 1);
  controls->addWidget(xCenter, 2, 2);
  controls->addWidget(lblY, 3, 1);
  controls->addWidget(yCenter, 3, 2);
  controls->addLayout(size, 4, 1, 1, 2);
  LayOut(controls);
  resize(520, 560);

  connect(sAmount, &QScrollBar::valueChanged, this, [this] { Changed(); });
  connect(xCenter, &QScrollBar::valueChanged, this, [this] { Changed(); });
  connect(yCenter, &QScrollBar::valueChanged, this, [this] { Changed(); });
  connect(eWidth, &QLineEdit::textChanged, this, [this] { Changed(); });
  connect(eHeight, &QLineEdit::textChanged, this, [this] { Changed(); });
  connect(btnCenter, &QCheckBox::clicked, this, [this] { btnCenterClick(); });
}

void TfrmRotate::SetUpControls() {
  // The blocks keep each filled field from running Recompute on its own; showEvent calls Changed
  // once right after.
  const QSignalBlocker blockers[] = {QSignalBlocker(eWidth), QSignalBlocker(eHeight), QSignalBlocker(xCenter),
                                     QSignalBlocker(yCenter)};
  eWidth->setText(QString::number(FSource->Width()));
  eHeight->setText(QString::number(FSource->AbsHeight()));
  xCenter->setMaximum(FSource->Width());
  yCenter->setMaximum(FSource->AbsHeight());
  xCenter->setValue(xCenter->maximum() / 2);
  yCenter->setValue(yCenter->maximum() / 2);
}

void TfrmRotate::Recompute() {
  const int width = SideOf(eWidth), height = SideOf(eHeight);
  TFastDIB& bmp = fImage->Bmp;
  bmp.SetSize(width, height, FSource->BitFormat(), FSource->Bpp());
  int cx, cy;
  // Auto Center takes the middle of the output, not of the picture: an 800 x 600 output gives
  // (400, 300).
  if (btnCenter->isChecked()) {
    cx = width / 2;
    cy = height / 2;
  } else {
    // The maxima follow the output size and may clamp the bars' values; blocking keeps that clamp
    // from re-entering Changed inside Recompute.
    const QSignalBlocker bx(xCenter), by(yCenter);
    xCenter->setMaximum(width);
    yCenter->setMaximum(height);
    cx = xCenter->value();
    cy = yCenter->value();
  }
  // Cleared first, so pixels the clipped rotation leaves show as 0 rather than the buffer's
  // earlier contents.
  bmp.Fill(0);
  // Tenths of a degree: a bar value of 450 is 45 degrees.
  const long double angle = sAmount->value() * 0.1L;
  (btnWrap->isChecked() ? RotateWrap : RotateClip)(*FSource, bmp, cx, angle, cy);
}

void TfrmRotate::btnCenterClick() {
  // Toggling keeps the bars enabled exactly when Auto Center is off, only because they start
  // disabled with the box checked.
  xCenter->setEnabled(!xCenter->isEnabled());
  yCenter->setEnabled(!yCenter->isEnabled());
  Changed();
}

}  // namespace quorel
