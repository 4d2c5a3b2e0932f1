#pragma once
// TFolderBrowseDlg: asks the user for a folder in a modal dialog of its own: the title above a folder
// tree, a status line, an optional edit box for a typed folder, OK and Cancel. The main window and the
// thumbnails viewer each own one (BrowseDlg) for Auto Save and the console text folder.
//
// Execute runs the dialog through the dialog seam (framework/dialogs.h, named "FolderBrowseDlg"; the
// request's window is the QDialog), so tests answer it like any other window. Selection is the folder
// shown first (before Execute) and the folder chosen (after it: without a trailing "/", "/" itself
// kept; empty after Cancel). The rules without a window are in app/core/folderbrowse.h.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "app/core/folderbrowse.h"

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace quorel {

class TFolderBrowseWindow;

class TFolderBrowseDlg {
public:
  // Owner: the window the dialog is modal over (the active window when null).
  explicit TFolderBrowseDlg(QWidget* owner = nullptr);
  ~TFolderBrowseDlg();
  TFolderBrowseDlg(const TFolderBrowseDlg&) = delete;
  TFolderBrowseDlg& operator=(const TFolderBrowseDlg&) = delete;

  // Shows the dialog; true with Selection the chosen folder after OK, false with Selection empty after
  // Cancel.
  bool Execute();

  // "TFolderBrowseDlg 1.0".
  static std::string Version();
  const std::string& Selection() const { return selection_; }
  // Stores Text (an existing folder with a trailing "/" added); while open, also selects it.
  void SetSelection(const std::string& text);
  const std::string& StatusText() const { return statusText_; }
  // Stores Text; while open, shows it (fitted when FitStatusText) in the status line.
  void SetStatusText(const std::string& text);
  const std::string& Caption() const { return caption_; }
  // Stores Text; while open, it becomes the window's title.
  void SetCaption(const std::string& text);
  bool FitStatusText() const { return fitStatusText_; }
  void SetFitStatusText(bool on);
  bool EnableOKButton() const { return enableOK_; }
  void SetEnableOKButton(bool on);
  // The open dialog (tests look at it), null when closed.
  TFolderBrowseWindow* Window() const { return window_; }

  std::string Title;
  TRootID Root = TRootID::idDesktop;
  TBrowseFlags Options = bfDirectoriesOnly;
  bool Center = false;
  bool ShowSelectionInStatus = false;
  // No system image list here: stays -1.
  int ImageIndex = -1;

  // After the dialog is built and filled, before it is shown.
  std::function<void()> OnCreate;
  // The tree's selection changed to NewSel (a path).
  std::function<void(const std::string& newSel)> OnSelChanged;
  // The edit box named no folder; setting Cancel closes the dialog as Cancel does, else it stays open.
  std::function<void(const std::string& path, bool& cancel)> OnValidateFailed;

private:
  friend class TFolderBrowseWindow;
  QWidget* owner_;
  TFolderBrowseWindow* window_ = nullptr;
  std::string selection_;
  std::string statusText_;
  std::string caption_;
  bool fitStatusText_ = true;
  bool enableOK_ = true;
};

// The dialog window of one Execute.
class TFolderBrowseWindow : public QDialog {
  Q_OBJECT
public:
  TFolderBrowseWindow(TFolderBrowseDlg& dlg, QWidget* parent);

  // The folder (or file) selected in the tree, without a trailing "/"; "" when none.
  std::string SelectedPath() const;
  // Selects Path in the tree and keeps it in view (see showEvent).
  void SelectPath(const std::string& path);
  // Widens the window so that Caption fits its title bar, at most to the screen's width.
  void FitCaption(const std::string& caption);
  void ShowStatus();
  // The folder the dialog ends with after OK.
  const std::string& Chosen() const { return chosen_; }

  QLabel* lblTitle = nullptr;
  QTreeView* tvFolders = nullptr;
  QLabel* lblStatus = nullptr;
  // Says which folders the tree cannot show (names that are not valid UTF-8); hidden while none.
  QLabel* lblNotShown = nullptr;
  QLineEdit* edtFolder = nullptr;  // only with bfEditBox
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void SelectionChanged();
  void ShowSelection();
  void OkClicked();
  // Adds Text to what lblNotShown says, once.
  void TellNotShown(const std::string& text);

  TFolderBrowseDlg& dlg_;
  QFileSystemModel* model_ = nullptr;
  std::string chosen_;
  bool followSelection_ = false;  // the selection is kept in view until the user moves in the tree
  std::vector<std::string> notShown_;  // what lblNotShown says, a line each
};

}  // namespace quorel
