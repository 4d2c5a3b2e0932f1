#pragma once
// The resize dialog: the new size typed or picked from three presets, and whether the picture keeps its
// proportions. The fields take whole numbers 1..16384 only; with "Maintain Aspect Ratio" ticked and
// "Custom Size" chosen, typing a width fills in the proportional height (and leaving the height fills
// in the width). OK hands the size back through the fields below; Cancel leaves them 0.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorel {

class TfrmResize : public QDialog {
public:
  // StartWidth x StartHeight is the picture's size, shown in the fields. Every dialog opens with
  // "Custom Size" chosen and "Maintain Aspect Ratio" ticked, whatever an earlier one was left with.
  TfrmResize(int startWidth, int startHeight, QWidget* parent = nullptr);

  // The answer: 0 x 0 unless OK was accepted.
  int FNewWidth = 0;
  int FNewHeight = 0;
  bool FKeepAspect = true;

  QLineEdit* edWidth;
  QLineEdit* edHeight;
  QRadioButton* optCustom;
  QRadioButton* opt640by480;
  QRadioButton* opt800by600;
  QRadioButton* opt1024by768;
  QCheckBox* cbRatio;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void btnOKClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Preset(int width, int height);
  void edWidthChange();
  void edHeightExit();
  void cbRatioClick();

  int FStartWidth;
  int FStartHeight;
  bool filling_ = false;
};

}  // namespace quorel
