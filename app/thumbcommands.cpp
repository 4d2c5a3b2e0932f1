/*
 * Carries out the thumbnail viewer's menu commands on the capture list: each command checks the
 * grid selection (FSelection, cells numbered from 1) before it works on list entries (numbered
 * from 0, so cell N is entry N-1), and InstallThumbCommands connects each main-menu and pop-up
 * item pair to the same command. Commands that act through the main window's services first copy
 * the grid selection to the list's selected rows, then refresh labels, status text or the whole
 * grid afterwards.
 */
#include "app/thumbcommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <filesystem>
#include <system_error>

#include "app/core/autosave.h"
#include "app/core/capturelist.h"
#include "app/core/choicefiles.h"
#include "app/core/mailcommands.h"
#include "app/core/officepaste.h"
#include "app/core/weblinks.h"
#include "app/editimagecommand.h"
#include "app/editorlauncher.h"
#include "app/folderbrowsedlg.h"
#include "app/helpcommands.h"
#include "app/linkviewer.h"
#include "app/mainwindow.h"
#include "app/mainwindowservices.h"
#include "app/notedialogs.h"
#include "app/savecommands.h"
#include "app/thumbfill.h"
#include "app/thumbprint.h"
#include "app/thumbviewer.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/qt/waitseconds.h"
#include "framework/workfolder.h"
#include "imaging/dibgraphic.h"
#include "imaging/qt/dibqt.h"
#include "platform/help.h"

namespace quorel {
namespace {

constexpr const char kSelectImage[] = "Please select an image.";
constexpr const char kOnlyOne[] = "Please only select one image.";

// Both boxes are titled "Error"; Warn shows a warning icon and Stop an error icon.
void Warn(const std::string& text) { MessageDlg(text, "Error", TMsgDlgType::mtWarning, mbOK); }
void Stop(const std::string& text) { MessageDlg(text, "Error", TMsgDlgType::mtError, mbOK); }

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload turns any failure to look at the path into false instead of an
  // exception.
  return std::filesystem::is_regular_file(path, ec);
}

std::string ProgramFolder() { return QCoreApplication::applicationDirPath().toStdString(); }

// The one selected cell's row after the checks for none and for several; -1 after a message.
int SingleSelectedRow(TfrmThumb& viewer, const char* noneText, const char* severalText) {
  if (viewer.FSelection.Empty()) {
    Warn(noneText);
    return -1;
  }
  if (viewer.FSelection.Count() > 1) {
    Warn(severalText);
    return -1;
  }
  // When SelectedRows gives none, the result is -1 with no message.
  const std::vector<int> rows = viewer.SelectedRows();
  return rows.empty() ? -1 : rows.front();
}

void AutoSave(TfrmThumb& viewer) {
  if (viewer.FSelection.Empty()) return Warn("Please select an image name");
  TCaptureList& list = viewer.Services().CaptureList();
  const std::optional<std::string> chosen = AskAutoSaveFolder(*viewer.BrowseDlg);
  if (!chosen) return;
  const std::string folder = *chosen;
  // Saving into the program's folder or the work folder is refused before anything is written.
  if (IsInsideFolder(folder, ProgramFolder()) || IsInsideFolder(folder, WorkFolder()))
    return Warn("You cannot save to same folder as Quorel.");
  WriteLine(WorkFolderPath(kLastSaveFile), folder);
  // The maximum is one less than the selected count but at least 1: five cells give 4, a single
  // cell gives 1.
  viewer.ProgressBar->setMaximum(std::max(1, viewer.FSelection.Count() - 1));
  viewer.ProgressBar->setValue(0);
  TAutoSaveFrontEnd frontEnd;
  frontEnd.askForNote = [&](const std::string& path, int current) { return AskForNote(&viewer, path, current); };
  frontEnd.editNote = [&](std::vector<std::string>& lines) { EditNote(&viewer, lines); };
  frontEnd.copied = [&](int index, const std::string& copy) {
    viewer.StatusPanel->clear();
    ProcessMessages();
    // Index is a list entry; its cell is Index + 1, whose label takes the entry's file name after
    // the copy.
    if (QLabel* label = viewer.CellLabel(index + 1)) label->setText(QString::fromStdString(list.Entry(index).FileName()));
    (void)copy;
  };
  frontEnd.progress = [&](int done) { viewer.ProgressBar->setValue(done); };
  AutoSaveRun(list, viewer.SelectedRows(), folder, frontEnd);
  viewer.ProgressBar->setValue(0);
}

void SaveAs(TfrmThumb& viewer) {
  if (viewer.FSelection.Empty()) return Warn(kSelectImage);
  TCaptureList& list = viewer.Services().CaptureList();
  ShowBusyCursor(true);
  try {
    // The save works on the list's selected rows, so the grid selection is copied to them first;
    // the busy cursor is turned off on both the normal and the thrown path.
    viewer.SelectRowsOfSelection();
    SaveAsCommand(viewer.Services(), ProgramFolder());
    WaitSeconds(1.0);
  } catch (...) {
    ShowBusyCursor(false);
    throw;
  }
  ShowBusyCursor(false);
  int highest = 0;
  for (int cell : viewer.FSelection.Cells()) {
    // Cells past the end of the list have no entry and are skipped; the status line shows the path
    // of the highest selected cell, e.g. cells 2 and 4 give entry 3's path.
    if (cell > list.Count()) continue;
    if (QLabel* label = viewer.CellLabel(cell)) label->setText(QString::fromStdString(list.Entry(cell - 1).FileName()));
    highest = std::max(highest, cell);
  }
  if (highest > 0) viewer.StatusPanel->setText(QString::fromStdString(list.Entry(highest - 1).path));
}

void Delete(TfrmThumb& viewer) {
  if (viewer.FSelection.Empty()) return Warn(kSelectImage);
  viewer.SelectRowsOfSelection();
  DeleteCommand(viewer.Services());
  ProcessMessages();
  // The selection and the cells are dropped after the deletion; with no captures left the viewer
  // closes instead of rebuilding an empty grid.
  viewer.ClearSelection();
  viewer.FreeCells();
  WaitSeconds(1.0);
  const int remaining = viewer.Services().CaptureList().Count();
  if (remaining == 0) {
    viewer.close();
    return;
  }
  viewer.Rebuild();
}

// The capture of the cell last pressed, or of the one selected cell when no pressed cell is in the grid.
bool CopyToClipboard1Click(TfrmThumb& viewer) {
  if (viewer.FSelection.Empty()) {
    Warn(kSelectImage);
    return false;
  }
  if (viewer.FSelection.Count() > 1) {
    Warn("Only one image can be copied to the clipboard.");
    return false;
  }
  const TCaptureList& list = viewer.Services().CaptureList();
  int cell = viewer.LastPressedCell;
  // A pressed cell outside 1..FCellCount falls back to the first selected cell; a cell past the
  // end of the list returns false without a message.
  if (cell < 1 || cell > viewer.FCellCount) cell = viewer.FSelection.Cells().front();
  if (cell > list.Count()) return false;
  const std::string path = list.Entry(cell - 1).path;
  if (!FileExists(path)) {
    Stop(path + " is missing.");
    return false;
  }
  CopyToClipboard(*LoadCapturePicture(path));
  ProcessMessages();
  return true;
}

void PasteIn(TfrmThumb& viewer, bool presentation) {
  if (viewer.FSelection.Empty()) return Warn("Please select an image");
  if (viewer.FSelection.Count() > 1)
    return Warn(presentation ? "Only one image can be copied to PowerPoint at a time."
                             : "Only one image can be copied to MS Word at a time.");
  // CopyToClipboard1Click repeats the selection checks and says why it fails; only its success
  // leads to the insert, whose result 0 is taken as the target program not being available.
  if (!CopyToClipboard1Click(viewer)) return;
  ProcessMessages();
  if (presentation) {
    if (InsertClipboardIntoPresentation() == 0)
      Stop("MS PowerPoint is not installed or you\nhave an old version PowerPoint.");
  } else if (InsertClipboardIntoDocument() == 0) {
    Stop("MS Word 97 or MS Word 2000 is not installed\nor you have an old version MS Word.");
  }
}

void ImageEditor(TfrmThumb& viewer) {
  const int row = SingleSelectedRow(viewer, kSelectImage, kOnlyOne);
  if (row < 0) return;
  TMainWindowServices& services = viewer.Services();
  // The editor writes into the selected row, so that row is selected before it opens.
  services.CaptureList().SelectOnly(row);
  bool edited = false;
  // Called by EditImageCommand for the built-in editor; returns what OpenEditorOnEntry gives, or
  // -1 when the file is missing or could not be shown, and sets Edited only once the editor is
  // about to open.
  const auto openBuiltIn = [&viewer, &edited](TMainWindowServices& s, int index) {
    const std::string path = s.CaptureList().Entry(index).path;
    if (!FileExists(path)) {
      Stop(path + " is missing.");
      return -1;
    }
    // An unreadable file has been said by the view; the editor does not open on an empty picture.
    if (!s.ShowImageFile(path)) return -1;
    edited = true;
    // FEditorOpen is true only while the editor runs, and is cleared on the thrown path as well.
    viewer.FEditorOpen = true;
    int after = -1;
    try {
      after = OpenEditorOnEntry(s, index);
    } catch (...) {
      viewer.FEditorOpen = false;
      throw;
    }
    viewer.FEditorOpen = false;
    return after;
  };
  EditImageCommand(services, openBuiltIn, StartDetachedProgram);
  // Only the built-in editor may have changed the file by now; a missing one was reported already.
  if (!edited) return;
  ProcessMessages();
  // The edited row is shown again in its cell, row + 1.
  viewer.ReloadCell(row + 1);
}

void GoToUrl(TfrmThumb& viewer) {
  const int row = SingleSelectedRow(viewer, kSelectImage, kOnlyOne);
  if (row < 0) return;
  const std::string url = viewer.Services().CaptureList().Entry(row).url;
  if (url.empty()) return;
  // The second argument is true when the address is longer than kMaxShellAddress.
  OpenAddressOrSay(url, url.size() > kMaxShellAddress);
}

// Go To URL is offered when exactly one cell is selected and its capture has an address: the main
// menu's item from 3 characters, the pop-up's from 1; with no or several cells the items keep their state.
void EnableGoToUrl(TfrmThumb& viewer, QAction* item, size_t minimum) {
  const std::vector<int> rows = viewer.SelectedRows();
  if (viewer.FSelection.Count() != 1 || rows.size() != 1) return;
  item->setEnabled(viewer.Services().CaptureList().Entry(rows.front()).url.size() >= minimum);
}

void Mail(TfrmThumb& viewer, int item) {
  if (viewer.FSelection.Empty()) return Warn(kSelectImage);
  // Item is the position of the clicked item in its mail list, passed on with the selected files'
  // paths.
  MailFiles(viewer.SelectedPaths(), viewer.Services().FSendToList, item);
}

}  // namespace

void InstallThumbCommands(TfrmThumb& viewer) {
  // Wire's command is a plain function pointer, so the captureless lambdas below convert to it;
  // each action keeps a reference to Viewer, which must outlive its menus.
  const auto wire = [&viewer](std::initializer_list<QAction*> items, void (*command)(TfrmThumb&)) {
    for (QAction* item : items) TfrmMain::Wire(item, [&viewer, command] { command(viewer); });
  };
  wire({viewer.SaveSelectedToFolder1, viewer.SaveSelectedToFolder2}, AutoSave);
  wire({viewer.SaveSelectedAs1, viewer.SaveSelectedAs2}, SaveAs);
  wire({viewer.DeleteSelectedImages1, viewer.DeleteSelectedImages2}, Delete);
  wire({viewer.CopyToClipboard1, viewer.CopyToClipboard2}, [](TfrmThumb& v) { CopyToClipboard1Click(v); });
  wire({viewer.CopyToMSWord97or20001, viewer.MSWord1}, [](TfrmThumb& v) { PasteIn(v, false); });
  wire({viewer.PowerPoint1, viewer.PowerPoint2}, [](TfrmThumb& v) { PasteIn(v, true); });
  wire({viewer.ImageEditor1, viewer.EditSelectedImage1}, ImageEditor);
  wire({viewer.GoToURL1, viewer.GoToURL2}, GoToUrl);
  // Go To URL starts disabled; the menus enable it as they open.
  viewer.GoToURL1->setEnabled(false);
  viewer.GoToURL2->setEnabled(false);
  QObject::connect(viewer.Image1, &QMenu::aboutToShow, viewer.Image1,
                   [&viewer] { EnableGoToUrl(viewer, viewer.GoToURL1, 3); });
  QObject::connect(viewer.PopThumbMenu, &QMenu::aboutToShow, viewer.PopThumbMenu,
                   [&viewer] { EnableGoToUrl(viewer, viewer.GoToURL2, 1); });
  // The main and pop-up mail lists share indexes: item j in either list calls Mail with j.
  for (std::vector<QAction*>* items : {&viewer.FMainMailItems, &viewer.FPopupMailItems})
    for (size_t j = 0; j < items->size(); ++j)
      TfrmMain::Wire((*items)[j], [&viewer, j] { Mail(viewer, static_cast<int>(j)); });
  TfrmMain::Wire(viewer.Help1, [] { platform::GetHelpViewer().ShowContext(kHelpThumbViewer); });
  // The banner reads FAdsIndex at click time, not when it is wired.
  OpenBannerSiteOnClick(viewer.ThumbImageAds, [&viewer] { return viewer.FAdsIndex; });
  InstallLinkViewer(viewer);
  InstallThumbPrintCommands(viewer);
}

}  // namespace quorel
