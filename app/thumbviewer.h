#pragma once
// TfrmThumb: the thumbnails viewer. A black, maximised window shows the first 255 captures of the
// capture list as a grid of framed cells in a scroll area, each with its file name below; the mouse
// selects cells (app/core/thumbgrid.h keeps the geometry and the ordered selection), selected cells get
// a red frame and a yellow label, and the menus hand the selection to the commands of
// app/thumbcommands.h. The View menu switches between three cell sizes and two qualities, which the
// viewer remembers in "thumbview.dat" and "quality.dat".
//
// Cell k shows capture-list entry k - 1. The pictures are made in the background (app/thumbfill.h):
// every BuildGrid starts a new fill, and a rebuild (a capture while the viewer is open, a delete, a size
// change, a link-viewer change) drops the running fill's late results. The main view is never used for
// them.
//
// TfrmBlankDisplay: the black, stay-on-top, full-screen window with a progress bar shown while the grid
// is built.
#include <QDialog>
#include <QMainWindow>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/core/thumbgrid.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollArea;

namespace quorel {

class TfrmMain;
class TFolderBrowseDlg;
class TMainWindowServices;
class TThumbFiller;
class TThumbGrid;
struct TFillResult;

class TfrmBlankDisplay : public QDialog {
  Q_OBJECT
public:
  explicit TfrmBlankDisplay(QWidget* parent = nullptr);
  ~TfrmBlankDisplay() override;
  QProgressBar* pbarThumb = nullptr;
};

class TfrmThumb : public QMainWindow {
  Q_OBJECT
public:
  // Reads the size mode from "thumbview.dat" and builds the menus (the e-mail items from the services'
  // Send To list). Nothing is shown until Exec.
  explicit TfrmThumb(TMainWindowServices& services, QWidget* parent = nullptr);
  // Stops the fill and writes "thumbview.dat".
  ~TfrmThumb() override;

  // Shows the viewer maximised on the monitor of From (the main window) and modal through the dialog seam
  // (named "frmThumb") until it closes.
  int Exec(const QWidget* from = nullptr);

  TMainWindowServices& Services() { return services_; }

  // The grid, as the commands and the main window drive it.
  void ClearSelection();
  void FreeCells();
  void BuildGrid();
  void LoadThumbnails();
  void ReloadCell(int cell);
  // Clears the selection, frees the cells, recounts (at most 255 cells) and builds and fills the grid
  // again; the main window's refresh after a capture.
  void Rebuild();
  // Edit > Select All.
  void SelectAll();
  // The six View items: size 1..3 with quality 0 (low) or 2 (high). The ticked item does nothing;
  // another rebuilds the grid after a pause of one second and writes both choice files.
  void ChangeView(int sizeMode, int quality);
  // The mouse on cell k: a press (any button remembers the cell; the left one also selects its row in
  // the capture list and shows it in the main view) and a release of the left or middle button.
  void CellMouseDown(int cell, Qt::MouseButton button);
  void CellMouseUp(int cell, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  // Selects in the capture list exactly the rows of the selected cells (rows beyond the grid keep
  // their state).
  void SelectRowsOfSelection();
  // The capture-list rows and files of the selected cells, in selection order.
  std::vector<int> SelectedRows() const;
  std::vector<std::string> SelectedPaths() const;

  // The cell parts (1-based; nullptr outside the grid).
  QFrame* CellWindow(int cell) const;
  QLabel* CellImage(int cell) const;
  QLabel* CellLabel(int cell) const;
  // The label shows the cell as selected (yellow text).
  bool LabelSelected(int cell) const;
  QWidget* Grid() const;
  // True while results of the running fill are still to come.
  bool Filling() const;

  // State, by the names the commands use.
  TThumbSelection FSelection;
  int FCellCount = 0;
  int FColumns = 1;
  int FSizeMode = kThumbSmall;
  int FQuality = 0;
  int FAdsIndex = 1;
  int LastPressedCell = 0;
  bool FEditorOpen = false;
  // Set by the link viewer when it removed captures; the grid is built again when it closes.
  bool FLinksChanged = false;

  // Parts of the window.
  QLabel* StatusPanel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QFrame* panBanner = nullptr;
  QLabel* ThumbImageAds = nullptr;
  QScrollArea* ScrollBox = nullptr;
  QMenu* PopThumbMenu = nullptr;
  std::unique_ptr<TFolderBrowseDlg> BrowseDlg;

  // Menus and items, by their names.
  QMenu* File1 = nullptr;
  QMenu* Edit1 = nullptr;
  QMenu* View1 = nullptr;
  QMenu* Image1 = nullptr;
  QMenu* Email1 = nullptr;
  QAction* Help1 = nullptr;  // a menu-bar item of its own: the help page of the viewer
  QMenu* Print1 = nullptr;
  QMenu* Print2 = nullptr;
  QMenu* SendMail1 = nullptr;
  QAction* SaveSelectedToFolder1 = nullptr;
  QAction* SaveSelectedToFolder2 = nullptr;
  QAction* SaveSelectedAs1 = nullptr;
  QAction* SaveSelectedAs2 = nullptr;
  QAction* DeleteSelectedImages1 = nullptr;
  QAction* DeleteSelectedImages2 = nullptr;
  // The link viewer's item (wired by app/linkviewer.h).
  QAction* ZivOduzViewer1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* CopyToClipboard1 = nullptr;
  QAction* CopyToClipboard2 = nullptr;
  QAction* CopyToMSWord97or20001 = nullptr;
  QAction* MSWord1 = nullptr;
  QAction* PowerPoint1 = nullptr;
  QAction* PowerPoint2 = nullptr;
  QAction* SelectAll1 = nullptr;
  QAction* SelectAll2 = nullptr;
  QAction* ImageEditor1 = nullptr;
  QAction* EditSelectedImage1 = nullptr;
  QAction* GoToURL1 = nullptr;
  QAction* GoToURL2 = nullptr;
  // Print items, main menu then pop-up.
  QAction* Images1perpage1 = nullptr;
  QAction* Images1 = nullptr;
  QAction* CaptionAboveImage = nullptr;
  QAction* CaptionBelowImage = nullptr;
  QAction* CaptionAboveImage2 = nullptr;
  QAction* CaptionBelowImage2 = nullptr;
  QAction* TimeDateAboveImage = nullptr;
  QAction* TimeDateBelowImage = nullptr;
  QAction* TimeDateAboveImage2 = nullptr;
  QAction* TimeDateBelowImage2 = nullptr;
  QAction* ImagesStretchToFullPage1 = nullptr;
  QAction* ImagesStretchToFullPage2 = nullptr;
  QAction* ImagesAsManyToAPage1 = nullptr;
  QAction* ImagesAsManyToAPage2 = nullptr;
  QAction* ImagesAsThumbnails1 = nullptr;
  QAction* ImagesAsThumbnails2 = nullptr;
  // View: Small2, Medium2, Large2 (low quality), Small3, Medium3, Large3 (high quality).
  QAction* ViewItems[2][3] = {};
  // The e-mail items, element j standing for the services' Send To entry j.
  std::vector<QAction*> FMainMailItems;
  std::vector<QAction*> FPopupMailItems;

signals:
  // A command asked the viewer to close (Exit, or the last capture was deleted).
  void closed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void BuildMenus();
  void BuildLayout();
  void TickViewItem();
  void FillScreen();
  void CellFilled(const TFillResult& result);
  void ShowCellResult(const TFillResult& result);
  void ShowPendingMessages();
  void SetLabelSelected(int cell, bool selected);
  void SyncLabels();
  int ScreenWidth() const;

  TMainWindowServices& services_;
  TThumbGrid* grid_ = nullptr;
  TThumbFiller* filler_ = nullptr;
  struct TCell {
    QFrame* window = nullptr;
    QLabel* image = nullptr;
    QLabel* label = nullptr;
  };
  std::vector<TCell> cells_;  // cell k at k - 1
  int filled_ = 0;
  std::deque<std::string> messages_;  // fill errors still to show, one box each
  bool showingMessages_ = false;
  bool shownOnce_ = false;
};

// Installs the viewer as the main window's thumbnails runner and its capture-time rebuild.
void InstallThumbViewer(TfrmMain& window);

}  // namespace quorel
