#pragma once
// TfrmEditor, the "Image Editor" window: one picture in a zooming viewer (editImage), changed by the
// commands of its menus and tool bar, kept in five undo steps, and saved in one of seven formats back
// over its file or under a new name. The opener hands it a TEditorHost (editor/core/editorhost.h): when
// the picture is a capture-list entry, saving keeps that entry, its note and its link record in step.
//
// The window only wires controls to commands and shows results; the arithmetic (undo store, change
// count, selection, resize fit, save types, path tests) is in editor/core/editstate.h. Every question
// goes through the dialog seam (framework/dialogs.h). A command that fails or changes nothing leaves the
// picture, the undo steps and the change count as they were; results never pass through the clipboard
// unless the command is about the clipboard.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "editor/core/editorhost.h"
#include "editor/core/editstate.h"
#include "framework/dialogs.h"
#include "imaging/qt/imagescrollbox.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QTimer;
class QToolBar;

namespace quorel {

class TImageTransform;
struct TAdjustLaunch;

class TfrmEditor : public QDialog {
public:
  explicit TfrmEditor(TEditorHost& host, QWidget* parent = nullptr);
  ~TfrmEditor() override;

  // The opening protocol: the picture (copied) and its file. FromCaptureList: the host's entry is this
  // picture, so saving updates it.
  void OpenPicture(const TDibGraphic& picture, const std::string& fileName, bool fromCaptureList);
  // Loads a file as Open does, without asking (the standalone tool); false after an error message.
  bool OpenFile(const std::string& fileName);

  // Routines batch conversion calls: the viewer's picture converted to true colour, or reduced for a
  // display of 256 or 16 colours before it is saved with extension Ext.
  void ConvertToTrueColor();
  void ReduceColorsForDisplay(const std::string& ext);
  // True, after a message, when Name is the file of a capture-list entry.
  bool IsNameInUse(const std::string& name);
  // Writes the picture to FileName by its extension and, for a capture-list entry, updates the entry,
  // its note and its link record. False (nothing written, nothing updated) after an error message.
  bool SaveImageToFile(const std::string& fileName, bool setRowImage);
  // The progress handler of every transform: below 100 shows the bar at Percent, 100 hides it.
  void TransformProgress(uint8_t percent);

  // State for the opener and tests.
  TImageScrollBox* editImage;
  const std::string& FileName() const { return FFileName; }
  bool Modified() const { return changes_.Modified(); }
  int ChangeCount() const { return changes_.Count(); }
  int UndoCount() const { return undo_.Count(); }
  bool FromCaptureList() const { return FFromCaptureList; }
  bool HasSelection() const { return FHasSelection; }
  const TRect& SelRect() const { return FSelRect; }
  QString StatusText() const;

  // Commands, each also reachable through its action below.
  void Open1Click();
  // Save, Save As: true when the picture was written.
  bool Save1Click();
  bool SaveAs1Click();
  void Exit1Click();
  void Undo1Click();
  void CopytoClipboard1Click();
  void Paste1Click();
  void Clear1Click();
  void Select1Click();
  // The viewer's quick-select report: Rect in display pixels at the current zoom.
  void editImageQuickSelect(const TDibGraphic& graphic, const TRect& rect);
  void Crop1Click();
  void Cut1Click();
  void cboZoomClick(int item);
  void ImageInfo1Click();
  void Print1Click();
  void PastetoMSWord1Click();
  void tbPowerPointClick();
  void Help1Click();
  void BatchConversion1Click();
  void RotateByAngle();
  void Resize1Click();
  void MirrorRight1Click();
  void MirrorDown1Click();
  void Blur2Click();
  void FastDialog(bool rotate);
  void Adjust(const TAdjustLaunch& launch);
  // Runs an image-library transform from the picture into a new picture, kept with one undo step.
  void RunTransform(TImageTransform& transform);
  // Makes Next the picture; the old picture becomes the newest undo step.
  void CommitPicture(std::unique_ptr<TDibGraphic> next);
  // Clipboard change: Paste As New is enabled exactly when the clipboard holds a picture.
  void ClipboardChanged();

  // Actions (menu items and tool buttons share them).
  QAction *Open1, *Save1, *SaveAs1, *Print1, *BatchConversion1, *Exit1;
  QAction *Undo1, *CopytoClipboard1, *Paste1, *PastetoMSWord1, *PowerPoint1, *Cut1, *Select1, *Crop1, *Clear1;
  QAction *Grayscale1, *Inverted1, *Bright1, *Contrast1, *Saturation1;
  QAction *ByAngleDegrees1, *ByXYCoordinates1, *Horizontal1, *Vertical1, *Right1, *Down1, *Smooth1, *Sharpen1,
      *Resize1, *Blur2, *Wave1, *Emboss1;
  QAction *ImageInfo1, *Help1;
  QComboBox* cboZoom;
  QMenuBar* EditorMenu;
  QToolBar* btnPanel;
  QLabel* StatusPanel;
  QProgressBar* ProgressBar;
  QLabel* EditImageAds;
  QTimer* SelectTimer;

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void reject() override;

private:
  QAction* AddAction(QMenu* menu, const char* caption, std::function<void()> run);
  void BuildMenus();
  void BuildToolBar();
  void FormActivate();
  // The "Save changes to the current image?" question before the picture is replaced: false to stop
  // (Cancel, or Yes followed by a save that did not happen). SaveAs chooses Save As (flags 35) or Save.
  bool AskSaveChanges(bool saveAs, TMsgDlgType type);
  void UpdateUndoControls();
  void SetSelectionControls(bool enabled);
  void ShowSize();
  void SetFileName(const std::string& fileName);
  // The selected rectangle in picture pixels (empty when nothing of the picture is selected).
  TRect SelectionInPicturePixels() const;
  std::string WorkFolderName() const;

  TEditorHost& host_;
  TUndoStore undo_;
  std::unique_ptr<TDibGraphic> spare_;  // the step a full store dropped last, reused by the next transform
  TChangeCount changes_;
  bool FCloseConfirmed = false;
  TRect FSelRect{};
  int FSelZoom = 100;  // the zoom the selection was drawn at
  bool FHasSelection = false;
  bool FKeepAspect = true;
  bool FFromCaptureList = false;
  std::string FFileName;
  QAction* tbCut_ = nullptr;
  QAction* tbCrop_ = nullptr;
};

}  // namespace quorel
