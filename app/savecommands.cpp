#include "app/savecommands.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <system_error>

#include "app/capturesave.h"
#include "app/core/autosave.h"
#include "app/core/capturefiles.h"
#include "app/core/capturelist.h"
#include "app/core/choicefiles.h"
#include "app/core/linkdb.h"
#include "app/editorlauncher.h"
#include "app/folderbrowsedlg.h"
#include "app/mainwindow.h"
#include "app/notedialogs.h"
#include "editor/core/editstate.h"
#include "editor/jpegconfig.h"
#include "editor/jpgcompress.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/guard.h"
#include "framework/qt/qtframework.h"
#include "framework/streams.h"
#include "framework/userfolders.h"
#include "framework/workfolder.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/qt/imagescrollbox.h"

namespace quorel {
namespace {

constexpr const char kSameFolder[] = "You cannot save to the same folder as Quorel.";

void Warn(const std::string& text, TMsgDlgType type = TMsgDlgType::mtWarning) {
  MessageDlg(text, "Error", type, mbOK);
}

QWidget* MessageOwner(TMainWindowServices& services) {
  return services.ThumbViewerOpen() && services.ThumbViewer() ? services.ThumbViewer() : services.DialogOwner();
}

// Asks the Save As note question; Yes is a note, No removes an earlier one.
int AskSaveAsNote(const std::string& path, int) {
  return MessageDlg(NoteQuestionText(NamePart(path)), "Notes", TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes
             ? naYes
             : naNo;
}

// Writes the viewer's picture to FileName in the format of its extension (type index 1..7).
void WritePicture(TMainWindowServices& services, const std::string& fileName, int type) {
  TImageScrollBox& view = services.MainImage();
  const int format = type - 1;
  if (format == cfGif) {
    WriteFileAtomic(fileName, [&](TStream& s) { WriteCapturePicture(view.Graphic(), cfGif, s); });
  } else if (format == cfJpeg) {
    if (view.Graphic().ImageFormat() != ifTrueColor) ConvertToTrueColor(services);
    TJpegGraphic jpeg;
    jpeg.Assign(&view.Graphic());
    {
      TfrmJPEGCompression dialog(MessageOwner(services));
      dialog.SourcePicture = &view.Graphic();
      dialog.testImage->SetGraphic(&view.Graphic());
      ExecModal(dialog);
    }
    ProcessMessages();
    ApplyJpegConfig(jpeg);
    WriteFileAtomic(fileName, [&](TStream& s) { jpeg.SaveToStream(s); });
  } else {
    ReduceColorsForDisplay(services, format);
    view.SaveToFile(fileName);
  }
}

// Where the Save As dialog opens: the folder of the run's last Save As, else the user's pictures folder,
// else the home folder; never the work folder, which Save As refuses.
std::string SaveAsStartFolder(const std::string& lastFolder) {
  std::error_code ec;
  if (!lastFolder.empty() && std::filesystem::is_directory(lastFolder, ec)) return lastFolder;
  const std::string pictures = UserDirectory("PICTURES", "Pictures");
  if (std::filesystem::is_directory(pictures, ec)) return pictures;
  return HomeFolder();
}

}  // namespace

bool ConfirmOverwriteLinkedPicture(const std::string& path) {
  try {
    return ConfirmOverwriteLinked(path, [](const std::string& question) {
      return MessageDlg(question, "Save", TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
    });
  } catch (const Exception& e) {
    // The record still links the old picture to its address and note: writing another picture under
    // its name would make the record describe a picture it was never made for.
    Warn(std::string(e.what()) + "\n\"" + path + "\" is not written.", TMsgDlgType::mtError);
    return false;
  }
}

void SaveAsCommand(TMainWindowServices& services, const std::string& programFolder) {
  TCaptureList& list = services.CaptureList();
  if (list.Empty()) return;
  if (list.SelectedCount() == 0) return Warn("Please select an image name");
  TImageScrollBox& view = services.MainImage();
  TDibGraphic copy;
  copy.Assign(&view.Graphic());
  // The view gets its picture back at the end, and the status line describes it again under its row's
  // file as it is then: renamed by a save, and read afresh when the command rewrote it (a JPEG or a
  // reduced copy is what the row now holds).
  const int shownRow = list.IndexOf(services.StatusLineFile());
  bool shownRowWritten = false;
  const auto restoreView = [&] {
    if (shownRowWritten) {
      services.ShowImageFile(list.Entry(shownRow).path);
      return;
    }
    view.Clear();
    view.SetGraphic(&copy);
    services.ShowStatusLine(shownRow >= 0 ? list.Entry(shownRow).path : std::string());
  };
  for (int index : list.SelectedIndexes()) {
    const TCaptureEntry entry = list.Entry(index);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(entry.path, ec)) {
      Warn(entry.path + " is missing.", TMsgDlgType::mtError);
      continue;
    }
    // A capture that cannot be read is said once (naming it) and is not offered for saving.
    if (!services.ShowImageFile(entry.path)) continue;
    TFileDialogRequest request;
    request.kind = TFileDialogKind::Save;
    request.title = "Save As";
    request.filter = kSaveFilter;
    request.filterIndex = std::max(1, SaveFilterIndexOf(entry.path));
    request.fileName = entry.FileName();
    request.initialDir = SaveAsStartFolder(services.FSaveAsFolder);
    request.defaultExt = "bmp";
    request.overwritePrompt = true;
    // The name box follows the chosen type: "pic1.png" becomes "pic1.gif" when GIF is picked.
    request.onTypeChange = [](const std::string& name, int type) {
      return name.empty() ? name : ReplaceExtension(name, type);
    };
    for (;;) {
      if (!ExecuteFileDialog(request)) break;
      const std::string name = request.fileName;
      if (IsInsideFolder(name, programFolder) || IsInsideFolder(name, WorkFolder())) {
        MessageDlg(kSameFolder, "Error", TMsgDlgType::mtError, mbOK);
        return restoreView();
      }
      const std::string ext = LowerExtension(name);
      if (ext.empty() || ext == ".") {
        Warn("Please enter the proper image extension (.bmp,.gif,.jpg,.pcx,.png,.tga,or .tif).", TMsgDlgType::mtError);
        continue;
      }
      const int type = SaveFilterIndexOf(name);
      if (type == 0) {
        Warn("Valid formats are:\nBMP, GIF, JPG, PCX, PNG, TGA, and TIF", TMsgDlgType::mtError);
        continue;
      }
      if (name != entry.path && list.IndexOf(name) >= 0) {
        MessageDlg(NamePart(name) + " is currently being used by Quorel." + "\n" + "Please select another name.", "Error",
                   TMsgDlgType::mtCustom, mbOK);
        continue;
      }
      if (!ConfirmOverwriteLinkedPicture(name)) continue;
      ProcessMessages();
      try {
        WritePicture(services, name, type);
      } catch (const Exception& e) {
        Warn(e.what(), TMsgDlgType::mtError);
        break;
      }
      services.FSaveAsFolder = FolderPart(name);
      list.SetPath(index, name);
      list.SetSaved(index, true);
      shownRowWritten = shownRowWritten || index == shownRow;
      if (!entry.url.empty()) {
        int answer = naYes;
        RecordLink(name, entry.url, answer, AskSaveAsNote,
                   [&](std::vector<std::string>& lines) { EditNote(MessageOwner(services), lines); });
      }
      break;
    }
  }
  restoreView();
}

std::optional<std::string> AskAutoSaveFolder(TFolderBrowseDlg& dlg) {
  std::string start = ReadFirstLine(WorkFolderPath(kLastSaveFile)).value_or("");
  std::error_code ec;
  if (start.empty() || !std::filesystem::is_directory(start, ec)) start = HomeFolder();
  dlg.SetSelection(start);
  dlg.SetCaption("Save Selected Images To " + start);
  if (!dlg.Execute()) return std::nullopt;
  return dlg.Selection();
}

bool DeleteCommand(TMainWindowServices& services) {
  TCaptureList& list = services.CaptureList();
  const std::vector<int> selected = list.SelectedIndexes();
  if (selected.empty()) {
    Warn("Please select an image.");
  } else if (MessageDlg("Are you sure you want to delete the image(s)?", "Confirmation", TMsgDlgType::mtConfirmation,
                        mbYes | mbNo) == mrYes) {
    std::string failures;
    // From the bottom, so the indexes still to come stay valid.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
      const std::string path = list.Entry(*it).path;
      std::error_code ec;
      std::filesystem::remove(path, ec);
      if (ec) {
        // A file that stays keeps its row, its note and its link; it is reported once at the end.
        failures = "Cannot delete \"" + path + "\". " + ec.message() + "\n" + failures;
        list.SetSelected(*it, false);
        continue;
      }
      // The note goes only once the database no longer links the picture: a database that cannot be
      // written keeps the record, and so the note stays with it.
      try {
        RemoveLink(path);
        std::filesystem::remove(GetCommentFileName(path), ec);
      } catch (const Exception& e) {
        failures = std::string(e.what()) + "\n" + failures;
      }
      list.Remove(*it);
      ProcessMessages();
    }
    if (!failures.empty()) {
      failures.pop_back();
      Warn(failures, TMsgDlgType::mtError);
    }
    if (!list.Empty()) {
      list.SelectOnly(0);
      services.lvPicNamesClick();
    } else {
      services.MainImage().Clear();
    }
  }
  for (const TCaptureEntry& entry : list.Entries())
    if (!entry.url.empty()) return true;
  return false;
}

namespace {

void AutoSaveCommand(TfrmMain& window) {
  TCaptureList& list = window.CaptureList();
  if (list.SelectedCount() == 0) return Warn("Please select an image name");
  TFolderBrowseDlg& dlg = *window.BrowseDlg;
  const std::string lastSave = WorkFolderPath(kLastSaveFile);
  const auto hideProgress = [&] {
    window.ProgressBar->setValue(0);
    window.ProgressBar->setMaximum(100);
    window.ProgressBar->hide();
  };
  const std::optional<std::string> chosen = AskAutoSaveFolder(dlg);
  if (!chosen) return hideProgress();
  const std::string folder = *chosen;
  if (IsInsideFolder(folder, QCoreApplication::applicationDirPath().toStdString())) {
    MessageDlg("You cannot save to same folder as Quorel.", "Error", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  if (IsInsideFolder(folder, WorkFolder())) {
    MessageDlg(kSameFolder, "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  try {
    WriteLine(lastSave, folder);
  } catch (const Exception& e) {
    Warn(e.what(), TMsgDlgType::mtError);
  }
  dlg.SetSelection(folder);
  window.ProgressBar->setMaximum(list.SelectedCount());
  window.ProgressBar->show();
  TImageScrollBox& view = window.MainImage();
  TDibGraphic copy;
  copy.Assign(&view.Graphic());
  // The view shows each copy as it is made; it and the progress bar come back however the run ends.
  struct TRestore {
    std::function<void()> restore;
    ~TRestore() { RunGuarded(restore); }
  } restore{[&] {
    view.SetGraphic(&copy);
    hideProgress();
  }};
  TAutoSaveFrontEnd frontEnd;
  frontEnd.askForNote = [&](const std::string& path, int current) { return AskForNote(&window, path, current); };
  frontEnd.editNote = [&](std::vector<std::string>& lines) { EditNote(&window, lines); };
  frontEnd.copied = [&](int, const std::string& copyPath) {
    window.StatPanel->clear();
    ProcessMessages();
    try {
      view.LoadFromFile(copyPath, 0);
    } catch (const std::exception& e) {
      // The copy is made; only showing it failed. The run goes on with the others.
      Warn("Cannot read file \"" + copyPath + "\". " + e.what(), TMsgDlgType::mtError);
    }
  };
  frontEnd.progress = [&](int done) { window.ProgressBar->setValue(done); };
  AutoSaveRun(list, folder, frontEnd);
}

void EnableGoToUrl(TCaptureList& list, QAction* item) {
  if (list.SelectedCount() == 1) item->setEnabled(!list.Entry(list.Selected()).url.empty());
}

}  // namespace

void InstallSaveCommands(TfrmMain& window) {
  window.Wire(window.SaveAs1,
              [&window] { SaveAsCommand(window, QCoreApplication::applicationDirPath().toStdString()); });
  window.Wire(window.SaveSelectedToFolder1, [&window] { AutoSaveCommand(window); });
  window.Wire(window.Delete1, [&window] {
    if (!DeleteCommand(window)) {
      window.GoToURL2->setEnabled(false);
      window.GotoURL1->setEnabled(false);
    }
  });
  window.Wire(window.SelectAll2, [&window] {
    window.lvPicNames->setFocus();
    window.CaptureList().SelectAll();
  });
  for (QAction* item : {window.GoToURL2, window.GotoURL1})
    for (QObject* holder : item->associatedObjects())
      if (auto* menu = qobject_cast<QMenu*>(holder))
        QObject::connect(menu, &QMenu::aboutToShow, menu, [&window, item] { EnableGoToUrl(window.CaptureList(), item); });

  // The editor's save reaches the link database and the note dialog through these.
  TEditorHostHooks& hooks = EditorHostHooks();
  hooks.confirmOverwriteLinked = [](const std::string& path) { return ConfirmOverwriteLinkedPicture(path) ? -1 : 0; };
  hooks.editNote = [](std::vector<std::string>& lines) { EditNote(QApplication::activeWindow(), lines); };
  hooks.updateLink = [](const std::string& path, const std::string& url, const std::vector<std::string>& lines) {
    return UpdateLink(path, url, lines);
  };
  hooks.addLink = [](const std::string& path, const std::string& url, const std::vector<std::string>& lines) {
    AddLink(path, url, lines, false);
  };
}

}  // namespace quorel
