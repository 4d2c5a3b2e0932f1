/*
 * Each bar move goes through ScheduleApply to one deferred ApplyEffect, which has TAdjustModel
 * recompute the preview from both bars' values and hands the model's preview to the TAdjustImage
 * inside the scroll area. The model owns the picture that the preview widget points at.
 * TAdjustImage sizes itself to that picture and paints it at 1:1. Keep passes the same picture to
 * the keep action.
 */
#include "editor/adjust.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "imaging/osmisc.h"
#include "imaging/qt/dibqt.h"

namespace quorel {

// The widget takes the picture's exact size so that the scroll area scrolls it rather than
// squeezing it. Null or empty gives 0 x 0. Only the pointer is kept, so the picture must outlive
// the widget or the next call.
void TAdjustImage::SetPicture(const TDibGraphic* picture) {
  picture_ = picture;
  if (picture_ && !picture_->IsEmpty()) setFixedSize(picture_->Width(), picture_->Height());
  else setFixedSize(0, 0);
  update();
}

void TAdjustImage::paintEvent(QPaintEvent*) {
  if (!picture_ || picture_->IsEmpty()) return;
  QPainter painter(this);
  DrawDib(painter, QRectF(0, 0, picture_->Width(), picture_->Height()), *picture_,
          QRect(0, 0, picture_->Width(), picture_->Height()));
}

namespace {

// The 0..100 range matches the range the model clamps the position to.
QScrollBar* PositionBar(QWidget* parent, int position) {
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setRange(0, 100);
  bar->setSingleStep(1);
  bar->setPageStep(10);
  bar->setValue(position);
  bar->setMinimumWidth(200);
  return bar;
}

}  // namespace

TfrmAdjust::TfrmAdjust(const TDibGraphic& picture, const TAdjustLaunch& launch, TAdjustKeepAction keep,
                       QWidget* parent, std::optional<uint32_t> seed)
    : QDialog(parent),
      model_(std::make_unique<TAdjustModel>(picture, launch.Effect, launch.SubMode,
                                            seed.value_or(TEffectRandom::ClockSeed()))),
      keep_(std::move(keep)) {
  setWindowTitle(QString::fromStdString(launch.Caption));
  resize(640, 480);

  imgScrollbox = new QScrollArea(this);
  imgScrollbox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  imgAdjust = new TAdjustImage;
  imgScrollbox->setWidget(imgAdjust);
  // Not resizable, so the preview keeps the size SetPicture fixed.
  imgScrollbox->setWidgetResizable(false);

  btnPanel = new QWidget(this);
  Label1 = new QLabel("Adjustment", btnPanel);
  lblPosition = new QLabel(QString::fromStdString(launch.Label), btnPanel);
  lblPosition->setAlignment(Qt::AlignCenter);
  lblPosition->setMinimumWidth(32);
  sbAdjust = PositionBar(btnPanel, 50);
  lblIntensity = new QLabel("Intensity", btnPanel);
  sbTurb = PositionBar(btnPanel, 50);
  btnOk = new QPushButton("Keep", btnPanel);
  btnOk->setDefault(true);
  btnCancel = new QPushButton("Discard", btnPanel);
  // The intensity bar is the colour bands' lower threshold; the other effects hide it.
  const bool intensity = AdjustEffectUsesIntensity(launch.Effect);
  lblIntensity->setVisible(intensity);
  sbTurb->setVisible(intensity);

  auto* grid = new QGridLayout(btnPanel);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(lblPosition, 0, 1);
  grid->addWidget(sbAdjust, 0, 2);
  grid->addWidget(btnOk, 0, 3);
  grid->addWidget(lblIntensity, 1, 0);
  grid->addWidget(sbTurb, 1, 2);
  grid->addWidget(btnCancel, 1, 3);
  grid->setColumnStretch(2, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(imgScrollbox, 1);
  layout->addWidget(btnPanel);

  // The launcher's start position; a set position shows in the label as every later one does.
  if (launch.Position) {
    sbAdjust->setValue(*launch.Position);
    lblPosition->setText(QString::number(sbAdjust->value()));
  }
  // Connected after the start value is set, so that setValue queues no recompute; the
  // constructor's own ApplyEffect serves it.
  connect(sbAdjust, &QScrollBar::valueChanged, this, [this] { sbAdjustChange(); });
  connect(sbTurb, &QScrollBar::valueChanged, this, [this] { sbTurbChange(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

  // The first preview, with the effect and the start position in place.
  ApplyEffect();
}

TfrmAdjust::~TfrmAdjust() = default;

void TfrmAdjust::sbAdjustChange() {
  lblPosition->setText(QString::number(sbAdjust->value()));
  ScheduleApply();
}

void TfrmAdjust::sbTurbChange() { ScheduleApply(); }

// pending_ collapses a burst of changes into one recompute. The zero-delay call runs once control
// is back in the event loop and reads the bars' values at that time. With this as its context, it
// is dropped if the dialog is destroyed first.
void TfrmAdjust::ScheduleApply() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    ApplyEffect();
  });
}

// The busy scope is made only for the slow effects and ends when the function returns. sbTurb's
// value is passed even when the bar is hidden.
void TfrmAdjust::ApplyEffect() {
  std::optional<TBusyScope> busy;
  if (AdjustEffectIsBusy(model_->Effect())) busy.emplace();
  model_->Apply(sbAdjust->value(), sbTurb->value());
  // The pointer refers to the model's preview member, so re-setting it picks up a changed size and
  // repaints.
  imgAdjust->SetPicture(&model_->Preview());
}

void TfrmAdjust::btnOkClick() {
  // An empty keep action still closes with OK.
  if (keep_) keep_(model_->Preview());
  accept();
}

}  // namespace quorel
