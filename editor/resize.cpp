/*
 * The resize dialog keeps the picture's start size and uses ProportionalSide to derive one side
 * from the other, but only while Custom Size and Maintain Aspect Ratio are both set. Width edits
 * react on every keystroke. Height edits react only when the height field loses focus, which the
 * event filter catches. filling_ marks text the dialog writes itself, so edWidthChange does not
 * recompute from it. OK checks both sides and stores the answer in FNewWidth, FNewHeight and
 * FKeepAspect; Cancel zeroes the size.
 */
#include "editor/resize.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/core/editstate.h"
#include "framework/dialogs.h"

namespace quorel {

TfrmResize::TfrmResize(int startWidth, int startHeight, QWidget* parent)
    : QDialog(parent), FStartWidth(startWidth), FStartHeight(startHeight) {
  setWindowTitle("Resize");
  auto* group = new QGroupBox(" Select New Size ", this);
  edWidth = new QLineEdit(QString::number(startWidth), group);
  edHeight = new QLineEdit(QString::number(startHeight), group);
  for (QLineEdit* edit : {edWidth, edHeight}) {
    // Five characters hold the largest side the validator allows.
    edit->setValidator(new QIntValidator(1, kMaxResizeSide, edit));
    edit->setMaxLength(5);
  }
  // The height drives the width only when the field loses focus, not on each keystroke.
  edHeight->installEventFilter(this);
  optCustom = new QRadioButton("Custom Size", group);
  optCustom->setChecked(true);
  opt640by480 = new QRadioButton("640 x 480", group);
  opt800by600 = new QRadioButton("800 x 600", group);
  opt1024by768 = new QRadioButton("1024 x 768", group);
  cbRatio = new QCheckBox("Maintain Aspect Ratio", group);
  cbRatio->setChecked(true);
  auto* grid = new QGridLayout(group);
  auto* sizes = new QHBoxLayout;
  sizes->addWidget(edWidth);
  sizes->addWidget(new QLabel("X", group));
  sizes->addWidget(edHeight);
  grid->addLayout(sizes, 0, 0, 1, 2);
  grid->addWidget(optCustom, 1, 0);
  grid->addWidget(opt640by480, 1, 1);
  grid->addWidget(opt800by600, 2, 0);
  grid->addWidget(opt1024by768, 2, 1);
  grid->addWidget(cbRatio, 3, 0, 1, 2);
  btnOK = new QPushButton("OK", this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);

  connect(opt640by480, &QRadioButton::clicked, this, [this] { Preset(640, 480); });
  connect(opt800by600, &QRadioButton::clicked, this, [this] { Preset(800, 600); });
  connect(opt1024by768, &QRadioButton::clicked, this, [this] { Preset(1024, 768); });
  connect(edWidth, &QLineEdit::textChanged, this, [this] { edWidthChange(); });
  connect(cbRatio, &QCheckBox::clicked, this, [this] { cbRatioClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    // Setting 0 x 0 tells the caller that nothing was chosen.
    FNewWidth = FNewHeight = 0;
    reject();
  });
}

void TfrmResize::Preset(int width, int height) {
  // filling_ keeps edWidthChange from recomputing the preset height while the width is written.
  filling_ = true;
  edWidth->setText(QString::number(width));
  edHeight->setText(QString::number(height));
  filling_ = false;
  // Unticking the ratio keeps later width edits from reshaping the preset.
  cbRatio->setChecked(false);
}

void TfrmResize::edWidthChange() {
  if (filling_ || !optCustom->isChecked() || !cbRatio->isChecked()) return;
  // While the width is empty or cannot be parsed (mid-typing), the height is left as it is.
  if (auto w = ParseResizeSide(edWidth->text().toStdString()))
    edHeight->setText(QString::number(ProportionalSide(*w, FStartWidth, FStartHeight)));
}

void TfrmResize::edHeightExit() {
  if (!optCustom->isChecked() || !cbRatio->isChecked()) return;
  if (auto h = ParseResizeSide(edHeight->text().toStdString())) {
    // Writing the width fires edWidthChange; without filling_ it would recompute the height the
    // user just typed.
    filling_ = true;
    edWidth->setText(QString::number(ProportionalSide(*h, FStartHeight, FStartWidth)));
    filling_ = false;
  }
}

void TfrmResize::cbRatioClick() {
  // Unticking changes nothing; ticking recomputes the height from the current width.
  if (!cbRatio->isChecked()) return;
  auto w = ParseResizeSide(edWidth->text().toStdString());
  if (!w || edHeight->text().isEmpty()) return;
  // Going back to Custom Size unchecks any preset in the group, so the proportional link works
  // again.
  optCustom->setChecked(true);
  edHeight->setText(QString::number(ProportionalSide(*w, FStartWidth, FStartHeight)));
}

bool TfrmResize::eventFilter(QObject* watched, QEvent* event) {
  // The event is still passed to the base class, so focus handling goes on as normal.
  if (watched == edHeight && event->type() == QEvent::FocusOut) edHeightExit();
  return QDialog::eventFilter(watched, event);
}

void TfrmResize::btnOKClick() {
  const auto w = ParseResizeSide(edWidth->text().toStdString());
  const auto h = ParseResizeSide(edHeight->text().toStdString());
  // An empty or out-of-range side makes OK do nothing, and no message is shown.
  if (!w || !h) return;
  if (*w == FStartWidth && *h == FStartHeight) {
    MessageDlg("Please enter a new Width or Height that is NOT\nthe same as the original Width and Height.", "Error",
               TMsgDlgType::mtError, mbOK);
    return;
  }
  FNewWidth = *w;
  FNewHeight = *h;
  // FKeepAspect is the check box's state at the moment OK is pressed.
  FKeepAspect = cbRatio->isChecked();
  accept();
}

}  // namespace quorel
