#pragma once
// What the rotation and wave dialogs share: a live preview of a fast bitmap handed over through a BMP
// exchange file. The caller loads the file into fImage (fImage->SetPicture), sets FFileName, runs the
// dialog with exec() and reloads the file when it returns QDialog::Accepted: Keep writes the preview to
// FFileName (through a temporary file), Discard writes nothing. While the dialog is shown FSource holds
// an untouched copy of the picture, and every change of a control recomputes the preview from it.
#include <QDialog>
#include <optional>
#include <string>

#include "editor/core/fastdib.h"
#include "editor/fastimg.h"

class QCheckBox;
class QLayout;
class QPushButton;
class QScrollArea;

namespace quorel {

class TFastFxDialog : public QDialog {
public:
  // The exchange file that Keep writes.
  std::string FFileName;

  QCheckBox* btnWrap;
  QPushButton* btnKeep;
  QPushButton* btnCancel;
  QScrollArea* ScrollBox1;
  TFastIMG* fImage;

protected:
  explicit TFastFxDialog(QWidget* parent);
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

  // Lays the dialog out: the controls at the top, the preview below them, Keep and Discard at the foot.
  void LayOut(QLayout* controls);
  // Sets the controls from the picture (FSource is set); called once when the dialog shows.
  virtual void SetUpControls() = 0;
  // Recomputes the preview from FSource into fImage->Bmp.
  virtual void Recompute() = 0;
  // Recompute while the dialog is shown, errors reported in a message box.
  void Changed();

  std::optional<TFastDIB> FSource;

private:
  void btnKeepClick();
};

}  // namespace quorel
