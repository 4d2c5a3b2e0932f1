#pragma once
// TfrmMain: the program's main window and the owner of the capture list. It shows the list of captures
// (lvPicNames) beside the main viewer (MainImage) with a status line and a zoom box, keeps the three
// choice boxes that mirror the settings record, builds the e-mail menus from the Send To folder,
// launches the thumbnails viewer, and runs the start-up and shutdown steps of the program: restoring the
// captures an earlier run left, the exit question, the close guard and the clean-up of the work folder.
//
// The menus and the toolbar are complete from the start. Commands that live in their own files connect
// to the public actions below (each through Wire, which also enables the action); an action nobody has
// wired stays disabled. Other windows receive the window as TMainWindowServices.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/capturelist.h"
#include "app/core/settings.h"
#include "app/hotkeycapture.h"
#include "app/mainwindowservices.h"
#include "framework/timer.h"
#include "platform/desktop.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QTreeView;

namespace quorel {

class TCaptureListModel;
class TDibGraphic;
class TFolderBrowseDlg;
class TTrayIcon;

// Opens the thumbnails viewer modally on the services with the given cell count and quality (0 low,
// 2 high, 4 unknown); installed by the thumbnails viewer's module.
using TThumbViewerRunner = std::function<void(TMainWindowServices& services, int cellCount, int quality)>;

class TfrmMain : public QMainWindow, public TMainWindowServices {
  Q_OBJECT
public:
  // How the window may use the work folder. Owned: this is the only running instance, and every capture
  // in the folder is the window's. Shared: that could not be made sure, so another instance may be
  // using the folder too: the captures found there are not listed, and the exit clean-up deletes only
  // the captures this window took.
  enum class TWorkFolderUse { Owned, Shared };

  // Runs the window's start-up steps (restoring the capture list, the settings, the mail menus, the
  // start-up timer). Raises Exception when the work folder cannot be made.
  // Desktop gives the hotkey service (and the other desktop services the capture commands use); a
  // missing service is left out.
  explicit TfrmMain(platform::DesktopServices desktop = {}, QWidget* parent = nullptr,
                    TWorkFolderUse use = TWorkFolderUse::Owned);
  // Leaves the work folder as it is: only an accepted close cleans it.
  ~TfrmMain() override;

  // TMainWindowServices
  TCaptureList& CaptureList() override { return list_; }
  TImageScrollBox& MainImage() override { return *MainImage_; }
  TDibGraphic& ScratchGraphic() override { return *FScratchGraphic; }
  bool ShowImageFile(const std::string& fileName) override;
  void ShowStatusLine(const std::string& fileName) override;
  std::string StatusLineFile() const override;
  void lvPicNamesClick() override;
  void TransformProgress(TImageTransform* sender, uint8_t percent) override;
  QWidget* DialogOwner() override;

  // Connects an action to its command and enables it (the one way commands reach the menus).
  static void Wire(QAction* action, std::function<void()> command);
  void SetThumbViewerRunner(TThumbViewerRunner runner);
  // The handler of every e-mail item: called with the item's index in FSendToList.
  void SetMailHandler(std::function<void(int index)> handler);

  // The window's own commands and steps, public so that other windows and tests reach the same code.
  void ApplySettings();
  // Registers Print Screen (id 101) and the record's combination (id 102; released instead when no
  // modifier is ticked). Returns "" when what it registers is held, else the warning that names what another
  // program holds.
  std::string RegisterCaptureHotkeys();
  void UnregisterCaptureHotkeys();
  // Whether the program holds Print Screen (id 101) and the combination (id 102) now.
  bool PrintScreenHeld = false;
  bool CombinationHeld = false;
  // A pressed hotkey: ids 101 and 102 run a capture (app/hotkeycapture.h), any other id only the
  // capture's closing steps.
  void WMHotKey(int id);
  // The steps other modules add to a capture, and whether timer capture is on (its presses skip the
  // capture modes that need the user).
  TCaptureHooks CaptureHooks;
  bool TimerCaptureActive = false;
  const platform::DesktopServices& Desktop() const { return desktop_; }
  void cboViewPercentClick();
  void cboCapSelectionClick();
  void cboPrintSelectionClick();
  void cboDefaultFormatClick();
  // True after an "Error" box when Name is a capture of the list (exact path).
  bool IsNameInUse(const std::string& name);
  void Copytoclipboard1Click();
  void Clearclipboard1Click();
  void OpenThumbViewerLow(int size);
  void OpenThumbViewerHigh(int size);
  void tbThumbsClick();
  void ShowMainTimerTimer();
  // The exit question, then closing (File > Exit and the tray's Exit).
  void Exit2Click();
  // Brings the window back from the taskbar or the notification area and activates it (a second
  // start of the program asks for this).
  void ShowQuorel();
  // Deletes the work folder's plain files but the kept settings and choice files and the single
  // instance's lock; with a shared work folder only the captures this window took. Run when a close is
  // accepted.
  void CleanWorkFolder();

  // The parts of the window, by their names.
  QTreeView* lvPicNames = nullptr;
  QComboBox* cboCapSelection = nullptr;
  QComboBox* cboPrintSelection = nullptr;
  QComboBox* cboDefaultFormat = nullptr;
  QComboBox* cboViewPercent = nullptr;
  QLabel* MainImageAds = nullptr;
  QLabel* StatPanel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QMenu* ImageMenu = nullptr;
  QMenu* Email2 = nullptr;                // main menu "&E-mail"
  QMenu* EmailSelectedImages1 = nullptr;  // pop-up "E-&mail Image(s) To"
  std::unique_ptr<TTimer> ShowMainTimer;
  int FBannerIndex = 0;
  // The notification-area icon and its menu ("&Show Quorel Window", the default item, and "E&xit").
  TTrayIcon* TrayIcon = nullptr;
  QMenu* popQuorelMenu = nullptr;
  QAction* ShowQuorel1 = nullptr;
  QAction* ExitQuorel = nullptr;
  // The folder dialog of Auto Save and the console text folder, showing the selection in its status.
  std::unique_ptr<TFolderBrowseDlg> BrowseDlg;

  // Menu actions. File
  QAction* SaveAs1 = nullptr;
  QAction* SaveSelectedToFolder1 = nullptr;
  QAction* Delete1 = nullptr;
  QAction* Printer1 = nullptr;
  QAction* Exit2 = nullptr;
  // Edit
  QAction* Copytoclipboard1 = nullptr;
  QAction* Clearclipboard1 = nullptr;
  QAction* CopytoMSWord97or20001 = nullptr;
  QAction* PowerPoint1 = nullptr;
  QAction* SelectAll2 = nullptr;
  // Print
  QAction* Images1perpage = nullptr;
  QAction* CaptionAboveImage = nullptr;
  QAction* CaptionBelowImage = nullptr;
  QAction* TimeDateAboveImage = nullptr;
  QAction* TimeDateBelowImage = nullptr;
  QAction* ImagesStretchToFullPage2 = nullptr;
  QAction* ImagesAsManyToAPage1 = nullptr;
  QAction* ImagesAsThumbnails1 = nullptr;
  QAction* StartZivOduzViewer1 = nullptr;
  // Image
  QAction* ImageEditor = nullptr;
  QAction* GoToURL2 = nullptr;  // main menu "&Go To URL"
  QAction* GotoURL1 = nullptr;  // pop-up "&Go to URL"
  // Thumbnails
  QAction* Small1 = nullptr;
  QAction* Medium1 = nullptr;
  QAction* Large1 = nullptr;
  QAction* Small2 = nullptr;
  QAction* Medium2 = nullptr;
  QAction* Large2 = nullptr;
  // Timer
  QAction* TimerCaptureOn = nullptr;
  QAction* TimerCaptureOff1 = nullptr;
  // Setup
  QAction* Quorel1 = nullptr;
  QAction* ZadIzeredudDelay1 = nullptr;
  // Help
  QAction* Content1 = nullptr;
  QAction* MainScreen1 = nullptr;
  QAction* QuickStartInstructions1 = nullptr;
  QAction* About1 = nullptr;
  // Toolbar buttons with their own commands (the others repeat a menu action).
  QAction* tbEmail = nullptr;
  QAction* tbThumbs = nullptr;
  // The e-mail items, element k standing for FSendToList[k].
  std::vector<QAction*> FMailMenuItems;
  std::vector<QAction*> FMailPopupItems;

signals:
  // The capture mode box changed the record's mode (timer capture and console capture follow it).
  void captureModeChanged(int mode);
  // The window's close was accepted: the program ends.
  void closeAccepted();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Stores Box's choice as Field of the record (after Before, when given). When the record cannot be
  // stored the box goes back to the stored choice and the error goes on.
  void StoreChoice(QComboBox* box, int32_t TConfigRecord::*field, const std::function<void()>& before = {});
  void BuildMenus();
  void BuildToolbar();
  void BuildLayout();
  void BuildMailMenus();
  void BuildTrayIcon();
  void RestoreCaptureList();
  void OpenThumbViewer(int quality, int size);
  void RunThumbViewer(int cellCount, int quality);
  // The exit question: true when the program may end.
  bool ConfirmExit();
  void ShowBanner();
  void Exposed();
  void SyncSelectionToView();
  void SyncSelectionFromView();

  platform::DesktopServices desktop_;
  std::string hotkeyWarning_;    // the last hotkey warning shown in a box
  std::string settingsWarning_;  // the last word on a settings record that cannot be kept
  std::string statusFile_;       // the file of the last status line ShowStatusLine wrote
  TCaptureList list_;
  TWorkFolderUse workFolderUse_;
  std::set<std::string> takenCaptures_;  // the captures this window added to the list, by path
  TCaptureListModel* listModel_ = nullptr;
  TImageScrollBox* MainImage_ = nullptr;
  std::unique_ptr<TDibGraphic> FScratchGraphic;
  TThumbViewerRunner thumbRunner_;
  std::function<void(int)> mailHandler_;
  bool AppClosing = false;
  bool closeWaits_ = false;  // a close request waits for the end of a print
  bool syncingSelection_ = false;
  bool exposePending_ = false;
  bool exposeWatched_ = false;
};

}  // namespace quorel
