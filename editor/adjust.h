#pragma once
// TfrmAdjust, the editor's live-preview effects dialog: one effect (chosen by the launcher) applied to a
// full-size copy of the editor's picture, recomputed from the unchanged picture whenever a scroll bar
// moves. "Keep" hands the preview shown to the editor's Keep action and closes with OK; "Discard"
// closes with Cancel and changes nothing. The arithmetic lives in TAdjustModel; the dialog only lays
// out its controls, forwards their changes and paints the preview.
//
// Launching (the editor's effect commands): create the dialog with the editor's picture (read only
// until Keep, and it must outlive the dialog), a TAdjustLaunch and the Keep action, exec() it, redraw
// the editor's viewer, delete the dialog.
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/core/adjustmodel.h"
#include "imaging/dibgraphic.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;

namespace quorel {

// What the launcher sets before the dialog opens.
struct TAdjustLaunch {
  std::string Caption;               // the window title ("Brightness", "Tile Overlap", ...)
  std::string Label = "50";          // the position label's first text
  std::optional<int> Position;       // the effect bar's start; unset keeps the form's 50
  TAdjustEffect Effect = TAdjustEffect::Brightness;
  int SubMode = 0;                   // squeeze 1..7, split 1..2
};

// The editor's side of "Keep", given the preview (a true-colour picture): one undo step holding a copy
// of the editor's picture, the picture := the preview, FModified, FChangeCount and the Undo controls.
using TAdjustKeepAction = std::function<void(const TDibGraphic& preview)>;

// The preview: a control that takes its picture's size and paints it unscaled.
class TAdjustImage : public QWidget {
public:
  explicit TAdjustImage(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetPicture(const TDibGraphic* picture);
  const TDibGraphic* Picture() const { return picture_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  const TDibGraphic* picture_ = nullptr;
};

class TfrmAdjust : public QDialog {
public:
  // Seed fixes the generator of the noise and random-ripple effects (tests); unset seeds it from the clock.
  TfrmAdjust(const TDibGraphic& picture, const TAdjustLaunch& launch, TAdjustKeepAction keep,
             QWidget* parent = nullptr, std::optional<uint32_t> seed = std::nullopt);
  ~TfrmAdjust() override;

  QScrollArea* imgScrollbox;
  TAdjustImage* imgAdjust;
  QWidget* btnPanel;
  QLabel* Label1;
  QLabel* lblPosition;
  QScrollBar* sbAdjust;
  QLabel* lblIntensity;
  QScrollBar* sbTurb;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  // The preview shown.
  const TDibGraphic& Preview() const { return model_->Preview(); }
  // True while a change of a bar waits for its recompute.
  bool RecomputePending() const { return pending_; }

private:
  void sbAdjustChange();
  void sbTurbChange();
  // Asks for a recompute: changes that arrive before it runs are served by one recompute at the last
  // positions.
  void ScheduleApply();
  void ApplyEffect();
  void btnOkClick();

  std::unique_ptr<TAdjustModel> model_;
  TAdjustKeepAction keep_;
  bool pending_ = false;
};

}  // namespace quorel
