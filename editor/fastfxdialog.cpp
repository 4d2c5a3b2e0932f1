/*
 * Runs the shared preview loop. The constructor builds Wrap, Keep, Discard and a scroll area
 * around an auto-sizing fImage. The first showEvent copies fImage->Bmp into FSource, lets the
 * subclass set its controls and draws the first preview. Each control change reaches Changed,
 * which calls the subclass's Recompute and repaints, and done drops FSource.
 */
#include "editor/fastfxdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editor/core/fastfiles.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"

namespace quorel {

TFastFxDialog::TFastFxDialog(QWidget* parent) : QDialog(parent) {
  btnWrap = new QCheckBox("&Wrap Edges", this);
  btnKeep = new QPushButton("Keep", this);
  btnKeep->setDefault(true);
  btnCancel = new QPushButton("Discard", this);
  ScrollBox1 = new QScrollArea(this);
  fImage = new TFastIMG;
  fImage->SetAutoSize(true);
  ScrollBox1->setWidget(fImage);
  ScrollBox1->setMinimumSize(320, 240);
  connect(btnWrap, &QCheckBox::toggled, this, [this] { Changed(); });
  connect(btnKeep, &QPushButton::clicked, this, [this] { btnKeepClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFastFxDialog::LayOut(QLayout* controls) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnKeep);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(ScrollBox1, 1);
  layout->addLayout(buttons);
}

void TFastFxDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FSource) return;  // shown again after being hidden: keep the preview
  FSource = fImage->Bmp;
  SetUpControls();
  Changed();
}

void TFastFxDialog::done(int result) {
  // Without this reset, a dialog shown again would keep previewing from the old copy, because
  // showEvent only copies when FSource is empty.
  FSource.reset();
  QDialog::done(result);
}

void TFastFxDialog::Changed() {
  if (!FSource) return;
  try {
    Recompute();
  } catch (const Exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
  }
  // Repaints also after a failed Recompute, so the preview shows whatever Bmp holds then.
  fImage->PictureChanged();
}

void TFastFxDialog::btnKeepClick() {
  if (fImage->Bmp.Empty()) return;  // an empty output has nothing to keep
  try {
    SaveToFile(fImage->Bmp, FFileName);
  } catch (const Exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  accept();
}

}  // namespace quorel
