#pragma once
// The "Rotate" dialog: turns the picture by an angle in tenths of a degree about its centre (or a chosen
// point) into an output of chosen size, clipped (black outside the picture) or with wrapped edges, as a
// live preview. The exchange-file protocol is TFastFxDialog's.
#include "editor/fastfxdialog.h"

class QLabel;
class QLineEdit;
class QScrollBar;

namespace quorel {

class TfrmRotate : public TFastFxDialog {
public:
  // The largest output side the size fields take.
  static constexpr int kMaxSide = 16384;

  explicit TfrmRotate(QWidget* parent = nullptr);

  QScrollBar* sAmount;  // angle in tenths of a degree, 0..3600
  QCheckBox* btnCenter;
  QScrollBar* xCenter;
  QScrollBar* yCenter;
  QLineEdit* eWidth;
  QLineEdit* eHeight;
  QLabel* lblAngle;
  QLabel* lblCenter;
  QLabel* lblX;
  QLabel* lblY;

protected:
  void SetUpControls() override;
  void Recompute() override;

private:
  void btnCenterClick();
};

}  // namespace quorel
