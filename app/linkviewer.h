#pragma once
// TfrmURLImg: the link viewer ("ZivOduz Viewer"). It shows every record of the link database as a
// 120 x 90 thumbnail in a two-column grid, the selected record's picture in a viewer beside it and its
// address in the status line, and offers Go to URL, View/Edit Comment and Delete on the selected record.
// app/core/linkviewer.h keeps the records, the file checks, the selection and the thumbnail cache.
//
// Every activation of the window checks the records' files again: records whose picture is gone are
// dropped, and the cells are filled in the background (app/thumbfill.h), decoding only the pictures
// whose file changed since they were last made. An activation that comes while the work is running,
// or that only ends a message box of the viewer's own (the work's or a command's), does nothing; the
// return from the note dialog or from another program is an activation.
//
// Deleting a record that is also a capture of the capture list removes that capture through the
// services (its row, and the main view when the row is selected) and, when the thumbnails viewer opened
// the link viewer, raises that viewer's flag so it builds its grid again.
#include <QImage>
#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "app/core/linkviewer.h"
#include "framework/dialogs.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QScrollArea;

namespace quorel {

class TImageScrollBox;
class TLinkGridCanvas;
class TMainWindowServices;
class TThumbFiller;
class TTimer;
struct TFillResult;

class TfrmURLImg : public QMainWindow {
  Q_OBJECT
public:
  explicit TfrmURLImg(TMainWindowServices& services, QWidget* parent = nullptr);
  ~TfrmURLImg() override;

  // The window's creation step: reads the database. False, after telling the user, when it is gone
  // ("Emptied") or cannot be read; the viewer is then not shown.
  bool Open();
  // Shows the viewer modal through the dialog seam (named "frmURLImg") until it closes, on the monitor of
  // the window it comes from, within the screen with its frame.
  int Exec();

  // The work of every activation: the 500-record warning, the file checks, the cells (see above), the
  // banner. Does nothing while its earlier run is still going.
  void FormActivate();
  // The window gained (Active) or lost the activation; a gain after a loss to one of the viewer's own
  // message boxes is not an activation.
  void ActivationChanged(bool active);
  // True while cells are still being made.
  bool Filling() const;

  // The commands, as the menus call them.
  void ThumbGridSelectCell(int col, int row);
  void GotoURL2Click();
  void ViewComment1Click();
  void DeleteSelectedImages2Click();

  // The picture cell Index shows (null when none); the grid's cell rectangle in its canvas.
  QImage Thumbnail(int index) const;
  QRect CellRect(int col, int row) const;

  TLinkViewerModel Model;
  // The thumbnails viewer's flag, when that viewer opened this one: set when a deleted record was a
  // capture of the capture list.
  bool* FLinksChanged = nullptr;
  int FAdsIndex = 1;

  // Parts of the window.
  QScrollArea* ThumbGrid = nullptr;
  TImageScrollBox* envImage = nullptr;
  QLineEdit* txtURL = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* wlImageAds = nullptr;
  std::unique_ptr<TTimer> ShutDownTimer;
  QMenu* PopupMenu1 = nullptr;
  QAction* GotoURL1 = nullptr;
  QAction* ViewComment2 = nullptr;
  QAction* DeleteSelectedImages1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Help1 = nullptr;
  QAction* GotoURL2 = nullptr;
  QAction* ViewComment1 = nullptr;
  QAction* DeleteSelectedImages2 = nullptr;

signals:
  void closed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void BuildLayout();
  void BuildMenus();
  void LoadLinkThumbnails();
  void CellFilled(const TFillResult& result);
  void FinishRebuild();
  // A message box of the viewer's own (its work's or a command's): the activation that follows its
  // closing is not a new one. The answer.
  int OwnMessage(const std::string& text, const std::string& caption, TMsgDlgType type, unsigned buttons = mbOK);
  void ClearView();
  // The commands' check: true when a record is selected; else the message (none without records).
  bool CheckSelection();
  void ShutDownTimerTimer();

  TMainWindowServices& services_;
  TLinkGridCanvas* canvas_ = nullptr;
  TThumbFiller* filler_ = nullptr;
  std::vector<QImage> thumbnails_;  // one per record
  TStampCache<QImage> cache_;       // cell pictures by file; a null picture for a file that failed
  // The running fill: for each picture it decodes, the record it belongs to (-1: deleted meanwhile)
  // and the file's stamp.
  std::vector<int> fillTargets_;
  std::vector<TFileStamp> fillStamps_;
  int filled_ = 0;
  std::vector<std::string> failures_;
  bool rebuilding_ = false;
  bool inOwnBox_ = false;
  bool lostToOwnBox_ = false;
  bool active_ = false;
  bool wasDeactivated_ = false;
  bool shownOnce_ = false;
};

// The ZivOduz command of the main window (ThumbLinksChanged nullptr) and of the thumbnails viewer (its
// flag): opens the link viewer when "urlpath.dat" is in the work folder, else says there is nothing to
// show.
void StartZivOduzViewer(TMainWindowServices& services, bool* thumbLinksChanged = nullptr);

class TfrmMain;
class TfrmThumb;
// Wires the main window's ZivOduz menu item and button.
void InstallLinkViewer(TfrmMain& window);
// Wires the thumbnails viewer's ZivOduz item: after the link viewer closes, a raised FLinksChanged
// builds the thumbnails grid again and is cleared.
void InstallLinkViewer(TfrmThumb& viewer);

}  // namespace quorel
