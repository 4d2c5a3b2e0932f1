#pragma once
// TfrmBConvert, the "Batch Conversion" window: the user picks a source folder and files in the upper
// tree and list, a destination folder in the lower pair, a format, and presses Convert. Each selected
// file is loaded into the open image editor's viewer, written under its own name with the new extension
// into the destination folder through the editor's writers, and at the end the editor's own picture is
// put back (an empty one stays empty).
//
// The run itself (names, the question before replacing, per-file failures) is shell/core/batchconvert.h;
// this window takes the selected records once at the start, drives the run on the GUI thread and shows
// progress. While a run goes on, Convert is disabled and pending events are processed after each load
// (keys and clicks are dropped); closing the window through the window manager (its close box, Alt+F4)
// stops the run after the current file, says how far it got, and the window then closes. The end of a run says "Done",
// or how many of how many files were converted when some failed. Every message goes through the dialog
// seam. GUI thread only.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/batchconvert.h"

class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quorel {

class TfrmEditor;
class TShellNamespace;
class TQtChangeHub;
class TGXExplorerTreeView;
class TGXExplorerListView;
class TGXListInteraction;

class TfrmBConvert : public QDialog {
public:
  TfrmBConvert(TfrmEditor& editor, TShellNamespace& ns, QWidget* parent = nullptr);
  ~TfrmBConvert() override;

  QLabel* pFrom;
  QFrame* FromPan;
  TGXExplorerTreeView* Tree1;
  TGXExplorerListView* lvFiles1;
  QFrame* ToPanel;
  TGXExplorerTreeView* Tree2;
  TGXExplorerListView* lvFiles2;
  QWidget* btnPanel;
  QLabel* lblFormat;
  QComboBox* cboFormat;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QLabel* pTo;
  QProgressBar* PBar;

  // Writes the editor's picture to FileName by its extension: GIF and JPEG through their writers (JPEG
  // at the quality of "jpeg.cfg"), the other five through the viewer after the editor reduced the
  // colours for the display. Raises with the reason when writing fails; an existing file is then left as
  // it was. An extension outside the seven gets a message and writes nothing.
  void SaveImageAs(const std::string& fileName);

  // The conversion run (Convert).
  void btnOkClick();
  // The JPEG options dialog whenever ".JPG" is picked.
  void cboFormatClick(int index);
  bool Running() const { return running_; }
  // The outcome of each file of the last run, in the order the files were taken.
  const std::vector<TBatchResult>& LastResults() const { return results_; }

protected:
  void reject() override;

private:
  TfrmEditor& editor_;
  TShellNamespace& ns_;
  TGXListInteraction* interaction1_;
  TGXListInteraction* interaction2_;
  bool running_ = false;
  bool stop_ = false;
  bool closePending_ = false;
  std::vector<TBatchResult> results_;

  void ShowFromCaption();
  void ShowToCaption();
  // The selected rows of the source list as files, in row order.
  std::vector<TBatchSource> SelectedSources();
};

// The batch window as the editor's Batch Conversion opens it: modally over the editor, on the shell
// namespace and its change hub, which are made at the first opening and kept for the rest of the run.
// The owner ends before the application object (the hub's socket notifiers belong to it).
class TBatchConversion {
public:
  TBatchConversion();
  ~TBatchConversion();
  TBatchConversion(const TBatchConversion&) = delete;
  TBatchConversion& operator=(const TBatchConversion&) = delete;

  void Open(TfrmEditor& editor);

private:
  std::unique_ptr<TShellNamespace> ns_;
  std::unique_ptr<TQtChangeHub> hub_;  // declared after the namespace: goes first
};

}  // namespace quorel
