/*
 * Creates the x, y and z scroll bars from one table, each ranging from 1 to 20000, starting at 1
 * and wired to Changed. Recompute scales their values into the wave's periods and amplitude and
 * draws from a fresh copy of the picture. Reset sets every bar back to 1.
 */
#include "editor/fwave.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "editor/core/fastfx.h"

namespace quorel {

TfrmWave::TfrmWave(QWidget* parent) : TFastFxDialog(parent) {
  setWindowTitle("Wave Effects");
  auto* controls = new QGridLayout;
  int row = 0;
  for (auto [bar, label, text] : {std::tuple{&xAmount, &lblX, "x"}, {&yAmount, &lblY, "y"}, {&zAmount, &lblZ, "z"}}) {
    *bar = new QScrollBar(Qt::Horizontal, this);
    (*bar)->setRange(1, 20000);
    (*bar)->setPageStep(100);
    (*bar)->setValue(1);
    (*bar)->setMinimumWidth(240);
    *label = new QLabel(text, this);
    controls->addWidget(*label, row, 0);
    controls->addWidget(*bar, row, 1);
    connect(*bar, &QScrollBar::valueChanged, this, [this] { Changed(); });
    ++row;
  }
  btnZero = new QPushButton("&Reset", this);
  auto* options = new QHBoxLayout;
  options->addWidget(btnWrap);
  options->addStretch(1);
  options->addWidget(btnZero);
  controls->addLayout(options, row, 1);
  LayOut(controls);
  resize(520, 520);
  connect(btnZero, &QPushButton::clicked, this, [this] { btnZeroClick(); });
}

// Each preview starts from the picture, so pixels the clipped wave leaves show the picture itself and
// never an earlier preview.
void TfrmWave::Recompute() {
  // A bar value of 250 gives x or y 2.5, and a z bar value of 40 gives an amplitude of 2 pixels.
  const long double x = xAmount->value() * 0.01L, y = yAmount->value() * 0.01L, z = zAmount->value() * 0.05L;
  TFastDIB& bmp = fImage->Bmp;
  bmp = *FSource;
  (btnWrap->isChecked() ? WaveWrap : WaveClip)(*FSource, bmp, x, y, z);
}

void TfrmWave::btnZeroClick() {
  // Each setValue that moves a bar fires Changed, so Reset can recompute up to three times.
  zAmount->setValue(1);
  yAmount->setValue(1);
  xAmount->setValue(1);
}

}  // namespace quorel
