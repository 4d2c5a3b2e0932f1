#pragma once
// The JPEG save options dialog: the user picks a compression step and progressive encoding and sees the
// picture as JPEG compression leaves it. Pressing OK writes the choice into "jpeg.cfg" in the work
// folder, which every JPEG writer reads afterwards; the dialog hands nothing back in memory.
//
// Callers: create the dialog, hand the picture to testImage.SetGraphic and to SourcePicture, run it
// with exec(), delete it, process pending messages, then read "jpeg.cfg" (ApplyJpegConfig).
#include <QDialog>

#include "imaging/dibgraphic.h"
#include "imaging/qt/imagescrollbox.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace quorel {

class TfrmJPEGCompression : public QDialog {
public:
  // Reads "jpeg.cfg" (when present) into the track bar and the check box.
  explicit TfrmJPEGCompression(QWidget* parent = nullptr);

  // The picture whose compression is previewed: the main window's picture when the main window opens
  // the dialog, the editor's picture when the editor or batch conversion does.
  const TDibGraphic* SourcePicture = nullptr;

  QSlider* tbCompress;
  QLabel* lbCompression;
  QLabel* lbMeter;
  QLabel* lbNote;
  QLabel* lbWarning;
  QCheckBox* cbProgressive;
  QPushButton* btnOK;
  QWidget* hiddenPan;
  TImageScrollBox* testImage;

  // Quality of the track bar's step: 100 at step 0 down to 0 at step 10.
  int QualityOfPosition() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void ConvertPreviewToTrueColor();
  void tbCompressChange();
  void btnOKClick();
};

}  // namespace quorel
