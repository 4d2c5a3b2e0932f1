#pragma once
// The "Wave Effects" dialog: moves the picture's columns and rows along two sine waves (x and y set the
// periods, z the amplitude), clipped or with wrapped edges, as a live preview. The exchange-file
// protocol is TFastFxDialog's.
#include "editor/fastfxdialog.h"

class QLabel;
class QScrollBar;

namespace quorel {

class TfrmWave : public TFastFxDialog {
public:
  explicit TfrmWave(QWidget* parent = nullptr);

  QScrollBar* xAmount;  // period of the column shift, in hundredths
  QScrollBar* yAmount;  // period of the row shift, in hundredths
  QScrollBar* zAmount;  // amplitude, in twentieths of a pixel
  QPushButton* btnZero;
  QLabel* lblX;
  QLabel* lblY;
  QLabel* lblZ;

protected:
  void SetUpControls() override {}
  void Recompute() override;

private:
  void btnZeroClick();
};

}  // namespace quorel
